/*
 * Lets the user pick one of five file formats and writes the grid handed over by SetGrid to a file
 * in that format. The constructor builds the radio buttons and wires the export button to
 * Button_ExportClick, which turns the checked one into a format, suffix, filter and closing
 * message, asks for a name and runs the export. SetGrid must come first, because without a grid
 * the click does nothing. The grid is only pointed to, so it must outlive its use here.
 */
#include "platform/grid/DBGridEhExportFrm.h"

#include "platform/grid/DBGridEh.h"
#include "platform/grid/GridExport.h"
#include "platform/grid/GridUi.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
QRadioButton* NamedRadio(const QString& text, const char* name, QWidget* parent)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    return r;
}
} // namespace

TDBGridEhExportForm::TDBGridEhExportForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(ApplicationTitle());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QWidget* top = DialogHeader(QStringLiteral("数据导出"), QStyle::SP_DialogSaveButton, this);

    RB_Excel = NamedRadio(QStringLiteral("保存为EXCEL文件"), "RB_Excel", this);
    RB_Txt = NamedRadio(QStringLiteral("保存为TXT文本文件"), "RB_Txt", this);
    RB_Csv = NamedRadio(QStringLiteral("保存为CSV带分隔符文本文件"), "RB_Csv", this);
    RB_Html = NamedRadio(QStringLiteral("保存为HTML超文本文件"), "RB_Html", this);
    RB_Rtf = NamedRadio(QStringLiteral("保存为RTF文件"), "RB_Rtf", this);
    // One button is checked from the start, and radio buttons under one parent exclude each other,
    // so exactly one format is chosen at any click.
    RB_Excel->setChecked(true);
    Button_Export = new QPushButton(QStringLiteral("导出"), this);
    Button_Cancel = new QPushButton(QStringLiteral("取消"), this);
    Button_Export->setObjectName(QStringLiteral("Button_Export"));
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    for (QRadioButton* r : {RB_Excel, RB_Txt, RB_Csv, RB_Html, RB_Rtf}) layout->addWidget(r);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_Export);
    buttons->addWidget(Button_Cancel);
    layout->addLayout(buttons);

    // An exception thrown by the export leaves Button_ExportClick and is caught up by GridGuard;
    // code that calls the public method directly has to handle it itself.
    connect(Button_Export, &QPushButton::clicked, this, [this] { GridGuard(this, [this] { Button_ExportClick(); }); });
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDBGridEhExportForm::Button_ExportClick()
{
    if (!m_grid) return;
    struct Choice {
        TGridExportFormat format;
        const char* suffix;
        QString filter;
        QString message;
    };
    const QString done = QStringLiteral("导出成功!");
    // Excel is the starting value and the chain replaces it as a whole when another button is
    // checked: with RB_Csv, c becomes Csv, "csv", "*.csv (*.csv)" and the shorter message.
    Choice c{TGridExportFormat::Excel, "xlsx", QStringLiteral("*.xlsx (*.xlsx)"), QStringLiteral("恭喜您，导出成功。")};
    if (RB_Txt->isChecked()) c = {TGridExportFormat::Text, "txt", QStringLiteral("*.txt (*.txt)"), done};
    else if (RB_Csv->isChecked()) c = {TGridExportFormat::Csv, "csv", QStringLiteral("*.csv (*.csv)"), done};
    else if (RB_Html->isChecked()) c = {TGridExportFormat::Html, "htm", QStringLiteral("*.htm (*.htm *.html)"), done};
    else if (RB_Rtf->isChecked()) c = {TGridExportFormat::Rtf, "rtf", QStringLiteral("*.rtf (*.rtf)"), done};

    const TGridUi& ui = TGridUi::Current();
    const QString fileName = ui.SaveFileName(this, QString(), c.filter, QLatin1String(c.suffix), QString());
    // An empty name means none was chosen, so nothing is written and no message appears.
    if (fileName.isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ExportDBGridEhToFile(*m_grid, c.format, fileName);
    } catch (...) {
        // Override cursors are stacked, so each set needs its own restore; without this one a
        // failed export would leave the wait cursor on the whole application.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    ui.Message(this, TGridMsgKind::Information, ApplicationTitle(), c.message);
}
