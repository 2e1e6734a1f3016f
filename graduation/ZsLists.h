#pragma once
// What the admission pages share: their lists of admission rows (a tick column, the sex, review
// state and counties shown through their code tables), the server a county's graduates live on,
// and the run of one server call per ticked row under the progress window.
#include "shell/PageDesc.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QWidget;
class TClientDataSet;
class TDBGridEhVorendEx;
class TDataSource;

namespace ZsLists {

// The code table's dataset of the cache ("XB", "KVSX"); nullptr without the cache.
TClientDataSet* CodeTable(const char* ACode);

// Adds the tick column "SELECT" and the looked-up columns XBLook, ZSSPLook, HKSXLOOK, LQSXLook,
// SXLook and BYSXLook to a list before it is first loaded; a row appended through a grid without
// a student is dropped at once.
void PrepareRows(TClientDataSet& ADataSet, const char* AName);
// Loads the packet: every row unticked, the first row current, nothing counted as changed.
void LoadRows(TClientDataSet& ADataSet, const QByteArray& APacket);
void CloseRows(TClientDataSet& ADataSet);
// A list of rows: the columns in order; with ATick the first column is the tick, the only one the
// user edits; AFrozen columns stay in place.
TDBGridEhVorendEx* NewGrid(const char* AName, TDataSource* ASource, const std::vector<teqa::ColumnDesc>& AColumns, bool ATick,
                           int AFrozen = 2);
// The address a county's graduates are read on: empty for the signed-in county (the login
// server), else the county list's (its errors raised as they are).
QString CountyAddress(const QString& ACounty);
// The same after the other county's server has confirmed it serves that county this term.
QString CheckedCountyAddress(const QString& ACounty);
// The tab's caption: its hint followed by the list's count, "(0)" while it is closed.
void ShowCount(QWidget* ATab, const TClientDataSet& ADataSet);

// A run over ACount rows under the progress window; when it ends, also through an error, the
// window hides and AReload shows the lists as the servers hold them.
class TRun {
public:
    TRun(int ACount, bool ACancellable, std::function<void()> AReload);
    ~TRun();
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;
    // False once the user stopped the run.
    bool Step(int ARow, const QString& AText) const;
    // Around a question asked in the middle of the run.
    void Hide() const;
    void Show() const;

private:
    int m_count;
    bool m_cancellable;
    std::function<void()> m_reload;
};

// The values of "open_xs_byxx_zs_lq" after the standard head, by what they mean.
struct TZsLqCall {
    QString Xh, Xm, School, SchoolName, Grade, SourceCounty, SourceSchool;
    bool Local = true;
    QString Condition, State, Initial;
    int Count = 0;
    int Id = 0;
};
QByteArray OpenZsLq(int AOp, const TZsLqCall& ACall, const QString& AAddress = {});
// Writes the graduation record another county's server answered for its admitted graduate
// (op 14) as his admission row on the own server.
void SaveAdmittedRecord(const TClientDataSet& ARecord, const QString& ASchool, const QString& ASchoolName, const QString& AGrade,
                        bool AIsLocal);

// A graduate of another county: his county marks him first (a refusal there leaves nothing half
// done here) and answers his record with its statement of the mark (LQPZ), without which the own
// server stores no admission (op 15, the statement as the condition); the record then completes
// the row. Every step finds its work done when the row is sent again.
void AdmitFromOtherCounty(TZsLqCall ACall, const QString& ASourceAddress, TClientDataSet& ARecord, bool AIsLocal);

// Runs AStep for the student AName; when it fails, the progress window hides and the user is
// asked whether the run goes on: true when it does (the step done, or the user's Yes).
bool StepOrAsk(const TRun& ARun, const QString& AName, const std::function<void()>& AStep);

// Every ticked row of ADataSet in order (row number from 1); AEach returns false to stop.
void ForTicked(TClientDataSet& ADataSet, const std::function<bool(int)>& AEach);

} // namespace ZsLists
