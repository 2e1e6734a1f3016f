#pragma once
// TXsSZManForm: the quality-evaluation results of the current term, one per student and item, in
// two modes over the same records: by student (a student's results of his grade's items) and by
// item (one item's results of a class's students). The rows come from the grade's items or the
// class's students, the stored results merged into them; a save checks every result against the
// item's scoring levels and writes the rows back as one change set.
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class TXsSZManForm : public TManBase3Form {
    Q_OBJECT
public:
    enum TEditMode { emStudent = 0, emItem = 1 };

    TXsSZManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsXsSZ;  // by student: one row per item of the grade
    TClientDataSet cdsXsSZ2; // by item: one row per student of the class
    TDataSource dsXsSZ;
    TDataSource dsXsSZ2;
    TDBGridEhVorendEx* dbgResult2 = nullptr;
    TClientDataSet ItemList;      // the grade's items (ID, NJM, PJFLSM, PJNR, JFLXM)
    TClientDataSet ClassStudents; // the class's students (XXDM, BJBH, BNBH, XH, XM)
    TClientDataSet StoredResults; // the stored results the rows show: the change set a save sends
    TClientDataSet cdsJFDJ;       // the scoring levels
    TEditMode EditMode = emStudent;

    QAction* actInit = nullptr;
    QAction* actShow = nullptr;
    QAction* actStudent = nullptr;
    QAction* actItem = nullptr;

    void AfterOpen() override;
    void SaveData() override;
    void actDeleteExecute() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void ShowDataSetState(TClientDataSet* DataSet) override;
    void UpdatePanelState() override;
    void SetEditMode(TEditMode AMode);
    void actInitExecute();
    void actShowExecute();
    // The levels of a scoring type, in the code table's order.
    QStringList Levels(const QString& AType);
    // A letter over a result picks the one level it begins; false when none or several do.
    bool MatchLevel(QChar ALetter);

protected:
    void ApplyNode() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TClientDataSet& Working() { return EditMode == emStudent ? cdsXsSZ : cdsXsSZ2; }
    TDBGridEh* ModeGrid() const;
    // "open_xs_sz"'s values for the node.
    QVariantList SzValues() const;
    QByteArray OpenSz(int AOp) const;
    void LoadByStudent();
    void LoadByItem();
    // The node's grade's items in ItemList, asked for again only when another grade's are held.
    void LoadItems();
    // The rows' results checked and written into StoredResults.
    void CheckRows(TClientDataSet& ARows);
    void WriteRows(TClientDataSet& ARows);
};
