#pragma once
// The values of the physical examination, the fitness record and the attendance as both sides
// hold them: the pages refuse before sending, the server refuses what any caller stores. Each
// check answers the refusal's message, empty when the value passes; an empty value passes.
#include "protocol/Fitness.h"
#include "protocol/FitnessScoring.h"

#include <QString>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace protocol::health {

// A number within [min, max]: whole or decimal, with the fitness checks' messages.
inline QString NumberFault(const QString& label, const QString& text, double min, double max, bool whole)
{
    if (text.trimmed().isEmpty())
        return QString();
    std::optional<double> v;
    if (whole) {
        if (const std::optional<qint64> n = tncs::WholeNumber(text))
            v = double(*n);
    } else {
        v = tncs::DecimalNumber(text);
    }
    if (v && *v >= min && *v <= max)
        return QString();
    const QString kind = whole ? QStringLiteral("整数") : QStringLiteral("浮点数");
    if (std::isinf(min) && std::isinf(max))
        return QStringLiteral("%1应是一个%2!").arg(label, kind);
    return QStringLiteral("%1应是一个不大于%2且不小于%3的%4!")
        .arg(label, QString::number(max), QString::number(min), kind);
}

// ---- The fitness record

// A result of a fitness item by the item table's DataType, bounds and name (the label).
inline QString FitnessItemFault(const QString& label, int dataType, const QString& text, int min, int max)
{
    if (text.trimmed().isEmpty())
        return QString();
    switch (dataType) {
    case fitness::Whole: return tncs::WholeValueFault(label, text, min, max);
    case fitness::Decimal: return tncs::DecimalValueFault(label, text, min, max);
    case fitness::MinSec: return tncs::MinSecValueFault(label, text, min, max);
    default: return QString();
    }
}

// ---- The physical examination

enum class ExamKind { Decimal, Whole };
struct ExamNumber {
    const char* Field;
    const char* Label;
    ExamKind Kind;
    double Min;
    double Max;
    const char* FitnessItem; // bounds taken from the fitness item (height, weight), else Min and Max
};

// The values measured per term; the second term's carry "X", the first term's "S".
inline constexpr const char* kTermValues[] = {"ShengGao", "TiZhong", "LuoYanLeft", "JiaoZhengLeft", "JiaoZhengDSLeft",
                                              "LuoYanRight", "JiaoZhengRight", "JiaoZhengDSRight"};

// Vision on the five-point chart (at most 5.3); corrections in degrees, any number: a very strong
// myopia goes far beyond the usual figures.
inline constexpr double kAny = std::numeric_limits<double>::infinity();
inline constexpr ExamNumber kExamNumbers[] = {
    {"ShengGaoS", "上学期身高", ExamKind::Decimal, 0, 0, "ShengGao"},
    {"TiZhongS", "上学期体重", ExamKind::Decimal, 0, 0, "TiZhong"},
    {"ShengGaoX", "下学期身高", ExamKind::Decimal, 0, 0, "ShengGao"},
    {"TiZhongX", "下学期体重", ExamKind::Decimal, 0, 0, "TiZhong"},
    {"XiongWei", "胸围", ExamKind::Decimal, 30, 200, nullptr},
    {"LuoYanLeftS", "上学期左裸视", ExamKind::Decimal, 0, 5.3, nullptr},
    {"JiaoZhengLeftS", "上学期左矫正视力", ExamKind::Decimal, 0, 5.3, nullptr},
    {"JiaoZhengDSLeftS", "上学期左矫正度数", ExamKind::Decimal, -kAny, kAny, nullptr},
    {"LuoYanRightS", "上学期右裸视", ExamKind::Decimal, 0, 5.3, nullptr},
    {"JiaoZhengRightS", "上学期右矫正视力", ExamKind::Decimal, 0, 5.3, nullptr},
    {"JiaoZhengDSRightS", "上学期右矫正度数", ExamKind::Decimal, -kAny, kAny, nullptr},
    {"LuoYanLeftX", "下学期左裸视", ExamKind::Decimal, 0, 5.3, nullptr},
    {"JiaoZhengLeftX", "下学期左矫正视力", ExamKind::Decimal, 0, 5.3, nullptr},
    {"JiaoZhengDSLeftX", "下学期左矫正度数", ExamKind::Decimal, -kAny, kAny, nullptr},
    {"LuoYanRightX", "下学期右裸视", ExamKind::Decimal, 0, 5.3, nullptr},
    {"JiaoZhengRightX", "下学期右矫正视力", ExamKind::Decimal, 0, 5.3, nullptr},
    {"JiaoZhengDSRightX", "下学期右矫正度数", ExamKind::Decimal, -kAny, kAny, nullptr},
    {"FeiHuoLiang", "肺活量", ExamKind::Whole, 0, 0, "FHL"},
    {"MeiBo", "脉搏", ExamKind::Whole, 30, 250, nullptr},
};

inline const ExamNumber* FindExamNumber(const char* field)
{
    for (const ExamNumber& n : kExamNumbers)
        if (std::strcmp(n.Field, field) == 0)
            return &n;
    return nullptr;
}

