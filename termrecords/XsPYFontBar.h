#pragma once
// TXsPYFontBar: the comment memo's font (family, size, colour, bold, italic, underline) as a bar
// of controls over a memo. The comments page and the comment library's picker share it and one
// setting of the local settings (group "PY"), so a font chosen in either applies to both.
#include <QWidget>

class QComboBox;
class QSpinBox;
class QToolButton;

struct TPyFont {
    QString Name = QStringLiteral("宋体");
    int Size = 12;
    int Color = 0; // 0x00BBGGRR
    bool Bold = false;
    bool Italic = false;
    bool UnderLine = false;
};
TPyFont LoadPyFont();
void SavePyFont(const TPyFont& AFont);

class TXsPYFontBar : public QWidget {
    Q_OBJECT
public:
    // AMemo follows every change of the bar.
    TXsPYFontBar(QWidget* AParent, QWidget* AMemo);

    QComboBox* edtFont = nullptr;  // the screen's font families, sorted
    QSpinBox* edtFontSize = nullptr;
    QComboBox* ColorEdit = nullptr;
    QToolButton* btnBold = nullptr;
    QToolButton* btnItalic = nullptr;
    QToolButton* btnUnderLine = nullptr;

    TPyFont Font() const;
    // Shows the font and applies it to the memo.
    void SetFont(const TPyFont& AFont);
    // The settings into the bar, or the bar into the settings.
    void LoadSettings() { SetFont(LoadPyFont()); }
    void SaveSettings() const { SavePyFont(Font()); }

private:
    void ColorEditChange();
    QWidget* m_memo;
    bool m_setting = false;
};
