#pragma once
// TXsTJManForm: the physical examination of a student, one record per school year that holds
// both terms' measurements. The entry sheet shows one working row for the chosen student, built
// from his stored record or, without one, from the defaults (findings "正常", the school doctor
// last entered, the term's fitness values); a save sends the whole record to the server, which
// may rate growth and nutrition, and shows what it stored. The query sheet lists a class's
// records of a chosen school year.
#include "shell/ManBase4Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QCheckBox;
class QMenu;

class TXsTJManForm : public TManBase4Form {
    Q_OBJECT
public:
    TXsTJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsTJ;
    // The student's stored record (op 1), the doctor preset (op 2) and the term's fitness values
    // (op 3).
    TClientDataSet StoredRecord;
    TClientDataSet TermDefaults;
    TClientDataSet FitnessValues;

    QCheckBox* ckbAutoFY = nullptr;
    QMenu* pmFY = nullptr;
    QAction* actCalcFy = nullptr;
    QAction* actFyOne = nullptr;
    QAction* actFyAll = nullptr;
    QAction* actMouth = nullptr;
    QAction* actDoctor = nullptr;
    QAction* actImport = nullptr;
    QAction* actPrint = nullptr;
    QAction* actHistory = nullptr;

    // "open_xs_tzjk" for the node with the school year and student given.
    virtual QByteArray OpenTzjk(int AOp, const QString& ASchoolYear, const QString& AStudent);

    void OpenRecords(int APageNo, const QString& ASchoolYear, QByteArray& AData, const QString& ATerm) override;
    void ReloadData() override;
    void AfterOpen() override;
    void UpdatePanelState() override;
    // Posted, checked, stored through the edit procedure and loaded again.
    void SaveData() override;
    void pgcMainChange() override;

    void actMouthExecute();
    void actDoctorExecute();
    void actFyOneExecute();
    void actFyAllExecute();
    void actImportExecute();
    void actPrintExecute();
    void actHistoryExecute();

private:
    // A new record's values: the doctor preset, the term's fitness values, the findings.
    void FillNewRecord(TClientDataSet& ADataSet);
    // "设置": the copy dialog's values into the term's ("S", "X") height and weight, or (nullptr)
    // into the lung capacity.
    void CopyFitness(const char* ATerm);
    bool EntrySheetEditable() const;
    bool m_loading = false;
    TClientDataSet m_fy;
};
