#pragma once
// TZsLQManForm: the admission page. On the left the graduates of the source school chosen in the
// index tree (not admitted / admitted, read on their county's server), on the right the admitting
// school's admissions of the grade (pending / refused / reviewed), and between them the buttons
// that admit and take back. Every change is a server call; the lists are read again after each
// run, so the page never holds unsaved changes.
#include "graduation/ZsData.h"
#include "graduation/ZsLists.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBaseNormalFrm.h"

class QAction;
class QLabel;
class QTabWidget;
class TDBGridEhVorendEx;

class TZsLQManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TZsLQManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TZsLQManForm() override;

    TZSData ZSData;
    TClientDataSet cdsWLQ, cdsYLQ, cdsBXQ, cdsSHNO, cdsYSH, cdsQuery, cdsQuota, cdsImport;
    TDataSource dsWLQ{&cdsWLQ}, dsYLQ{&cdsYLQ}, dsBXQ{&cdsBXQ}, dsSHNO{&cdsSHNO}, dsYSH{&cdsYSH};
    QLabel* lblOldXX = nullptr;
    QLabel* lblHint = nullptr;
    QLabel* lblNewXX = nullptr;
    QLabel* lblMaxStu = nullptr;
    QTabWidget* pgcLQ = nullptr;
    QTabWidget* pgcZS = nullptr;
    QWidget *tabWLQ = nullptr, *tabYLQ = nullptr, *tabLocal = nullptr, *tabSHNO = nullptr, *tabYSH = nullptr;
    TDBGridEhVorendEx *dbgWLQ = nullptr, *dbgYLQ = nullptr, *dbgBXQ = nullptr, *dbgSHNO = nullptr, *dbgYSH = nullptr;
    QAction *actReturn = nullptr, *actImport = nullptr, *actSearch = nullptr, *actWJSLQ = nullptr;
    QAction *actSelectAllBY = nullptr, *actNoSelectAllBY = nullptr, *actSelectAllXS = nullptr, *actNoSelectAllXS = nullptr;
    QAction *actSelectSHNO = nullptr, *actNoSelectSHNO = nullptr, *actDelSHNO = nullptr;

    // The quota's text for the grade from MaxStu and MaxZG as the server answers them.
    static QString QuotaText(const QString& AGradeCode, const QString& AMaxStu, const QString& AMaxZG);

    void pgcLQChange();
    void pgcZSChange();
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actDelSHNOExecute();
    void actSearchExecute();
    void actWJSLQExecute();
    void actImportExecute();
    void actReturnExecute();

    void AfterOpen() override;
    bool IsModified() override { return false; }
    std::array<int, 5> IndexLevelsFor() const override;
    QString CaptionFor() const override;
    void CloseForHandOver() override;
    void IndexRebuilt() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;

protected:
    void HandedOver() override;

private:
    bool SourceSchoolChosen() const;
    QString SourceSchoolCode() const;
    bool SourceIsLocal() const;
    QString SourceAddress() const;
    ZsLists::TZsLqCall CallOf(const TClientDataSet* ARow, const QString& AInitial = {}, int ACount = 0) const;
    QByteArray Open(int AOp, const QString& AAddress = {}, const TClientDataSet* ARow = nullptr, const QString& AInitial = {},
                    int ACount = 0) const;
    QString InitialState() const;
    void AdmitRow(const QString& AInitial);
    void CancelRow();
    void ShowQuota();
    void CloseLists();
    void ReloadAll(const QString& AAtXh);
    void ShowCounts();
    void ShowSearch(const QString& ACaption, bool ACurrentYear);
};
