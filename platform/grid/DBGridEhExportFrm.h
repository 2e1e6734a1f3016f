#pragma once
// TDBGridEhExportForm: the export dialog of the grid ("数据导出"). "导出" asks for a file name in
// the chosen format and writes every row of the grid; success is reported only after the file is
// complete ("恭喜您，导出成功。" for Excel, "导出成功!" for the others), a failure shows its message.
// The dialog stays open; "取消" closes it. Excel files are written as .xlsx.
#include <QDialog>

class QPushButton;
class QRadioButton;
class TDBGridEh;

class TDBGridEhExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TDBGridEhExportForm(QWidget* parent = nullptr);

    void SetGrid(TDBGridEh* grid) { m_grid = grid; }
    void Button_ExportClick();

    QRadioButton* RB_Excel;
    QRadioButton* RB_Txt;
    QRadioButton* RB_Csv;
    QRadioButton* RB_Html;
    QRadioButton* RB_Rtf;
    QPushButton* Button_Export;
    QPushButton* Button_Cancel;

private:
    TDBGridEh* m_grid = nullptr;
};
