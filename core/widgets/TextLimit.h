#pragma once
// TTextLimit: holds a plain-text edit within a number of characters, as a line edit holds its
// maximum length. An input that would pass the limit (typed, pasted, dropped) is refused as a
// whole and the limit shows under the edit: a text cut without a word loses what the user
// meant to keep. Text the program sets is taken as it is.
#include <QObject>
#include <QString>

class QPlainTextEdit;

class TTextLimit : public QObject {
    Q_OBJECT
public:
    explicit TTextLimit(QPlainTextEdit* edit, int limit = 0);
    int Limit() const { return m_limit; }
    void SetLimit(int limit);
    // Sets the edit's text as the program's, whatever its length.
    void SetText(const QString& text);

private:
    void Accept();
    void Changed();

    QPlainTextEdit* m_edit;
    int m_limit = 0;
    QString m_last;
    int m_lastCursor = 0;
    bool m_restoring = false;
};
