#pragma once
// The kinds of class a school may run, by its type (学校类别 XXLXM): the school-code page offers
// only these boxes and the server refuses the others, so both read this one table.
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace protocol {

// The flag fields (SFYEB, SFXQB, SFXXB, ...) a school of type t may set.
inline QStringList AllowedClassTypes(const QString& t)
{
    const auto in = [&t](std::initializer_list<const char*> codes) {
        for (const char* c : codes)
            if (t == QLatin1String(c))
                return true;
        return false;
    };
    const bool bureauRange = t >= QLatin1String("40") && t <= QLatin1String("44");
    const bool special = t >= QLatin1String("71") && t != QLatin1String("98");
    QStringList allowed;
    if (in({"11", "18"}))
        allowed << QStringLiteral("SFYEB");
    if (in({"11", "18", "61"}))
        allowed << QStringLiteral("SFXQB");
    if (in({"21", "22", "23", "31", "61"}) || bureauRange || special)
        allowed << QStringLiteral("SFXXB");
    if (in({"11", "18", "22", "31"}) || bureauRange || special)
        allowed << QStringLiteral("SFCZB");
    if (in({"24", "31"}) || bureauRange || special)
        allowed << QStringLiteral("SFGZB");
    if (in({"11", "18", "21", "22", "23", "24"}) || bureauRange || special)
        allowed << QStringLiteral("SFZCB");
    if (in({"21", "22", "23", "24", "31"}) || special)
        allowed << QStringLiteral("SFZGB");
    if (in({"11", "18", "21", "23", "24", "31", "74", "99"}))
        allowed << QStringLiteral("SFMRB") << QStringLiteral("SFLYB") << QStringLiteral("SFRZB");
    return allowed;
}

// The one school type the school-code page never offers: no new school takes it.
inline constexpr const char* kUnofferedSchoolType = "98";

// The kinds of class by their flag fields, with the names the school-code page gives them.
struct ClassKind {
    const char* Flag;
    const char* Label;
};
inline constexpr ClassKind kClassKinds[] = {{"SFYEB", "幼儿班"}, {"SFXQB", "学前班"}, {"SFXXB", "小学班"}, {"SFCZB", "初中班"},
                                            {"SFZCB", "职初班"}, {"SFGZB", "高中班"}, {"SFZGB", "职高班"}, {"SFLYB", "聋哑班"},
                                            {"SFRZB", "弱智儿童班"}, {"SFMRB", "盲生班"}};

// A school of type t ticks only the kinds its type offers; a kind ticked before stays, as a box
// its type disables keeps its value. `ticked` answers whether a kind (its flag field) is ticked
// now and was not before. The refusal names the first such kind the type does not offer; "" when none.
template <typename Ticked>
QString ClassKindNotOfferedFault(const QString& t, Ticked ticked)
{
    const QStringList allowed = AllowedClassTypes(t);
    for (const ClassKind& k : kClassKinds)
        if (ticked(k.Flag) && !allowed.contains(QLatin1String(k.Flag)))
            return QStringLiteral("该学校类型不能附设%1!").arg(QString::fromUtf8(k.Label));
    return QString();
}

// The kinds of class a school of type t must run: a special or reform school a regular stage,
// another institution any kind, another special school two kinds of special class; any other
// school may be saved with none ticked. `has` answers whether the school runs a kind (its flag field, "SFXXB"). Empty: it passes.
template <typename Has>
QString SchoolTypeFault(const QString& t, Has has)
{
    const bool regular = has("SFXXB") || has("SFCZB") || has("SFZCB") || has("SFZGB") || has("SFGZB");
    if ((t == QLatin1String("71") || t == QLatin1String("72") || t == QLatin1String("73")) && !regular)
        return QStringLiteral("特教学校必须有附设小学班或初中班或高中班!");
    if (t == QLatin1String("81") && !regular)
        return QStringLiteral("工读学校必须有附设小学班、初中班、高中班或职业班!");
    bool any = false;
    for (const char* f : {"SFYEB", "SFXQB", "SFXXB", "SFCZB", "SFGZB", "SFZCB", "SFZGB", "SFMRB", "SFLYB", "SFRZB"})
        any = any || has(f);
    if (t == QLatin1String("99") && !any)
        return QStringLiteral("其他办学机构至少必须附设有一类基础教育类型!");
    if (t == QLatin1String("74") && int(has("SFMRB")) + int(has("SFLYB")) + int(has("SFRZB")) < 2)
        return QStringLiteral("其他特教学校必须有两类以上的特教班!");
    return QString();
}

} // namespace protocol
