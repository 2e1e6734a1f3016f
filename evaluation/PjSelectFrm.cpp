/*
 * Describes the evaluation's selector pages as one table: each page has a title and links, and a
 * link carries its texts and usually a step that writes its choice into the TPjData record before
 * the target page opens. Described() builds the table, then goes over it once more to give every
 * page the same record type and title step and to move notes out of the explanations. All() keeps
 * the finished list for the rest of the run, which matters because the split texts are held as
 * plain pointers.
 */
#include "evaluation/PjSelectFrm.h"

#include "evaluation/PjData.h"

#include <QByteArray>

#include <deque>

namespace PjSelectors {

namespace {

// What a link sets in the record beside the title; a null field is left as an earlier click left it.
struct LinkData {
    const char* Title = nullptr; // nullptr: the link's own text
    const char* ItemCode = nullptr;
    const char* TestClass = nullptr;
    const char* ItemKind = nullptr;
    int AllItems = -1; // -1: left alone
};

// Turns a link's settings into a step that runs later, when the link is used. ALink is therefore
// captured by value; its pointers stay good because the table passes string literals only.
teqa::BeforeOpenStep Sets(LinkData ALink)
{
    return teqa::sets<TPjData>([ALink](TPjData& d) {
        // The test is for null, not for empty: an empty literal would overwrite the field with an
        // empty text. Titles are decoded as UTF-8 for their Chinese characters, while the codes
        // below go through Latin-1 and must stay plain ASCII.
        if (ALink.Title)
            d.Title = QString::fromUtf8(ALink.Title);
        if (ALink.ItemCode)
            d.ItemCode = QLatin1String(ALink.ItemCode);
        if (ALink.TestClass)
            d.TestClass = QLatin1String(ALink.TestClass);
        if (ALink.ItemKind)
            d.ItemKind = QLatin1String(ALink.ItemKind);
        // Three states in an int: -1 skips the field, 1 sets true, and 0 sets false, as lblZpQuery
        // does to get the four-domain list instead of the list of all items. A plain bool could
        // not say "leave alone".
        if (ALink.AllItems >= 0)
            d.AllItems = ALink.AllItems == 1;
    });
}

// Every link titles its page with its own text, unless it names another title.
const teqa::BeforeOpenStep kLinkTitle =
    teqa::sets<TPjData>([](TPjData& d, const teqa::SelectorLink& l) { d.Title = QString::fromUtf8(l.Caption); });

// The selectors' texts. A link's explanation may end in its selector's note ("\n注：..."): the
// note stands at the bottom of the page, under the links.
QList<Selector> Described()
{
    // Links that open on the same record must set every field their page depends on, since unset
    // ones keep their value: after lblCS1, lblZP sets ItemKind "2" but leaves TestClass at "1".
    // lblXN has no step of its own and gets just the title from the page's step. A note belongs at
    // the very end of an explanation, because everything after its mark is moved.
    QList<Selector> selectors{
        {"TPjYySelectForm",
         {.Title = "音乐测评",
          .Links = {
              {"lblBX", "音乐鉴赏模块测评", "学生在完成音乐鉴赏必修模块的学习后，学校根据学生的修习情况和总体表现任定一次音乐鉴赏模块的等第。", 1, "", Sets({.ItemCode = "1110"})},
              {"lblXX", "音乐选修模块测评", "学生在完成所有音乐选修模块的学习后，学校根据选修模块的修习情况和总体表现任定一次等第。", 2, "", Sets({.ItemCode = "1120"})},
              {"lblZH", "音乐等第合成", "学生在完成所有音乐模块学习后，学校根据学生的音乐鉴赏必修和选修测评等第，以及音乐获奖情况合成一次学生高中音乐科目等第。\n注：音乐鉴赏模块、音乐选修模块和音乐等第评价每个学生三年之内进行一次。", 3, "", Sets({.ItemCode = "1100"})},
          }}},
        {"TPjMsSelectForm",
         {.Title = "美术测评",
          .Links = {
              {"lblBX", "美术鉴赏模块测评", "学生在完成美术鉴赏必修模块的学习后，学校根据学生的修习情况和总体表现任定一次美术鉴赏模块的等第。", 1, "", Sets({.ItemCode = "1210"})},
              {"lblXX", "美术选修模块测评", "学生在完成所有美术选修模块的学习后，学校根据选修模块的修习情况和总体表现任定一次等第。", 2, "", Sets({.ItemCode = "1220"})},
              {"lblZH", "美术等第合成", "学生在完成所有美术模块学习后，学校根据学生的美术鉴赏必修和选修测评等第，以及美术获奖情况合成一次学生高中美术科目等第。\n注：美术鉴赏模块、美术选修模块和美术等第评价每个学生三年之内进行一次。", 3, "", Sets({.ItemCode = "1200"})},
          }}},
        {"TPjSmysZhSelectForm",
         {.Title = "审美与艺术总等第合成",
          .Links = {
              {"lblZH", "审美与艺术总等第合成", "学校在完成学生的音乐和美术科目评价后，根据结果最后合成学生的高中审美与艺术领域的评价。\n审美和艺术总等第评价每个学生三年之内进行一次。", 1, "", Sets({.ItemCode = "1000"})},
          }}},
        {"TPjKwhdSelectForm",
         {.Title = "课外体育活动评价",
          .Links = {
              {"lblKW", "课外体育活动评价", "对学生当前学年的课外体育活动进行评价，该项目每学年评价一次。", 1, "", Sets({.ItemKind = "1"})},
          }}},
        {"TPjTncsSelectForm",
         {.Title = "体能测试",
          .Links = {
              {"lblCS1", "必测项目登记(第一类)", "登记学生当前学年的体育第一类必测项目，每学年测试一次。", 1, "", Sets({.Title = "必测项目登记", .TestClass = "1"})},
              {"lblCS2", "规定选测项目登记(第二类)", "登记学生当前学年的体育第二类选测项目，每学年测试一次。", 1, "", Sets({.Title = "规定选测项目登记", .TestClass = "2"})},
              {"lblCS3", "个人选项选测项目登记(第三类)", "登记学生当前学年的体育第三类个人选测项目，每学年测试一次。", 1, "", Sets({.Title = "个人选项选测项目登记", .TestClass = "3"})},
              {"lblZP", "体能测试总评", "计算评定学生每学年的体能测试总评成绩，每学年总评一次。", 2, "", Sets({.Title = "体能测试总评", .ItemKind = "2"})},
          }}},
        {"TPjYdjkXnSelectForm",
         {.Title = "运动健康学年评价",
          .Links = {
              {"lblXN", "运动与健康学年评价", "运动与健康每学年末进行一次等第评价，根据学生的体能测试、体质健康标准测试、课外活动情况、模块修习情况、获奖情况进行。", 1},
          }}},
        {"TPjYdjkZhSelectForm",
         {.Title = "总等第合成",
          .Links = {
              {"lblZH", "运动与健康总等第", "运动与健康领域等第合成在高三进行，对学生三年的等第进行合成。", 1, "", Sets({.ItemCode = "2000"})},
          }}},
        {"TPjLjwlSelectForm",
         {.Title = "物理实验技能测评",
          .Links = {
              {"lblGC", "物理实验过程测评", "学生在完成物理科目模块学习后，教师对学生物理实验过程表现进行一次测评。", 1, "", Sets({.ItemCode = "3110"})},
              {"lblJN", "物理实验技能考查", "学生在完成物理科目模块学习后，教师对学生的物理实验技能进行一次考查。", 1, "", Sets({.ItemCode = "3120"})},
              {"lblZP", "物理实验总评", "学生在完成所有物理科目模块学习后，根据学生物理实验过程测评成绩和物理实验技能考查成绩，合成物理实验总评等第成绩。\n注：物理实验过程测评、物理实验技能考查和物理实验总评每个学生三年之内进行一次。", 2, "", Sets({.ItemCode = "3100"})},
          }}},
        {"TPjLjhxSelectForm",
         {.Title = "化学实验技能测评",
          .Links = {
              {"lblHX", "化学实验技能测评", "学生在完成所有化学科目模块学习后，最后任定一次化学实验技能等第。\n注：化学实验技测评每个学生三年之内进行一次。", 1, "", Sets({.ItemCode = "3200"})},
          }}},
        {"TPjLjswSelectForm",
         {.Title = "生物实验技能测评",
          .Links = {
              {"lblSW", "生物实验技能测评", "学生在完成所有生物科目模块学习后，最后任定一次生物实验技能等第。\n注：生物实验技测评每个学生三年之内进行一次。", 1, "", Sets({.ItemCode = "3300"})},
          }}},
        {"TPjLjxxSelectForm",
         {.Title = "信息技术技能测评",
          .Links = {
              {"lblXX", "信息技术测评", "学生在完成所有信息技术科目修习后，根据所获得的学分、会考成绩、获奖情况等记录，最后任定一次等第。\n注：信息技术技能测评每个学生三年之内进行一次。", 1, "", Sets({.ItemCode = "3400"})},
          }}},
        {"TPjLjtySelectForm",
         {.Title = "通用技术技能测评",
          .Links = {
              {"lblCP", "项目测评", "登记学生通用技术技能测评成绩。", 1, "", Sets({.ItemCode = "3510"})},
              {"lblRD", "通用技术等第认定", "通用技术等第认定在学生完成所有通用技术科目修习后，根据所获得的学分和项目测评成绩认定一次。\n注：通用技术项目测评、通用技术等第认定每个学生三年之内进行一次。", 2, "", Sets({.ItemCode = "3500"})},
          }}},
        {"TPjLdjnZhSelectForm",
         {.Title = "总等第合成",
          .Links = {
              {"lblZH", "劳动与技能总等第合成", "", 1, "", Sets({.ItemCode = "3000"})},
          }}},
        {"TPjTjYjxxxSelectForm",
         {.Title = "研究性学习测评",
          .Links = {
              {"lblYJ", "研究性学习测评", "学生在完成所有研究性学习科目修习后，根据每学期登记的研究性学习记录和获奖情况，学校测评一次。\n注：研究性学习每学期登记并在学年末学分认定时同时进行学年总评，最终等第测评每个学生三年之内进行一次。", 1, "", Sets({.ItemCode = "4100"})},
          }}},
        {"TPjTjShsjSelectForm",
         {.Title = "社会实践测评",
          .Links = {
              {"lblSJ", "社会实践测评", "学生在完成所有社会实践科目修习后，根据每学期登记的社会实践记录和获奖情况，学校进行一次测评。\n注：社会实践每学期登记并在学年末学分认定时同时进行学年总评，最终等第测评每个学生三年之内进行一次。", 1, "", Sets({.ItemCode = "4200"})},
          }}},
        {"TPjTjSqfwSelectForm",
         {.Title = "社区服务测评",
          .Links = {
              {"lblFW", "社区服务测评", "学生在完成所有社区服务科目修习后，根据每学期登记的社区服务记录和获奖情况，学校测评一次。\n注：社区服务每学期登记并在学年末学分认定时同时进行学年总评，最终等第测评每个学生三年之内进行一次。", 1, "", Sets({.ItemCode = "4300"})},
          }}},
        {"TPjTjsjZhSelectForm",
         {.Title = "探究与实践总等第合成",
          .Links = {
              {"lblZH", "探究与实践等第合成", "探究与实践领域等第根据学生研究性学习、社会实践、社区服务三个科目的测评结果合成。学校一般在完成其他3个科目的测评后，三年进行一次，一般在高二或高三完成。", 1, "", Sets({.ItemCode = "4000"})},
          }}},
        {"TPjQuerySelectForm",
         {.Title = "评价查询与统计",
          .Links = {
              {"lblAllQuery", "全部项目查询", "", 1, "高中综合素质评价结果查询", Sets({.AllItems = 1})},
              {"lblZpQuery", "四项总评结果查询", "", 1, "高中综合素质评价结果查询", Sets({.AllItems = 0})},
              {"lblAllTj", "按项目统计", "", 2, "高中综合素质评价结果统计", Sets({.AllItems = 1})},
              {"lblZpTj", "四项总评结果统计", "", 2, "高中综合素质评价结果统计", Sets({.AllItems = 0})},
          }}},
    };
    // The split texts live as long as the selectors, which are made once.
    static std::deque<QByteArray> texts;
    // The mark includes the line break and the full-width colon, so an ordinary second line stays
    // in the explanation, as in TPjSmysZhSelectForm, whose second line does not start with 注：.
    const QByteArray mark = QByteArray("\n注：");
    for (Selector& s : selectors) {
        // The record created here must be a TPjData, the type that kLinkTitle and the steps from
        // Sets() write to.
        s.Desc.Datum = teqa::newDatum<TPjData>;
        // Writes the link's caption as the title. A link with its own Title, such as lblCS1 with
        // "必测项目登记", keeps it only if its step runs after this one.
        s.Desc.BeforeOpen = kLinkTitle;
        s.Desc.ShadowTitle = true;
        // The links are taken by reference because their explanation pointer is replaced in place.
        for (teqa::SelectorLink& l : s.Desc.Links) {
            // A local copy that ends with each pass, so no pointer into it may be kept in the
            // link.
            const QByteArray explanation(l.Explanation);
            const qsizetype at = explanation.indexOf(mark);
            if (at < 0)
                continue;
            // The shortened text is stored in the static deque and the link points into it. A
            // deque does not move its elements when it grows at the end, and nothing here changes
            // or removes one, so pointers handed out earlier stay valid.
            l.Explanation = texts.emplace_back(explanation.left(at)).constData();
            // at + 1 skips the line break alone, so "…等第。\n注：音乐…" leaves "…等第。" under the link and
            // a note starting with "注：". A page has one Note: a second link with a mark would
            // replace the first one's, and in the table no page has more than one.
            s.Desc.Note = texts.emplace_back(explanation.mid(at + 1)).constData();
        }
    }
    return selectors;
}

} // namespace

// Builds the list on the first call and returns the same object afterwards, so references to it
// stay valid until the program ends. The build copies kLinkTitle, a namespace-scope object, so the
// first call must come after static initialisation, not from another static object's constructor.
const QList<Selector>& All()
{
    static const QList<Selector> selectors = Described();
    return selectors;
}

} // namespace PjSelectors
