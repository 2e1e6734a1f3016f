#pragma once
// TXsTZManForm: one student's fitness record of the current school year, and on the second sheet
// the records of a class for a chosen school year. The items shown follow the student's grade
// (the primary panel or the secondary one) and sex; only the items the school's optional-item
// configuration makes apply to him can be typed. The server scores the record when it is saved,
// and the page loads it again so that the scores show at once.
#include "shell/ManBase4Frm.h"

#include "platform/dataset/ClientDataSet.h"

#include <vector>

class QAction;
class QScrollArea;
class TCcDBEdit;
class TDBComboBox;

class TXsTZManForm : public TManBase4Form {
    Q_OBJECT
public:
    TXsTZManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsTZ;
    TClientDataSet ItemConfig;     // the school's optional-item configuration
    TClientDataSet ItemTable;      // the item table: CSXM, CSXMSM, DataType, MMin, MMax
    TClientDataSet RecordDefaults; // a new record's presets

    QScrollArea* sbxItems = nullptr;
    QWidget* pnlXX = nullptr; // primary grades
    QWidget* pnlZx = nullptr; // the others
    TDBComboBox* dcbJJF = nullptr;

    QAction* actHistory = nullptr;
    QAction* actImport = nullptr;
    QAction* actExport = nullptr;
    QAction* actPrint = nullptr;
    QAction* actConfig = nullptr;
    QAction* actBZR = nullptr;
    QAction* actTYJS = nullptr;
    QAction* actSgbztzCx = nullptr;
    QAction* actSGTZFHL = nullptr;
    QAction* actXmbzCx = nullptr;

    // "open_xs_stsz" with the node's school, class, student and grade.
    QByteArray OpenStsz(int AOp, const QString& ASchoolYear);
    void OpenRecords(int APageNo, const QString& ASchoolYear, QByteArray& AData, const QString& ATerm) override;
    void ReloadData() override;
    void SaveData() override;
    void UpdatePanelState() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void AfterOpen() override;

    void actConfigExecute();
    void actImportExecute();
    void actExportExecute();
    void actHistoryExecute();
    void actPrintExecute();
    void actSGTZFHLExecute();
    void actTeacherExecute(const char* AField);

    // The configuration of the node's school, loaded when another school's is held.
    void LoadItemConfig();
    void LoadItemTable();
    // The values the physical examination hands over for the node's pupil: height, weight and,
    // where he is tested on it, the lung capacity.
    QStringList ExaminationFields();
    // The result edit of an item on the shown panel (nullptr when the panel has none).
    TCcDBEdit* ItemEdit(const QString& AField) const;

protected:
    bool NeedsLoad(TClientDataSet* ADataSet) const override;
    QString NodePanelCaption() const override;
    void LoadNode() override;

private:
    // One row of an item panel: its caption and the result, score and grade edits.
    struct TItemRow {
        class QLabel* Caption = nullptr;
        TCcDBEdit* Result = nullptr;
        TCcDBEdit* Score = nullptr;
        TCcDBEdit* Grade = nullptr;
    };
    std::vector<TItemRow> m_xx;
    std::vector<TItemRow> m_zx;
    void BuildItemPanels();
    static void BindRow(TItemRow& ARow, const QString& ACaption, const QString& AField);
    // The grade's and sex's items in the rows that change with them.
    void ApplyLayout(const QString& ASex);
    QList<TCcDBEdit*> DataEdits() const;
};
