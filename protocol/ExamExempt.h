#pragma once
// The exam-exempt schools' own scores (970000): the double entry, its proofreading and import,
// and the grading of the proofread totals into A, B, C and E. The three procedures carry no
// standard head: the operation code comes first and the caller's identity, rights and scope are
// the session's. "school" is always the records school code of an exempt school.
#include "protocol/Procedure.h"

#include <QString>

#include <cmath>
#include <optional>

namespace protocol {

// The score texts of both entries: "-1" (缺考) and "-2" (空号) mark a score; a total follows its
// parts wherever parts are given.
namespace mkscores {
inline bool IsMark(const QString& text) { return text == QLatin1String("-1") || text == QLatin1String("-2"); }
// A score text as the entry, the proofreading, the import and the server take it: empty (not
// entered), a mark, or a number of ASCII digits with at most one "." ("1.2.3" would count 0).
inline constexpr const char* kWrongScore = "输入错误,只能为-1(缺考)或-2(空号)或全为数字!";
inline bool IsScoreText(const QString& text)
{
    if (text.isEmpty() || IsMark(text))
        return true;
    int digits = 0, points = 0;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}
// Every saved entry carries its total ("-1" and "-2" count as given).
inline constexpr const char* kEmptyTotal = "分数不能为空！必须全部录入完。";
// The value of a text that is a number, else 0.
inline double Value(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}
inline QString NumberText(double value) { return QString::number(value, 'g', 15); }
// The refusal of a workbook row's exam number for the exam school examSchool: twelve digits whose
// third to eighth are that school's code; nothing when it is one.
inline std::optional<QString> ImportNumberRefusal(const QString& kh, const QString& examSchool)
{
    if (kh.size() != 12)
        return QStringLiteral("考号为（%1）的考生长度不为12位,请校对后再导入").arg(kh);
    for (QChar c : kh)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("考号为（%1）的考生不全为数字,请校对后再导入").arg(kh);
    if (kh.mid(2, 6) != examSchool)
        return QStringLiteral("考号为（%1）的考生不是本校考生,请校对后再导入").arg(kh);
    return std::nullopt;
}
// The total the parts give: the first part marked "-1" or "-2" carries over, else their sum (an
// empty part counts 0); nothing without parts.
inline std::optional<QString> TotalOfParts(const QString& kg, const QString& zg)
{
    if (kg.isEmpty() && zg.isEmpty())
        return std::nullopt;
    for (const QString* p : {&kg, &zg})
        if (IsMark(*p))
            return *p;
    return NumberText(Value(kg) + Value(zg));
}
// The refusal of a total that does not follow its parts (a mark where the parts are numbers
// included); nothing when it follows them or there are no parts.
inline std::optional<QString> TotalMismatch(const QString& kg, const QString& zg, const QString& zf)
{
    const std::optional<QString> expected = TotalOfParts(kg, zg);
    if (!expected)
        return std::nullopt;
    const bool same = IsMark(*expected) ? zf == *expected
                                        : !zf.isEmpty() && !IsMark(zf) && std::abs(Value(zf) - Value(*expected)) < 1e-9;
    if (same)
        return std::nullopt;
    return QStringLiteral("总分成绩与主客观成绩不一致，总分成绩为%1,客观成绩为%2,主观成绩为%3！请选择‘登主客观分’查看")
        .arg(NumberText(Value(zf)), NumberText(Value(kg)), NumberText(Value(zg)));
}
// The proofreading's settled parts: a part marked "-1" (absent) or "-2" (empty number) stands only
// beside the same mark, and the total of two equal marks is that mark. An entry may hold a mark
// beside a score; the settled result may not. The refusal, or nothing.
inline std::optional<QString> FinalPartsRefusal(const QString& kg, const QString& zg)
{
    if ((IsMark(kg) || IsMark(zg)) && kg != zg)
        return QStringLiteral("输入错误！");
    return std::nullopt;
}
} // namespace mkscores

// The entry pages: "table" names the entry table (HK_MK_FS1 or HK_MK_FS2, nothing else),
// "number" the start number (ops 4, 7) or a candidate's number (ops 5, 8), "count" the
// candidates after the start number, "room" the room of ops 6 and 9.
namespace open_hk_mkdf {
enum Op {
    Subjects = 1,      // the subjects the exempt school chose this term: XKSM, XKM (code and category)
    WindowRows = 4,    // candidates from the start number on
    RoomOfRows = 5,    // the candidates of the room the number sits in
    RoomRows = 6,      // the candidates of the room
    WindowStored = 7,  // the stored rows of the table for the same candidates
    RoomOfStored = 8,
    RoomStored = 9,
}; // sent as "operation"
inline constexpr const char* kFirstEntry = "HK_MK_FS1";
inline constexpr const char* kSecondEntry = "HK_MK_FS2";
inline constexpr Procedure Proc{"open_hk_mkdf", {"operation", "subject", "category", "number", "count", "room", "school", "table"},
                                {0}, true};
} // namespace open_hk_mkdf

// The proofreading and the import of a subject's scores.
namespace open_hk_mkfsjd {
enum Op {
    Compare = 1,      // the two entries side by side: KH, kg1, zg1, zf1, kg2, zg2, zf2, isjd
    FirstRows = 2,    // the stored rows of HK_MK_FS1
    SecondRows = 3,   // the stored rows of HK_MK_FS2
    CompareTotals = 4,
    FirstTotals = 5,
    SecondTotals = 6,
    ImportRows = 7,   // the HK_MK_FS1 rows of the import grid
    Registered = 8,   // the subject's candidates (kh, xm)
    Import = 9,       // the workbook's scores into HK_MK_FS1, proofread: "rows" holds them
}; // sent as "operation"
// The rows of op 9, one a line: the number, the objective, the subjective and the total score,
// separated by tabs (the other ops send "rows" empty).
inline constexpr Procedure Proc{"open_hk_mkfsjd", {"operation", "subject", "category", "school", "rows"}, {0}, true};
// At most this many rows a workbook import.
inline constexpr int kMaxImportRows = 5000;
} // namespace open_hk_mkfsjd

// The grading: the band rows (HK_MK_DDFSD) are saved as a change set, op 1 grades with them.
namespace open_hk_mkcjhd {
enum Op {
    Grade = 1,        // grades the proofread totals into the candidates' letters
    Bands = 2,        // the stored band rows
    Distribution = 3, // ZF, BL, LJBL of the total "number" (0 to 100)
    Results = 4,      // KH, XM, ZF, DD
}; // sent as "operation"
inline constexpr const char* kBandTable = "HK_MK_DDFSD";
inline constexpr Procedure Proc{"open_hk_mkcjhd", {"operation", "subject", "category", "school", "number"}, {0}, true};
} // namespace open_hk_mkcjhd

} // namespace protocol
