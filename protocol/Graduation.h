#pragma once
// The graduation procedures: a class's graduation or completion with its diploma numbers, the
// senior-high counts and criteria, the bureau's conversion of completed students and search for
// a reissue, and the graduates' destinations. The server decides every state and number: what
// the pages send is checked, never taken on trust.
#include "protocol/Procedure.h"
#include "protocol/Terms.h"

#include <QDate>
#include <QString>

namespace protocol {

// A graduation closes its school year ("2024/2025"): its date lies from 1 September of the first
// year to 31 August of the second, so that the diploma and the roll name that year. "" when it
// does, else the refusal; who names the student ("学生张三的") or is empty.
inline QString GraduationDateFault(const QDate& on, const QString& schoolYear, const QString& who = QString())
{
    const auto [from, to] = SchoolYearDays(schoolYear);
    if (!from.isValid() || !on.isValid())
        return QString();
    if (on >= from && on <= to)
        return QString();
    return QStringLiteral("%1毕业日期%2不在%3学年内，应在%4至%5之间")
        .arg(who, on.toString(QStringLiteral("yyyy/MM/dd")), schoolYear, from.toString(QStringLiteral("yyyy/MM/dd")),
             to.toString(QStringLiteral("yyyy/MM/dd")));
}

// A graduating class of the school's current year (ops 1 to 14) or one of its students (21 to
// 23, "XH" his number; empty for the others).
//   1  BNBH XH XM XBM XSZTM BYZSH BYRQ BZ BS LRR LRRQ XGR XGRQ SFZ XNBH XJFH: the class's students,
//      XSZTM and the rest of the record empty until the class is registered
//   2  the check before a save (refuses a class that may not be registered); no rows
//   3  BJBH BJMC NJM BJLXM SFBYB SFBY: the class row
//   10 XF_BX XF_XXIAB XF_XXII PJBJG HKBJG HKQKS: the county's criteria, one row
//   11 XH PJBJG; 12 XH HKBJG; 13 XH HKQKS: per student with such records (none: no row)
//   14 XH XF_BX XF_XXIA XF_XXIB XF_XXIC XF_XXII XF_ZF: per student with credits; XF_BX counts
//      the practice credits up to 23, XF_ZF every credit so counted
//   21 MKSM XH NJM XQ XF XFLXM SFSH LRXXMC RDUser RDRQ SFZHSJ: the student's credits
//   22 XKSM CJ: his proficiency-exam subjects with their grade letters
//   23 XKSM CJ SFSH: his evaluation results
namespace open_xs_byxx {
enum Op {
    Students = 1,
    BeforeSave = 2,
    ClassRow = 3,
    Criteria = 10,
    FailedEvaluations = 11,
    FailedExams = 12,
    MissedExams = 13,
    Credits = 14,
    CreditRows = 21,
    ExamRows = 22,
    EvaluationRows = 23,
};
inline constexpr Procedure Proc{"open_xs_byxx",
                                {"school", "year", "term", "class", "stage", "XH"},
                                {Students, BeforeSave, ClassRow, Criteria, FailedEvaluations, FailedExams, MissedExams,
                                 Credits, CreditRows, ExamRows, EvaluationRows}};
} // namespace open_xs_byxx

// The registration of a class (op 1) and its restore to in school (op 2), each in one call and
// one transaction: all the rows or none. "XH", "XM", "XSZTM", "BYRQ", "BYZSH", "BZ" and "offset"
// are lists, one item per row sent, in the grid's order (op 2 reads only "XH"; its rows must be
// "98" or "99"). A row numbered from the typed start ("start", mode 4) sends its offset in the run
// (0, 1, ...) and an empty BYZSH: the server gives the number; any other row sends an empty offset
// and its typed number. "grade" is the class's grade code; "name" and "date" the caller's as the
// page knows them (the server stamps its own). Answers nothing.
namespace open_xs_byxx_insertedit {
enum Op { Register = 1, Restore = 2 };
inline constexpr Procedure Proc{"open_xs_byxx_insertedit",
                                {"school", "XH", "XM", "year", "term", "XSZTM", "BYRQ", "date", "name", "BYZSH", "BZ", "stage",
                                 "schoolName", "className", "class", "grade", "start", "offset"},
                                {Register, Restore}};
} // namespace open_xs_byxx_insertedit

// The bureau's pages: the completed students of a school and school year of completion ("year")
// and those since converted; the conversion of one ("XH") to a graduate with a new number, the
// stored completion date ("JYRQ") and the new graduation date ("BYRQ"), "XSZTM" "98"; the search of
// a former student of the school by the school year ending in the chosen year and the typed name
// ("XM", a part of the name matches).
//   1  SFZ XH XM XBM XDM BYBJMC XSZTM BYRQ XN BYZSH BZ LRR LRRQ BS
//   2  SFZ XH XM XBM XDM BYBJMC XSZTM XN BYRQ JYRQ BYZSH BZ ISSEND LRRQ LRR XGR XGRQ BS
//   3  answers nothing
//   11 SFZ XH XM XBM XDM BYBJMC BYXXMC XSZTM XN BYRQ JYRQ BYZSH BZ LRRQ LRR XGR XGRQ BJBH BJMC SFZYB
namespace open_xs_byxx_bf {
enum Op { Completed = 1, Converted = 2, Convert = 3, Search = 11 };
inline constexpr Procedure Proc{"open_xs_byxx_bf",
                                {"school", "year", "XM", "XDM", "XSZTM", "BYZSH", "JYRQ", "BYRQ", "BZ", "XH"},
                                {Completed, Convert, Converted, Search}};
} // namespace open_xs_byxx_bf

// The destinations of a graduating class of "year" (the page's: the previous school year in term
// "上"): op 1 its graduates, op 2 one graduate's destination ("BYQXSM" the destination's text of
// code table BYQX, fitting the class's stage), admitting school and remark. "name" and "date" are
// the caller's as the page knows them.
//   1  BNBH XH XM XBM XSZTM BYQXSM LQXXMC BZ SFLQ
//   2  answers nothing
namespace open_xs_byqx {
enum Op { Graduates = 1, Save = 2 };
inline constexpr Procedure Proc{"open_xs_byqx",
                                {"school", "year", "term", "class", "stage", "XH", "BYQXSM", "LQXXMC", "BZ", "name", "date"},
                                {Graduates, Save}};
} // namespace open_xs_byqx

// Admission of last year's (or an earlier year's) graduates into a new grade of a school of the
// next stage. An admission is the graduate's graduation record (XS_BYXX) of his own county's
// server marked admitted, and on the admitting county's server his admission row (the same row
// when both are one county). Its review state ZSSPM is two halves, the graduate's county's then
// the admitting county's: "00" awaiting review, "01" awaiting the city, "11" approved, "22"
// refused, "33" no review needed. "school"/"schoolName"/"grade" name the admitting school and
// its new grade, "sourceCounty"/"sourceSchool" the graduates' county and school, "local" "是"
// for graduates of the caller's own county; "condition" a search's key comparisons; "ZSSPM" the
// row's state as the page shows it, "initial" the state the page composed (the server decides
// it, op 16); "count" the number about to be admitted; "ID" the admission row. Rows of ops 1 to 5
// (and of the other pages' lists): XH XM XBM SFRK ZSSPM BYXXMC BYBJMC HKSXM XZSM JTDZ SFZ XJFH SFLQ
// LQXXMC LQBJMC LQBJBH LQSXM SXM LQR LQRQ RKRQ ID SPBZ.
//   101 XXDM XXMC: the schools the caller admits for; 102 NJM NJSM: the new grades of "school"
//   1/2 the source school's graduates of last year not admitted / admitted
//   3 pending, 4 refused, 5 reviewed admissions of "school" and "grade"
//   11 MaxStu MaxZG: the grade's quota (null: none); 12 refuses "count" more beyond it
//   13 admits graduate "XH" of the own county; 16 ZSSPM: this server's initial state
//   14 (the graduate's county's server) marks its graduate "XH" admitted and answers his
//      graduation record with LQPZ, that server's signed statement of the mark; 15 registers
//      that admission on the admitting county's server, the statement as "condition"
//   21 cancels admission "ID" (not once reviewed or entered); 22 the same on the graduate's
//      county's server; 41 deletes a refused one
//   31 XXDM XXMC: the county's schools whose graduates the grade takes, "condition" over the
//      school flags SFXXB SFCZB SFZCB; 32 the county's graduates the grade may admit, "condition"
//      over SFZ XM XJFH XN XXDM (the graduation school)
namespace open_xs_byxx_zs_lq {
enum Op {
    Schools = 101,
    Grades = 102,
    Free = 1,
    Admitted = 2,
    Pending = 3,
    Refused = 4,
    Reviewed = 5,
    Quota = 11,
    QuotaCheck = 12,
    AdmitLocal = 13,
    SourceAdmit = 14,
    AdmitOther = 15,
    InitialState = 16,
    Cancel = 21,
    SourceCancel = 22,
    DeleteRefused = 41,
    SearchSchools = 31,
    Search = 32,
};
inline constexpr Procedure Proc{"open_xs_byxx_zs_lq",
                                {"XH", "XM", "loginCounty", "school", "schoolName", "grade", "sourceCounty", "sourceSchool",
                                 "local", "year", "term", "name", "date", "condition", "ZSSPM", "initial", "count", "ID"},
                                {Schools, Grades, Free, Admitted, Pending, Refused, Reviewed, Quota, QuotaCheck, AdmitLocal,
                                 SourceAdmit, AdmitOther, InitialState, Cancel, SourceCancel, DeleteRefused, SearchSchools,
                                 Search}};
} // namespace open_xs_byxx_zs_lq

// The admission row of another county's graduate written on the admitting county's server from
// the graduation record his county answered (op 14 of "open_xs_byxx_zs_lq"): "XH" ... "JTDZ" are
// the record's fields as text, "school"/"schoolName"/"grade" the admitting school and grade,
// "local" "是" for the own county's graduates.
namespace open_xs_byxx_zs_lq_save {
enum Op { Save = 1 };
inline constexpr Procedure Proc{"open_xs_byxx_zs_lq_save",
                                {"XH", "XDM", "XN", "year", "loginCounty", "school", "schoolName", "grade", "name", "date", "XSZTM",
                                 "BYRQ", "JYRQ", "BYZSH", "BYXXMC", "BYBJMC", "recorder", "recordedOn", "changer", "changedOn",
                                 "ZSSPM", "BZ", "SXM", "GUID_ID", "XM", "XBM", "SFZ", "HKSXM", "XZSM", "JTDZ", "local"},
                                {Save}};
} // namespace open_xs_byxx_zs_lq_save

// Class assignment of the admitted students of a new grade ("school", "grade"): op 1 the grade's
// classes (BJBH BJMC), 11 the fully approved students without a class, 12 those of "class"
// (rows as "open_xs_byxx_zs_lq"), 21 puts admission "ID" of "XH" into "class" ("className"), or out
// of any class when both are empty; an entered student keeps his class.
namespace open_xs_byxx_zs_fb {
enum Op { Classes = 1, Unassigned = 11, OfClass = 12, Assign = 21 };
inline constexpr Procedure Proc{"open_xs_byxx_zs_fb",
                                {"XH", "loginCounty", "school", "schoolName", "class", "className", "grade", "empty1", "year",
                                 "term", "name", "date", "empty2", "ID"},
                                {Classes, Unassigned, OfClass, Assign}};
} // namespace open_xs_byxx_zs_fb

// Entry of the new students of class "class" of "school" into the roll: op 1 the class's admitted
// students (rows as "open_xs_byxx_zs_lq"), 11 refuses "count" more beyond the grade's limit, 12
// enters admission "ID" of own-county graduate "XH" into the roll at his class (one row: the
// outcome's text); after his archive moved, 21 releases another county's graduate on his
// county's server and 22 enters him here (answers as 12).
namespace open_xs_byxx_zs_rk {
enum Op { Students = 1, Check = 11, EnterLocal = 12, Release = 21, EnterMoved = 22 };
inline constexpr Procedure Proc{"open_xs_byxx_zs_rk",
                                {"XH", "XM", "loginCounty", "school", "schoolName", "class", "className", "grade", "classKind",
                                 "empty", "year", "term", "name", "date", "count", "ID"},
                                {Students, Check, EnterLocal, Release, EnterMoved}};
} // namespace open_xs_byxx_zs_rk

// The bureaus' review of admissions. The admitting side (its school "school" and new grade
// "grade"): 31 to 38 its lists (own county's graduates pending, approved, refused; other
// counties' graduates pending, awaiting their county or city, approved, refused; every
// admission), 41 approves and 42 refuses (with "reason") admission "ID" of an own-county
// graduate, 51 refuses when entries may no longer be cancelled, 52 cancels the entry of own-county
// student "XH", 61/62 LQBJMC or SXM with COUNTS. The graduates' side ("stage" "1" primary, "2"
// junior graduates): 1 to 4 its graduates admitted by other counties awaiting its review, awaiting
// the city, allowed, and those forbidden to study elsewhere; 11 (the admitting county's server)
// records the graduates' side's consent and 13 its refusal or forbidding ("reason") of the
// admission of "XH" at school "schoolName"; 12 allows, 14 refuses and 15 forbids
// ("reason") the admission of graduate "XH", 16 takes a forbidding back; 21 to 23 the graduates of
// school "graduatesSchool" not admitted, admitted in the county, admitted elsewhere. Rows as
// "open_xs_byxx_zs_lq"; every op is a bureau user's of the county whose side it is. Another
// county's graduate: 43 approves (45 refuses) on his county's server, then 44 (46) here.
namespace open_xs_byxx_zs_sh {
enum Op {
    AwaitingOwn = 1,
    AwaitingCity = 2,
    Allowed = 3,
    Forbidden = 4,
    AllowAtAdmitting = 11,
    Allow = 12,
    RefuseAtAdmitting = 13,
    RefuseOut = 14,
    Forbid = 15,
    TakeBackForbid = 16,
    NotAdmitted = 21,
    StudyInCounty = 22,
    StudyElsewhere = 23,
    LocalPending = 31,
    LocalApproved = 32,
    LocalRefused = 33,
    OutPending = 34,
    OutAwaiting = 35,
    OutApproved = 36,
    OutRefused = 37,
    All = 38,
    Approve = 41,
    Refuse = 42,
    ApproveAtSource = 43,
    ApproveOther = 44,
    RefuseAtSource = 45,
    RefuseOther = 46,
    CancelEntryCheck = 51,
    CancelEntry = 52,
    ByClass = 61,
    BySourceCounty = 62,
};
inline constexpr Procedure Proc{"open_xs_byxx_zs_sh",
                                {"XH", "loginCounty", "school", "schoolName", "grade", "graduatesSchool", "stage", "SXM", "year",
                                 "term", "name", "date", "reason", "ID"},
                                {AwaitingOwn,      AwaitingCity,  Allowed,        Forbidden,       AllowAtAdmitting, Allow,
                                 RefuseAtAdmitting, RefuseOut,    Forbid,         TakeBackForbid,  NotAdmitted,      StudyInCounty,
                                 StudyElsewhere,   LocalPending,  LocalApproved,  LocalRefused,    OutPending,       OutAwaiting,
                                 OutApproved,      OutRefused,    All,            Approve,         Refuse,           ApproveAtSource,
                                 ApproveOther,     RefuseAtSource, RefuseOther,   CancelEntryCheck, CancelEntry,     ByClass,
                                 BySourceCounty}};
} // namespace open_xs_byxx_zs_sh

} // namespace protocol
