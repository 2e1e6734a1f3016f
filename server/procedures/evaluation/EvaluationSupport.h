#pragma once
// What the evaluation's procedure files share (defined in EvaluationProcs.cpp): the class and
// student of a call within the caller's scope, the answers of a class's rows, the change sets'
// review lock and the counts of a grade.
#include "server/core/ChangeSetResolver.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/evaluation/Evaluation.h"

#include <optional>

namespace server::procs::evaluation {

// The evaluation functions (1411 to 1444).
QString AnyRight();
QString RightOf(const ProcCall& call);
QString StudentName(Store& db, const QString& xh);
// The class of the call ("school", "class", "year", "term") in the caller's scope: its grade.
QString RequireClass(const ProcCall& call);
// The student of a check, within the caller's school and class.
void RequireStudent(const ProcCall& call, const QString& xh);
// Joins XS_JBXX s of the call's class to rows of alias; ClassBinds go first.
QString JoinClass(const char* alias);
QVariantList ClassBinds(const ProcCall& call);
ProcResult Select(const ProcCall& call, const QList<AnswerColumn>& columns, const QString& rest, const QVariantList& binds);
AnswerColumn Key();

// The class's students (BNBH, XH, XM, SFZ).
ProcResult Students(const ProcCall& call);
// The students' own (kSelfEvaluations) or peers' (kPeerEvaluations) level of the call's item under
// the column name: of the call's term, or byYear the latest of its school year.
ProcHandler StudentsEvaluations(const char* table, const char* name, bool byYear = false);
// Every column of a table's rows (alias r) of the class's students, with their name (Named::Yes).
enum class Named { No, Yes };
ProcResult ClassRows(const ProcCall& call, const QString& table, const QString& where, const QVariantList& binds,
                     Named named = Named::Yes, const QString& order = QStringLiteral("s.BNBH, s.XH, r.ID"));
// The evaluation rows of the call's item in its term.
ProcResult TermLevels(const ProcCall& call);
// The latest level of each student of the class in a table (of an item where given).
ProcResult LatestLevels(const ProcCall& call, const QString& table, const QString& item, const QString& name);
ProcHandler AwardsOf(const char* kind);
// Each student's credits of the item's subject under the column name (kinds: "compulsory",
// "elective" or all).
ProcHandler CreditsOf(const QString& name, const QString& kinds);

QStringList CheckValues(const ProcCall& call);
// The subject whose modules, grades and credits an item reads ("体育" for 2100), by the module's name.
QString SubjectOf(const QString& item);

// The values an item's check reads for a student and school year, as his stored rows give them
// (the same the domain's modes answer the page): kind "2" the fitness total, items 1000, 2000 to
// 2300, 3000, 3100, 3400 and 3500; nothing for an item whose level the save does not derive.
std::optional<QStringList> StoredCheckValues(Store& db, const QString& item, const QString& kind, const QString& xh, const QString& xn);
// The refusal of a level other than the derived one, naming the derived one.
QString DerivedLevelFault(const QString& itemName, const QString& name, const QString& derived, const QString& level);
// Refuses a level (of an item, or of a kind of the sports domain) other than the one the
// student's stored rows derive, while the county's tick holds the item to it.
void RequireStoredDerivation(Store& db, const QString& item, const QString& kind, const QString& xh, const QString& xn, const QString& level);
QByteArray LevelPacket(Store& db, const QString& level);

QString Value(const RowValues& values, const char* column);
// The term's rows only (wholeYear: the school year's), the review lock and no review by a school.
void CheckReviewAndTerm(Store& db, const SessionContext& s, const ChangeRow& row, const QString& table, bool itemKeyed,
                        bool wholeYear = false);

// "count(share%)" with two decimals.
QString Share(int count, int of);
int ClassSize(Store& db, const QString& bjbh);
// The grade's general classes the caller may see (BJBH, BJMC, XSS); one class's level counts of
// the call's item (BJBH, BJMC, XSS, W_COUNT, A_BL, P_BL, E_BL).
ProcResult ResultClasses(const ProcCall& call);
ProcResult ResultClassRow(const ProcCall& call);

} // namespace server::procs::evaluation
