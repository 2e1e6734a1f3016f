/*
 * Keeps a text font as six separate settings and shows it as a row of controls that restyle a memo
 * at once. LoadPyFont and SavePyFont both go through PyIni, so what one writes the other reads. In
 * the bar, SetFont moves a TPyFont into the controls and Font reads it back. Control changes and
 * SetFont alike end in ColorEditChange, which sets the memo's font and text colour but stores
 * nothing.
 */
#include "termrecords/XsPYFontBar.h"

#include "core/CcRegIni.h"
#include "core/StdGlbal.h"

#include <QColor>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QToolButton>

namespace {

TCcRegIni PyIni()
{
    // The items take their values from a default TPyFont, so a default is changed in the struct
    // alone. An item read or written below must be declared here under the same name.
    TCcRegIni ini;
    ini.FileName = ClientIniFile(SysInfo.AppId);
    ini.Section = ClientRegistryKey(SysInfo.AppId) + QStringLiteral("\\PY");
    const TPyFont d;
    ini.RegItems().AddString(QStringLiteral("FontName"), d.Name);
    ini.RegItems().AddInteger(QStringLiteral("FontSize"), d.Size);
    ini.RegItems().AddInteger(QStringLiteral("FontColor"), d.Color);
    ini.RegItems().AddBool(QStringLiteral("Bold"), d.Bold);
    ini.RegItems().AddBool(QStringLiteral("Italic"), d.Italic);
    ini.RegItems().AddBool(QStringLiteral("UnderLine"), d.UnderLine);
    return ini;
}

// The colours offered, stored as 0x00BBGGRR.
const std::pair<const char*, int> kColors[] = {{"黑色", 0x000000}, {"深蓝", 0x800000}, {"蓝色", 0xFF0000},
                                               {"深红", 0x000080}, {"红色", 0x0000FF}, {"深绿", 0x008000}};

// The lowest byte is red and the third is blue: 0x800000 gives red 0, green 0, blue 128, a dark
// blue. Passing the number straight to QColor would swap red and blue.
QColor ColorOf(int ABgr) { return QColor(ABgr & 0xFF, (ABgr >> 8) & 0xFF, (ABgr >> 16) & 0xFF); }

} // namespace

TPyFont LoadPyFont()
{
    TCcRegIni ini = PyIni();
    ini.LoadItems();
    TPyFont f;
    f.Name = ini.Item(QStringLiteral("FontName")).GetStringValue();
    f.Size = ini.Item(QStringLiteral("FontSize")).GetIntegerValue();
    f.Color = ini.Item(QStringLiteral("FontColor")).GetIntegerValue();
    f.Bold = ini.Item(QStringLiteral("Bold")).GetBoolValue();
    f.Italic = ini.Item(QStringLiteral("Italic")).GetBoolValue();
    f.UnderLine = ini.Item(QStringLiteral("UnderLine")).GetBoolValue();
    return f;
}

void SavePyFont(const TPyFont& AFont)
{
    TCcRegIni ini = PyIni();
    ini.Item(QStringLiteral("FontName")).SetStringValue(AFont.Name);
    ini.Item(QStringLiteral("FontSize")).SetIntegerValue(AFont.Size);
    ini.Item(QStringLiteral("FontColor")).SetIntegerValue(AFont.Color);
    ini.Item(QStringLiteral("Bold")).SetBoolValue(AFont.Bold);
    ini.Item(QStringLiteral("Italic")).SetBoolValue(AFont.Italic);
    ini.Item(QStringLiteral("UnderLine")).SetBoolValue(AFont.UnderLine);
    ini.SaveItems();
}

TXsPYFontBar::TXsPYFontBar(QWidget* AParent, QWidget* AMemo) : QWidget(AParent), m_memo(AMemo)
{
    setObjectName(QStringLiteral("pnlFont"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edtFont = new QComboBox(this);
    edtFont->setObjectName(QStringLiteral("edtFont"));
    QStringList families = QFontDatabase::families();
    families.sort();
    edtFont->addItems(families);
    // Editable, so that setCurrentText in SetFont also takes a family this machine does not have;
    // a fixed list would ignore such a name.
    edtFont->setEditable(true);
    edtFont->setMinimumWidth(140);
    edtFontSize = new QSpinBox(this);
    edtFontSize->setObjectName(QStringLiteral("edtFontSize"));
    edtFontSize->setRange(6, 72);
    ColorEdit = new QComboBox(this);
    ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
    for (const auto& [name, bgr] : kColors) {
        ColorEdit->addItem(QString::fromUtf8(name), bgr);
        ColorEdit->setItemData(ColorEdit->count() - 1, ColorOf(bgr), Qt::ForegroundRole);
    }
    const auto toggle = [this, layout](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setCheckable(true);
        connect(b, &QToolButton::toggled, this, &TXsPYFontBar::ColorEditChange);
        return b;
    };
    btnBold = toggle("btnBold", QStringLiteral("B"));
    btnItalic = toggle("btnItalic", QStringLiteral("I"));
    btnUnderLine = toggle("btnUnderLine", QStringLiteral("U"));
    for (QWidget* w : std::initializer_list<QWidget*>{edtFont, edtFontSize, ColorEdit, btnBold, btnItalic, btnUnderLine})
        layout->addWidget(w);
    layout->addStretch(1);
    // Connected after the lists are filled, because the first item added to an empty combo box
    // already emits a change.
    connect(edtFont, &QComboBox::currentTextChanged, this, &TXsPYFontBar::ColorEditChange);
    connect(edtFontSize, &QSpinBox::valueChanged, this, &TXsPYFontBar::ColorEditChange);
    connect(ColorEdit, &QComboBox::currentIndexChanged, this, &TXsPYFontBar::ColorEditChange);
}

TPyFont TXsPYFontBar::Font() const
{
    TPyFont f;
    f.Name = edtFont->currentText();
    f.Size = edtFontSize->value();
    f.Color = ColorEdit->currentData().toInt();
    f.Bold = btnBold->isChecked();
    f.Italic = btnItalic->isChecked();
    f.UnderLine = btnUnderLine->isChecked();
    return f;
}

void TXsPYFontBar::SetFont(const TPyFont& AFont)
{
    // The setters below emit their signals as values change; the flag holds ColorEditChange back
    // until all controls agree, and the call at the end restyles the memo once.
    m_setting = true;
    edtFont->setCurrentText(AFont.Name);
    // The spin box clamps to 6..72, so a stored size of 80 is shown, and later saved, as 72.
    edtFontSize->setValue(AFont.Size);
    // A colour outside kColors gets an entry of its own: 0x123456 is added as "#123456", the
    // stored number in hexadecimal, so its digits run blue, green, red.
    const int color = ColorEdit->findData(AFont.Color);
    if (color < 0)
        ColorEdit->addItem(QStringLiteral("#%1").arg(AFont.Color, 6, 16, QLatin1Char('0')), AFont.Color);
    ColorEdit->setCurrentIndex(color < 0 ? ColorEdit->count() - 1 : color);
    btnBold->setChecked(AFont.Bold);
    btnItalic->setChecked(AFont.Italic);
    btnUnderLine->setChecked(AFont.UnderLine);
    m_setting = false;
    ColorEditChange();
}

void TXsPYFontBar::ColorEditChange()
{
    if (m_setting || !m_memo)
        return;
    const TPyFont f = Font();
    QFont font(f.Name, f.Size);
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.UnderLine);
    m_memo->setFont(font);
    QPalette palette = m_memo->palette();
    palette.setColor(QPalette::Text, ColorOf(f.Color));
    m_memo->setPalette(palette);
}
