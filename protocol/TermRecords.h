#pragma once
// The term records' procedures: awards, punishments, end-of-term comments and attendance.
#include "protocol/Procedure.h"

#include "protocol/TextRules.h"

#include <QDate>
#include <QString>

namespace protocol {

// A hardship support's amount (BZJE): whole yuan, at most eight digits, or none; the page's edit
// takes nothing else and the server refuses it whoever sends it.
inline constexpr int kHardshipAmountDigits = 8;
inline QString HardshipAmountFault(const QString& amount)
{
    const QString a = amount.trimmed();
    if (a.isEmpty() || (DigitsOnly(a) && a.size() <= kHardshipAmountDigits))
        return QString();
    return QStringLiteral("补助金额只能填写不超过%1位的数字").arg(kHardshipAmountDigits);
}

// A punishment's dates as the page and the server check them: the expiry (DQRQ) and the
// cancellation (CXRQ) not before the punishment date (CFRQ). Field names the date at fault, ""
// when they hold; an empty punishment date is the required check's.
struct PunishmentDatesFault {
    QString Message;
    const char* Field = "";
};
inline PunishmentDatesFault PunishmentDatesFaultOf(const QDate& cfrq, const QDate& dqrq, const QDate& cxrq)
{
    if (cfrq.isValid() && dqrq.isValid() && dqrq < cfrq)
        return {QStringLiteral("到期日期不能小于处分日期！"), "DQRQ"};
    if (cfrq.isValid() && cxrq.isValid() && cxrq < cfrq)
        return {QStringLiteral("撤消日期不能小于处分日期！"), "CXRQ"};
    return {};
}

namespace open_xs_jl {
enum Op { Entry = 1, Query = 2 }; // the entry page: the session's term; the query page: the chosen term
inline constexpr Procedure Proc{"open_xs_jl", {"school", "class", "year", "term", "grade"}, {Entry, Query}};
} // namespace open_xs_jl

namespace open_xs_cf {
enum Op { Entry = 1, Query = 2, Students = 11 }; // Students: the pupils of the school or class
inline constexpr Procedure Proc{"open_xs_cf", {"school", "class", "year", "term", "grade"}, {Entry, Query, Students}};
} // namespace open_xs_cf

// Positions held and hardship support: as the awards (the hardship query page by school year).
namespace open_xs_rzqk {
enum Op { Entry = 1, Query = 2 };
inline constexpr Procedure Proc{"open_xs_rzqk", {"school", "class", "year", "term", "grade"}, {Entry, Query}};
} // namespace open_xs_rzqk

namespace open_xs_knbz {
enum Op { Entry = 1, Query = 2 };
inline constexpr Procedure Proc{"open_xs_knbz", {"school", "class", "year", "term", "grade"}, {Entry, Query}};
} // namespace open_xs_knbz

// A student's end-of-term comments and attendance of a term (none or one row, OfTerm), as the
// pages and the import wizard read them to update that record in place; TermDefaults the class's
// records of the term, whose first row presets a new record (the class teacher, the units);
// Query the class's (or the student's) records of the chosen term with the students' names. The
// comments' last two values choose the comment library's sentences by type and by category
// (ByType, ByCategory); the others send them empty.
namespace open_xs_py {
enum Op { OfTerm = 1, TermDefaults = 2, Query = 3, ByType = 11, ByCategory = 12 };
inline constexpr Procedure Proc{"open_xs_py", {"school", "class", "year", "term", "student", "grade", "type", "category"},
                                {OfTerm, TermDefaults, Query, ByType, ByCategory}};
} // namespace open_xs_py

namespace open_xs_kq {
enum Op { OfTerm = 1, TermDefaults = 2, Query = 11 };
inline constexpr Procedure Proc{"open_xs_kq", {"school", "class", "year", "term", "student", "grade"}, {OfTerm, TermDefaults, Query}};
} // namespace open_xs_kq

// The comment library's upkeep: add, change or delete a sentence (ID -1 for a new one), or list
// a type's or a category's sentences (the code in both PYLXM and PYLBM). The server stamps
// the sentence itself; "name" and "date" are the client's and not stored.
namespace open_xs_py_detail {
enum Op { Add = 1, Change = 2, Delete = 3, ByType = 11, ByCategory = 12 };
inline constexpr Procedure Proc{"open_xs_py_detail",
                                {"ID", "PY", "PYLXM", "PYLBM", "PYDJ", "IsLocal", "name", "date", "GUID_ID"},
                                {Add, Change, Delete, ByType, ByCategory}};
} // namespace open_xs_py_detail

// Quality-evaluation results of the term. "node" is the student (by student) or the item's
// category (by item), "item" the item's text (by item).
namespace open_xs_sz {
enum Op { OfStudent = 1, OfItem = 2, Items = 3, Students = 4, DeleteStudent = 5, DeleteItem = 6 };
inline constexpr Procedure Proc{"open_xs_sz", {"school", "class", "year", "term", "node", "grade", "item"},
                                {OfStudent, OfItem, Items, Students, DeleteStudent, DeleteItem}};
// The refusals of a result (whose: the item text by student, the student's name by item): none,
// or none of the levels of the item's scoring.
inline QString EmptyResultText(const QString& whose)
{
    return QStringLiteral("'%1'的评价结果不能为空, 请从下拉框中选择").arg(whose);
}
inline QString WrongResultText(const QString& whose, const QString& result)
{
    return QStringLiteral("'%1'的评价结果'%2'非法, 请从下拉框中选择").arg(whose, result);
}
} // namespace open_xs_sz

} // namespace protocol
