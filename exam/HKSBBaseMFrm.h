#pragma once
// THKSBBaseManForm: the county's reports to the upper exam server (function 920000, pages 3 to
// 7). Each page lists the county's own figures for the node chosen; "上报" copies the county's
// rows into the upper server's tables school by school (or the county's as a whole), "测试连接"
// checks that the upper server answers, "查看上报情况" shows what it holds. The upper server is
// reached with a ticket of the county's server for this function; it keeps every county's rows
// apart and takes a row sent again as the same row, so a run stopped anywhere is finished by
// reporting again. No action starts while a run is on its way.
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "protocol/Procedure.h"

#include <QHash>

class QComboBox;
class QDialog;
class QDialogButtonBox;

// "年级选择": the grades of OpenLocal op 1; OK only once a grade is chosen.
class TSeleNjDlgForm : public QObject {
    Q_OBJECT
public:
    explicit TSeleNjDlgForm(TClientDataSet& AGrades);
    ~TSeleNjDlgForm() override;
    QDialog* Dialog = nullptr;
    QComboBox* cobNJ = nullptr;
    QDialogButtonBox* Buttons = nullptr;
    void UpdateOk();
};

class THKSBBaseManForm : public THKStepForm {
    Q_OBJECT
public:
    THKSBBaseManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                     const std::array<int, 5>& ALevels);

    TClientDataSet& cdsBMXX;
    TClientDataSet cdsCKSB; // the reported rows and a school's detail
    TDataSource dsCKSB;
    QString UpperAppId;
    const protocol::Procedure* UpperProc = nullptr;
    QString UpperRegion; // the region whose ticket the upper server takes: the city's, or the province's
    int UpperFunction = 920000; // the function the upper server's tickets name
    // The school year and term the reported rows are stamped with (ND, PC); empty: the session's.
    QString StampYear, StampTerm;
    bool Running = false;

    QAction* actTestConn = nullptr;
    QAction* actSB = nullptr;
    QAction* actYSB = nullptr;
    QAction* actCK = nullptr;
    QAction* actDY = nullptr;
    QAction* actReturn = nullptr;

    void AfterOpen() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;

    // The county's own call: [op, kind, id, county, "", S1..S6].
    QByteArray OpenLocal(int AOp, const QStringList& ATexts = {});
    // The upper server's call: [op, S1..S6, the county's exam region code].
    QByteArray OpenUpper(int AOp, const QStringList& ATexts = {});
    // Saves the upper rows' changes (one change set, one transaction upstream).
    void SaveUpper(TClientDataSet& AUpper);

    virtual void MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper);
    // Reports one school; answers the number of the school's own rows it sent (0: it has none).
    virtual int ReportSchool(const QString& AExamSchoolCode);
    virtual void ShowSchoolDetail();
    // The columns of a view (reported rows, a school's detail) under their captions: AOwn first,
    // then the page's list captions, then those of the exam's rows; a column none names (keys,
    // stamps) is hidden. A school without a name takes the list's name of its code.
    void CaptionView(TClientDataSet& AView, const QHash<QString, QString>& AOwn = {});
    // Deletes each upper row whose KH the local rows lack.
    void DeleteUnmatched(TClientDataSet& ALocal, TClientDataSet& AUpper);
    // The upper rows of the report's term (ND, PC) become the local rows, matched on AKey: a
    // matched row is changed in place, one the county no longer holds goes, a new one is added,
    // each stamped with HKSXM, ND and PC; rows of other terms stay. Then the change set is saved.
    void MergeTermRows(TClientDataSet& ALocal, TClientDataSet& AUpper, const QStringList& AKey);

    void actTestConnExecute();
    void actCKExecute();
    // The grade of the report; false when the dialog was left without one.
    bool SelectHkGrade(QString& AGradeName, QString& AGradeCode);
    // Every exam school in turn, with the progress window; "上报完成!" after the last.
    void ReportSchools();
    // "上报完成!" with how many went up: the user sees what the run did, not only that it ended.
    static void ShowReported(int ACount, const QString& AWhat);

protected:
    void HandedOver() override;
    // The list of a level-1 node (the member's local call).
    virtual QByteArray LoadList() = 0;
    // The member's view of the reported rows and its caption.
    virtual QByteArray UpperView(QString& ACaption) = 0;
    virtual void Report() = 0;
    // The total row's school code (painted clMoneyGreen); empty: none.
    virtual QString TotalCode() const;
    bool ListOpen() const;
    // A run's guard: the actions stay off until it ends, however it ends.
    struct TRun {
        explicit TRun(THKSBBaseManForm& AForm);
        ~TRun();
        THKSBBaseManForm& Form;
    };
    QString Stamp(const char* AWhich) const; // "ND" or "PC" of the session's term
};
