#pragma once
// The registration check's grid, shared by the check page and the special candidates' dialog:
// one row per candidate with "是"/"否" ticks per subject (自选综合 as KSCS_997 and KSCS_998),
// filled from the stored candidate rows and written back into them as states 3 and 0.
#include <QString>
#include <QStringList>

class TClientDataSet;
class TDBGridEh;

namespace hkbm {

// The condition of the candidates a view lists, over the subjects' codes: "or (isnull(kscs_%s,0)=%d)"
// per subject, wrapped; the special view adds the earlier entry years, the normal view the grade's
// own numbers.
QString BuildCandidateFilter(const QStringList& ASubjects, const QString& AEntryYear, bool ASpecial, int AState);

// The check grid's columns in their order, every one hidden; the tick columns as check boxes.
void BuildCheckColumns(TDBGridEh& AGrid);
// The names of the candidate and his class, looked up by XH in AStudents (XH, XM, BJMC).
void AddStudentLookups(TClientDataSet& AGrid, TClientDataSet* AStudents);
// AFields := "KSCS_" + xkm of each subject of ASubjects, then their names; shows KH, 姓名,
// 班级名称, 是否转入 and each subject's tick column (自选综合: its two categories).
void ShowSubjectColumns(TDBGridEh& AGrid, TClientDataSet& ASubjects, QStringList& AFields);
void HideAllColumns(TDBGridEh& AGrid);

// The grid's current row ticked where its stored row holds a state other than 0 or 3 (a subject
// sat before): the message naming the student and the subject; empty when the row may post.
QString SatBeforeMessage(TClientDataSet& AGrid, TClientDataSet& AStored, const QStringList& AFields);

// Every grid row's ticks into its stored row (found by KH): ticked 3; unticked 0 where the stored
// state is 0 or 3, any other state kept. 自选综合 from its two categories, one at most: 3 with
// ZXZHLB "1" or "2", or 0 with ZXZHLB empty. A stored row changes only where a value does.
void WriteTicks(TClientDataSet& AGrid, TClientDataSet& AStored, const QStringList& AFields);

} // namespace hkbm
