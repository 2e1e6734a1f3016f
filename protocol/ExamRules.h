#pragma once
// The rules of a school's exam registration that the pages check before sending and the server
// checks again on every write: which subjects a school may choose for its grades in a term, and
// that the papers and answer cards it orders cover its candidates (the make-up orders alike).
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace protocol::hkrules {

// A candidate's registration state of a subject: 0 (or nothing) not registered, 3 registered for
// this exam; any other the server set for a subject he has sat, which stays as it is.
inline bool StateOpen(int state) { return state == 0 || state == 3; }
inline constexpr const char* kSatBefore = "%1同学的%2科目已参加过会考,不能再次报名！"; // name, subject
inline QString SatBefore(const QString& name, const QString& subject) { return QString::fromUtf8(kSatBefore).arg(name, subject); }

// A grade (31, 32, 33) and a subject code chosen for it.
struct Choice {
    QString Njm;
    QString Xkm;
    bool operator==(const Choice&) const = default;
};

// The subjects a term offers: term "上" 高二 英语, 物理, 化学 and 高三 语文, 数学, 自选综合; any
// other term 高一 历史, 地理, 信息技术, 通用技术 and 高二 思想政治, 生物, 信息技术, 通用技术, 历史, 地理.
inline bool TermOffers(const QString& term, const Choice& c)
{
    struct Offer {
        const char* Njm;
        QStringList Subjects;
    };
    const bool first = term == QStringLiteral("上");
    const QList<Offer> offers =
        first ? QList<Offer>{{"32", {QStringLiteral("041"), QStringLiteral("073"), QStringLiteral("074")}},
                             {"33", {QStringLiteral("020"), QStringLiteral("030"), QStringLiteral("999")}}}
              : QList<Offer>{{"31", {QStringLiteral("050"), QStringLiteral("060"), QStringLiteral("101"), QStringLiteral("103")}},
                             {"32",
                              {QStringLiteral("014"), QStringLiteral("075"), QStringLiteral("101"), QStringLiteral("103"),
                               QStringLiteral("050"), QStringLiteral("060")}}};
    for (const Offer& o : offers)
        if (c.Njm == QLatin1String(o.Njm) && o.Subjects.contains(c.Xkm))
            return true;
    return false;
}

inline QString SubjectName(const QString& xkm)
{
    static const QList<std::pair<const char*, const char*>> names{
        {"014", "思想政治"}, {"020", "语文"}, {"030", "数学"}, {"041", "英语"}, {"050", "历史"},     {"060", "地理"},
        {"073", "物理"},     {"074", "化学"}, {"075", "生物"}, {"101", "信息技术"}, {"103", "通用技术"}, {"999", "自选综合"}};
    for (const auto& [code, name] : names)
        if (xkm == QLatin1String(code))
            return QString::fromUtf8(name);
    return xkm;
}

inline QString GradeName(const QString& njm)
{
    return njm == QLatin1String("31") ? QStringLiteral("高一") : njm == QLatin1String("32") ? QStringLiteral("高二")
                                      : njm == QLatin1String("33") ? QStringLiteral("高三") : njm;
}

// A refused choice: the message and the choice it names (the page's box to focus).
struct ChoiceRefusal {
    QString Message;
    Choice At;
};

// The subjects 高一 and 高二's second group share; a school sits each of them once.
inline const QStringList& SharedSubjects()
{
    static const QStringList shared{QStringLiteral("050"), QStringLiteral("060"), QStringLiteral("101"), QStringLiteral("103")};
    return shared;
}

// The school's choices of a term as they will stand ("chosen"), of which "added" are new, and the
// subjects its current 高二 chose when it was 高一 ("earlier"). A choice already held is not
// refused for the term or for the earlier year again, so that a save which keeps it goes through.
inline std::optional<ChoiceRefusal> CheckChoices(const QString& term, const QList<Choice>& chosen, const QList<Choice>& added,
                                                 const QStringList& earlier)
{
    for (const Choice& c : added)
        if (!TermOffers(term, c))
            return ChoiceRefusal{QStringLiteral("本学期不能选报%1的%2！").arg(GradeName(c.Njm), SubjectName(c.Xkm)), c};
    const auto has = [&](const char* njm, const QString& xkm) { return chosen.contains(Choice{QLatin1String(njm), xkm}); };
    for (const char* njm : {"31", "32"})
        if (has(njm, QStringLiteral("101")) && has(njm, QStringLiteral("103")))
            return ChoiceRefusal{QStringLiteral("信息技术与通用技术只能选报一门！"), {QLatin1String(njm), QStringLiteral("101")}};
    for (const QString& xkm : SharedSubjects())
        if (has("31", xkm) && has("32", xkm))
            return ChoiceRefusal{QStringLiteral("高一高二同时报了%1！\r\n请去掉高二%1前面的勾，在\"第四步:核对报名信息\"中，以\"特殊学生报名\"的形式进行报名 ")
                                     .arg(SubjectName(xkm)),
                                 {QStringLiteral("31"), xkm}};
    for (const Choice& c : added)
        if (c.Njm == QLatin1String("32") && SharedSubjects().contains(c.Xkm) && earlier.contains(c.Xkm))
            return ChoiceRefusal{QStringLiteral("本届高二在高一时已报考%1，不能再次选报！").arg(SubjectName(c.Xkm)), c};
    return std::nullopt;
}

// Whether a candidate of the grade njm may be registered for xkm this term: the school chose the
// subject for his grade, or for a lower one (a special candidate who still lacks it), where the
// term offers it. A subject of a higher grade is never his.
inline bool MayRegister(const QString& term, const QString& njm, const QString& xkm, const QList<Choice>& chosen)
{
    for (const Choice& c : chosen)
        if (c.Xkm == xkm && !njm.isEmpty() && c.Njm <= njm && TermOffers(term, c))
            return true;
    return false;
}

// Papers are ordered in packs of 30, 15 and 5, answer cards in packs of 30 and 15. A total too
// large for its field stands at the field's largest value, never wrapped round to a negative.
inline int PackTotal(qint64 total) { return int(std::clamp<qint64>(total, 0, std::numeric_limits<int>::max())); }
inline int Papers(int large, int small, int spare) { return PackTotal(30LL * large + 15LL * small + 5LL * spare); }
inline int Cards(int large, int small) { return PackTotal(30LL * large + 15LL * small); }

// The pack counts of an order row, in the order of kOrderPacks.
struct OrderPack {
    const char* Field;
    const char* Caption;
    int Size;
};
inline constexpr OrderPack kOrderPacks[] = {
    {"SJ_DD", "试卷大袋", 30}, {"SJ_XD", "试卷小袋", 15}, {"SJ_BY", "试卷备用袋", 5}, {"DTK_DD", "答题卡大袋", 30}, {"DTK_XD", "答题卡小袋", 15}};

// What a subject's order holds: listening tapes for 英语 only, dongles and discs for 信息技术
// only, paper and card packs for every subject but 信息技术.
inline bool OrdersQuantity(const QString& xkm, const QString& field)
{
    if (field == QLatin1String("TL"))
        return xkm == QLatin1String("041");
    if (field == QLatin1String("BMG") || field == QLatin1String("GP"))
        return xkm == QLatin1String("101");
    return xkm != QLatin1String("101");
}

// Every quantity an order row may hold, with its caption.
inline constexpr OrderPack kOrderQuantities[] = {{"SJ_DD", "试卷大袋", 30}, {"SJ_XD", "试卷小袋", 15}, {"SJ_BY", "试卷备用袋", 5}, {"DTK_DD", "答题卡大袋", 30}, {"DTK_XD", "答题卡小袋", 15}, {"TL", "英语听力磁带", 0}, {"BMG", "信息技术保密狗", 0}, {"GP", "信息技术光盘", 0}};

// The refusal of a quantity (empty: nothing ordered) in a subject's order row: a negative one, or
// one of what the subject does not order.
inline std::optional<QString> OrderQuantityRefusal(const QString& xkm, const QString& field, const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return std::nullopt;
    bool number = false;
    const qint64 n = v.toLongLong(&number);
    QString caption = field;
    for (const OrderPack& q : kOrderQuantities)
        if (field == QLatin1String(q.Field))
            caption = QString::fromUtf8(q.Caption);
    if (!number)
        return QStringLiteral("%1的数量必须为整数").arg(caption);
    if (n < 0)
        return QStringLiteral("%1的数量不能为负数").arg(caption);
    if (n > 0 && !OrdersQuantity(xkm, field))
        return QStringLiteral("%1不能预定%2").arg(SubjectName(xkm), caption);
    return std::nullopt;
}

// The first shortfall of an order row against its candidates: papers, then answer cards (where
// the row orders cards); 信息技术 orders no papers. As many as the candidates pass.
inline std::optional<QString> OrderShortfall(const QString& xkm, int papers, std::optional<int> cards, int candidates)
{
    if (xkm == QLatin1String("101"))
        return std::nullopt;
    const QString text = QStringLiteral("预定的%1数必须大于考生人数！");
    if (papers < candidates)
        return text.arg(QStringLiteral("试卷"));
    if (cards.value_or(candidates) < candidates)
        return text.arg(QStringLiteral("答题卡"));
    return std::nullopt;
}

} // namespace protocol::hkrules
