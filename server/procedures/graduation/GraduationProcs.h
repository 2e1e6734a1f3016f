#pragma once
// What the graduation procedures share: the graduating class a call names, the senior-high counts
// and criteria, and the writes of a registration and of a restore.
#include "server/core/ProcedureRegistry.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSqlQuery>
#include <QString>

#include <functional>

namespace server::procs::graduation {

// The right of function 35 (毕业信息登记).
QString Right();

// A graduating class of the current school year in the caller's scope.
struct GraduatingClass {
    QString Xxdm, Bjbh, Bjmc, Njm, Bjlxm, Year, Term, SchoolName;
    QString Stage; // the first digit of the grade
    bool GeneralSenior() const;
};
// AppError unless the class is one of the school's graduating classes this school year and the
// caller may work on it.
GraduatingClass RequireGraduatingClass(const ProcCall& call, const QString& xxdm, const QString& bjbh);

// A student's counts of senior-high graduation; "Has" false: no such records at all.
struct StudentCounts {
    bool HasEvaluations = false, HasExams = false, HasCredits = false;
    int FailedEvaluations = 0, FailedExams = 0, MissedExams = 0;
    int Credits[5] = {0, 0, 0, 0, 0}; // compulsory, elective IA, IB, IC, II
    int Practice = 0;                 // comprehensive practice, counted up to kPracticeCap
    int Compulsory() const;
    int Total() const;
};
inline constexpr int kPracticeCap = 23;
// Per student of the class (in school or graduated).
QHash<QString, StudentCounts> ClassCounts(Store& db, const QString& xxdm, const QString& bjbh);

// The county's six criteria in the order of kCriteria; a setting missing or not a number keeps
// its default.
struct CriteriaValues {
    int Values[6] = {};
    // A student without evaluation or exam records counts 4 failed items and 11 failed and missed
    // subjects, as the page shows him, and so fails those criteria.
    bool Meets(const StudentCounts& k) const;
};
CriteriaValues LoadCriteria(Store& db);

// Ops 21 to 23 of "open_xs_byxx": one student's credits, proficiency results or evaluations.
QByteArray StudentDetail(const ProcCall& call, const QString& xh);

// A date as the pages send it ("2025/07/01", "2025-07-01" or a date and time); invalid otherwise.
QDate DateOf(const QString& text);

// A diploma number of the stage may be held once in the county, but a student's own numbers
// (auxiliary and compulsory-education numbers, main number, in-class number) repeat.
bool IsOwnNumber(const QString& number, const QStringList& ownNumbers);
// AppError naming the holder when another record than student xh's of school year holds the
// number for the stage; records of the students in released give theirs up in the same call.
class DiplomaHolders {
public:
    explicit DiplomaHolders(Store& db);
    void RequireFree(const QString& number, const QString& stage, const QString& xh, const QString& year,
                     const QSet<QString>& released = {});

private:
    Store& m_db;
    QSqlQuery m_query;
};

// One student's registration: his state before (the WHERE of his update) and after.
struct GraduationWrite {
    QString Xh, OldState, State, Number;
    QDate On;
    QString Remark;
};
// The registration's writes, in the call's transaction: each student's state, his graduation
// record of the year and their log rows, and the class's flag.
void WriteGraduation(const ProcCall& call, const GraduatingClass& c, int count, const std::function<GraduationWrite(int)>& row);
// Back to in school: each (XH, state before) and the class's flag cleared.
void RestoreGraduation(const ProcCall& call, const GraduatingClass& c, const QList<QPair<QString, QString>>& students);

void AddRegistrationProcedures(ProcedureRegistry& registry);
void AddBureauAndDestinationProcedures(ProcedureRegistry& registry);

} // namespace server::procs::graduation
