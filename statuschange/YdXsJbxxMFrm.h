#pragma once
// TYdXsJbxxManForm: page 16 of the status-change function, the whole record of a student who
// joins the county's roll by an other increase or a transfer in from outside the province. The
// registration lists (pages 11 and 12) switch here with a TXSYDData; the class comes first, then
// the record with its photo, and one save registers the change with the record on the server. A
// student who left the county earlier is brought back from his archive instead of entered anew.
#include "core/CcClientDataSet.h"
#include "core/widgets/JbxxEditUtil.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBaseNormalFrm.h"
#include "statuschange/YdSelectFrm.h"

class QAction;
class QLabel;
class QScrollArea;
class TCcDBDateEdit;
class TCcDBEdit;
class TCcDBImage;
class TCcEdit;

class TYdXsJbxxManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TYdXsJbxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYdXsJbxxManForm() override;

    TClientDataSet& cdsXsJBXX;
    TDataSource& dsXsJBXX;
    TClientDataSet cdsXsZP, cdsBj, WorkData;
    TDataSource dsXsZP{&cdsXsZP};
    TXSYDData YdData;
    QString ClassCode, GradeCode, ClassType, ClassName;
    QString SameSexBirth, HkszdSelectMode, XzSelectMode;

    QScrollArea* ScrollBox = nullptr;
    QWidget* pnlRecord = nullptr;
    TCcEdit* cedtXBJ = nullptr;
    TCcEdit* cedtYBJ = nullptr;
    TCcEdit* cedtYSXM = nullptr;
    TCcEdit* cedtYY = nullptr;
    TCcDBImage* dbiZP = nullptr;
    QAction* actSelBj = nullptr;
    QAction* actScan = nullptr;
    QAction* actReturn = nullptr;
    QAction* actCheckSFZ = nullptr;
    QAction* actRestore = nullptr;
    QAction* actSelXZ = nullptr;
    QAction* actSelHKSZD = nullptr;
    QAction* actSelJTXZ = nullptr;
    QAction* actSelJTHKSZD = nullptr;

    // "open_xs_yd" for the page's school and class.
    QByteArray OpenYdData(int AOp, const QString& AValue) const;
    void ApplyEntryMode();
    void OpenStudentRecord();
    void ApplyClassFilters();
    void ApplyPlaceEntryModes();
    void CheckIdCard(bool AAnnounce);
    // The code of the source county named in its edit (empty when none matches).
    QString SourceCountyCode() const;

    void actSelBjExecute();
    void actScanExecute();
    void actReturnExecute();
    void actCheckSFZExecute() { CheckIdCard(true); }
    void actRestoreExecute();
    void actSelXZExecute();
    void actSelHKSZDExecute();
    void actSelJTXZExecute();
    void actSelJTHKSZDExecute();

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void SaveData() override;
    bool IsModified() override;
    void UpdatePanelState() override;

protected:
    QWidget* DataPanel() const override { return pnlRecord; }
    QWidget* RequiredPanel() const override { return pnlRecord; }
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // What the last identity number filled in: it follows a corrected number.
    TIdCardFilled BirthFilledFromNumber;
    void ClearCodeFilters();
    bool PickerEnabled(const char* AEdit, const QString& AMode) const;
    bool m_copying = false; // a restore copies the archive: no checks, no stamps
    bool m_filtered = false; // the page has narrowed the shared code tables
};