// The examination's and the fitness test's standards go by the student's sex: neither record is
// kept for a student without one, and the refusal says where to record it.
inline QString NoSexForExamination(const QString& name)
{
    return QStringLiteral("学生%1的性别未设置! \r\n\r\n请先到'学生成长档案管理->学生基本信息登记'功能中登记完整，否则会影响数据的准确性。").arg(name);
}
inline QString NoSexForFitness(const QString& name)
{
    return QStringLiteral("学生%1的性别未设置! \r\n\r\n请先到'学生成长档案管理->学生基本信息登记'功能中登记完整，否则会影响体育健康数据的不准确。")
        .arg(name);
}

// A value of the examination's field; fields without a rule pass.
inline QString ExamValueFault(const char* field, const QString& text)
{
    const ExamNumber* n = FindExamNumber(field);
    if (!n || text.trimmed().isEmpty())
        return QString();
    const QString label = QString::fromUtf8(n->Label);
    double min = n->Min, max = n->Max;
    if (n->FitnessItem) {
        const fitness::Item* item = fitness::FindItem(n->FitnessItem);
        min = item->Min;
        max = item->Max;
    }
    return NumberFault(label, text, min, max, n->Kind == ExamKind::Whole);
}

// A height or weight of either term is at most 5 characters ("150.5"): more is refused with the
// page's own words, before its range is looked at.
inline QString ExamLengthFault(const char* field, const QString& text)
{
    if (text.length() <= 5)
        return QString();
    if (std::strncmp(field, "ShengGao", 8) == 0)
        return QStringLiteral("身高超过范围!");
    if (std::strncmp(field, "TiZhong", 7) == 0)
        return QStringLiteral("体重超过范围!");
    return QString();
}

// The automatic growth rating reads the current term's height and weight, so asking for it needs
// both; TextOf answers a field's text by its name.
template <typename TextOf>
QString AutoRatingFault(const QString& term, TextOf textOf)
{
    const bool first = term.trimmed() == QStringLiteral("上");
    if (textOf(first ? "ShengGaoS" : "ShengGaoX").trimmed().isEmpty() || textOf(first ? "TiZhongS" : "TiZhongX").trimmed().isEmpty())
        return QStringLiteral("如果您要自动计算营养与发育情况，身高与体重不能为空!");
    return QString();
}

// The label of any field of the examination, for the server's refusals.
inline QString ExamLabel(const char* field)
{
    if (const ExamNumber* n = FindExamNumber(field))
        return QString::fromUtf8(n->Label);
    static const std::pair<const char*, const char*> texts[] = {
        {"FYSM", "发育及营养状况"}, {"XueYa", "血压"}, {"TingLiLeft", "听力左"}, {"TingLiRight", "听力右"}, {"ShaYan", "砂眼"}, {"SeJue", "色觉"},
        {"BiBing", "鼻病"}, {"KouQiang", "口腔"}, {"BianTaoTi", "扁桃体"}, {"XinZang", "心脏"}, {"Fei", "肺"}, {"GanPi", "肝脾"},
        {"WeiChang", "胃肠"}, {"JiZhu", "脊柱"}, {"SiZhi", "四肢"}, {"PingZu", "平足"}, {"PiFu", "皮肤"}, {"ChuanRanBing", "传染病"},
        {"XiongTou", "胸透"}, {"JWBS", "既往病史"}, {"BZ", "备注"}, {"Doctor", "校医"}};
    for (const auto& [name, label] : texts)
        if (std::strcmp(name, field) == 0)
            return QString::fromUtf8(label);
    return QString::fromLatin1(field);
}

inline bool IsSecondTermValue(const QString& field)
{
    for (const char* v : kTermValues)
        if (field == QLatin1String(v) + QLatin1Char('X'))
            return true;
    return false;
}
inline QString SecondTermInFirstTerm()
{
    return QStringLiteral("上学期不能录入下学期的身高、体重和视力!");
}

// ---- The attendance

// A counted kind: the number followed by one unit word; lessons and times are counted whole,
// days may be half.
inline constexpr int kMaxAttendance = 999;
inline const QStringList& AttendanceUnits()
{
    static const QStringList units{QStringLiteral("天"), QStringLiteral("节"), QStringLiteral("次")};
    return units;
}
struct Amount {
    QString Number;
    QString Unit; // empty when the value has no unit word
};
// The first unit word, in the order 天, 节, 次, that occurs splits the value.
inline Amount SplitAmount(const QString& value)
{
    for (const QString& unit : AttendanceUnits()) {
        const qsizetype at = value.indexOf(unit);
        if (at >= 0)
            return {value.left(at).trimmed(), unit};
    }
    return {value, QString()};
}
inline QString AttendanceNumberFault(const QString& label, const QString& number, const QString& unit)
{
    return NumberFault(label, number, 0, kMaxAttendance, unit != QStringLiteral("天"));
}
// A stored value: a number followed by its unit, nothing after the unit; a plain number (an
// imported cell without its unit) is taken as the page shows it.
inline QString AttendanceValueFault(const QString& label, const QString& value)
{
    const QString t = value.trimmed();
    if (t.isEmpty())
        return QString();
    const Amount a = SplitAmount(t);
    if (a.Unit.isEmpty() && tncs::DecimalNumber(t))
        return NumberFault(label, t, 0, kMaxAttendance, false);
    if (a.Unit.isEmpty() || !t.endsWith(a.Unit) || a.Number.isEmpty())
        return QStringLiteral("%1应是一个数字加单位(天、节或次)!").arg(label);
    return AttendanceNumberFault(label, a.Number, a.Unit);
}

} // namespace protocol::health
