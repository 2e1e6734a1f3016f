#pragma once
// The export of fitness results for the national fitness-data software. Its own database cannot
// be written here, so the export is a workbook that software imports: the first sheet in the
// template's columns, one student a row from row 2, and a second sheet "prjzb" with the item
// settings per grade and sex that the software's item table is to hold, computed from the
// school's chosen optional items.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QList>

class QLineEdit;
class QRadioButton;
class TXlsxSheet;

// A row of the national software's item table: grade, sex ("男"/"女") and the national number of
// the item chosen in groups 1 to 3 (-1 none).
struct TPrjRow {
    QString Nj;
    QString Xb;
    int Prj[3] = {-1, -1, -1};
};

class TXsTZDCDataModule {
public:
    TClientDataSet cdsXsStsz; // the export rows ("OpenXsTZNew")
    QList<TPrjRow> Items;     // the item table rows

    // The national number and group (1 to 3, 0 none) of a fitness item; number 0 when unknown.
    static int ItemNumber(const QString& ACode, int* AGroup = nullptr);
    // The item table from the chosen rows (IsSelect "1") of the configuration, in its order.
    static QList<TPrjRow> ItemRows(TClientDataSet& AConfig);
    // The export rows of the school (op 4), the grade (5) or the class (6).
    void Load(int AOp, const QString& ASchool, const QString& AGrade, const QString& AClass);
    // The workbook: the template's title row, the rows of cdsXsStsz from row 2 (AStep reports each
    // row and answers true to stop), and the sheet "prjzb". Written only when complete; false
    // when stopped.
    bool Write(const QString& AFileName, const QStringList& ATitles, const std::function<bool(int)>& AStep);
    // One student's row of the first sheet.
    void WriteRow(TXlsxSheet& ASheet, int ARow);
};

class TXsTZDCForm : public TDialogForm {
    Q_OBJECT
public:
    TXsTZDCForm(TClientDataSet& AConfig, const QString& ASchool, const QString& AGrade, const QString& AClass,
                QWidget* parent = nullptr);

    QLineEdit* edtPathName = nullptr;
    QRadioButton* rbSchool = nullptr;
    QRadioButton* rbGrade = nullptr;
    QRadioButton* rbClass = nullptr;
    QAction* actOk2 = nullptr; // "导出数据"
    QAction* actDelete = nullptr;
    QAction* actAll = nullptr;
    QAction* actSelect = nullptr;
    TXsTZDCDataModule Data;

    void actOkExecute();
    void actDeleteExecute();
    void actAllExecute();
    void actSelectExecute();
    // The template's title row.
    static QStringList TemplateTitles();

private:
    void AskDelete(bool AWithItems);
    TClientDataSet& m_config;
    QString m_school, m_grade, m_class;
};

void ShowXsTZDC(TClientDataSet& AConfig, const QString& ASchool, const QString& AGrade, const QString& AClass);
