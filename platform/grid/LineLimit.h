#pragma once
// TLineLimit: holds a line edit within its column's size and on one line. An input that would pass
// the size (typed, pasted, dropped) is refused as a whole and the limit shows under the edit, as a
// memo does: a text cut without a word loses what the user meant to keep. A pasted line break
// becomes the space the edit showed in its place. The size is read at each input, so an edit
// whose size follows its field keeps one limiter.
#include <QString>
#include <QValidator>

#include <functional>

class QLineEdit;

class TLineLimit : public QValidator {
public:
    TLineLimit(QLineEdit* edit, std::function<int()> size);
    // A fixed size (0: unbounded); replaces the edit's own maximum length, which cuts a paste.
    static TLineLimit* Install(QLineEdit* edit, int size);

    State validate(QString& input, int& pos) const override;

private:
    void Refused() const;

    QLineEdit* m_edit;
    std::function<int()> m_size;
    mutable qsizetype m_tried = 0;
};

// The words shown when an input passes the size.
QString LineLimitMessage(int size, qsizetype typed);

class QWidget;

// Shows a refusal under an edit until the next key typed there or the edit losing its focus: a
// tooltip would vanish with the key release of the very paste it explains.
void ShowLimitTip(QWidget* edit, const QString& text);
// The refusal shown under the edit; empty when none shows.
QString LimitTipText(const QWidget* edit);
