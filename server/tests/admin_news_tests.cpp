// The announcements on the server: who publishes in which category, whose rows may change, the
// publisher's length as GBK counts it, and the names an attachment may take.
#include "server/tests/procs_fixture.h"

#include "protocol/Admin.h"
#include "server/core/DemoData.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/admin/Admin.h"

// Its own namespace: the test files of a binary are compiled together.
namespace admin_news_tests {

using namespace server;
using namespace server::test;

namespace {

namespace nw = protocol::open_sys_news;

// Fixture for the SYS_NEWS rules. Item builds a complete row for an insert, and Retitle reads a
// stored row back and sends it as an update with a new title. The tests vary one thing at a time
// around these two, so that a refusal can be traced to a single column or caller.
class AdminNewsTest : public ProcsTest {
protected:
    // The author and school come from the session, so the row agrees with its sender until a test
    // overwrites a column. Each call makes a new GUID_ID, which lets several items be inserted in
    // one test.
    QVariantMap Item(const SessionContext& s, const QString& category, const QString& publisher = QStringLiteral("教育局"))
    {
        return {{"XWDWM", category}, {"TITLE", QStringLiteral("通知")}, {"XXMC", publisher}, {"XWNR", QStringLiteral("内容")},
                {"LRR_ID", s.UserId}, {"XXDM", s.XXDM}, {"GUID_ID", NewGuid()}, {"JSDW", QStringLiteral("111")}};
    }
    // A stored item as its old side, with TITLE changed on the new side.
    TRowOutcome Retitle(const SessionContext& s, const QString& guid)
    {
        // The SELECT lists its columns in the same order as names below, because the values are
        // copied by index. An unknown guid gives no row, and value(0) then yields empty values
        // instead of failing.
        const QList<QVariantList> rows =
            Db().Rows(QStringLiteral("SELECT ID, XWDWM, TITLE, XXMC, LRR_ID, XXDM, GUID_ID FROM SYS_NEWS WHERE GUID_ID = ?"), {guid});
        TDeltaPacket delta;
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = ukModify;
        const QStringList names{"ID", "XWDWM", "TITLE", "XXMC", "LRR_ID", "XXDM", "GUID_ID"};
        for (int i = 0; i < names.size(); ++i) {
            // Indexes 0 and 1, ID and XWDWM, are the integer columns; the others travel as text.
            delta.Fields.append(TFieldDef{names[i], i < 2 ? ftInteger : ftString, 100});
            row.OldValues.append(rows.value(0).value(i));
            // Index 2 is TITLE. It must stay the same index as in ChangedFields, or the packet
            // would declare one column changed and carry the new value in another.
            row.NewValues.append(i == 2 ? QVariant(QStringLiteral("改过的标题")) : rows.value(0).value(i));
        }
        row.ChangedFields = {2};
        delta.Rows = {row};
        return Apply(s, QStringLiteral("SYS_NEWS"), delta);
    }
};

TEST_F(AdminNewsTest, EachSidePublishesInItsOwnCategory)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    // Differs from the accepted school item only in LRR_ID, which names the bureau's user while
    // the school's session sends it.
    QVariantMap forged = Item(school, QStringLiteral("5"), QStringLiteral("实验小学"));
    forged[QStringLiteral("LRR_ID")] = bureau.UserId;
    // The column gets a single space, not an empty string, so these cases also show that blank
    // text counts as missing.
    const auto without = [&](const char* column) {
        QVariantMap item = Item(bureau, QStringLiteral("2"));
        item[QLatin1String(column)] = QStringLiteral(" ");
        return item;
    };
    QVariantMap badFile = Item(bureau, QStringLiteral("2"));
    badFile[QStringLiteral("FILEEXT")] = QStringLiteral("../x");
    // An empty Refusal means the insert must be applied. The publisher's limit is tried on both
    // sides: 示范县教育局 is 6 characters, 12 bytes in GBK, and is refused, while 示范教育局 is 5 characters,
    // exactly 10 bytes, and passes.
    const struct {
        const char* Name;
        SessionContext Caller;
        QVariantMap Row;
        const char* Refusal;
    } cases[] = {
        {"the bureau in the schools' category", bureau, Item(bureau, QStringLiteral("5")), "您不能在该类别下发布公告"},
        {"a school in the bureau's category", school, Item(school, QStringLiteral("2"), QStringLiteral("实验小学")), "您不能在该类别下发布公告"},
        {"a category nobody writes", bureau, Item(bureau, QStringLiteral("1")), "您不能在该类别下发布公告"},
        {"another author named", school, forged, "公告的发布人与当前登录用户不符"},
        {"six Chinese characters of publisher", bureau, Item(bureau, QStringLiteral("2"), QStringLiteral("示范县教育局")),
         "发布单位长度不能超过10个字节"},
        {"an extension with a path", bureau, badFile, "附件的扩展名不正确：../x"},
        {"no title", bureau, without("TITLE"), "公告标题不能为空"},
        {"no publisher", bureau, without("XXMC"), "发布单位不能为空"},
        {"no content", bureau, without("XWNR"), "公告内容不能为空"},
        {"the bureau", bureau, Item(bureau, QStringLiteral("2"), QStringLiteral("示范教育局")), ""},
        {"a school", school, Item(school, QStringLiteral("5"), QStringLiteral("实验小学")), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRowOutcome out = SendRow(c.Caller, QStringLiteral("SYS_NEWS"), ukInsert, c.Row);
        // The message is compared only for a refused row; an accepted one is judged by Applied
        // alone.
        EXPECT_EQ(out.Applied, QString::fromUtf8(c.Refusal).isEmpty());
        if (!out.Applied) {
            EXPECT_EQ(out.Message, QString::fromUtf8(c.Refusal));
        }
    }
    // The page's list: the category of the term.
    const Answer listed = Open(school, QLatin1String(nw::Proc.Name),
                               Std(school, nw::Items, {school.XXDM, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm),
                                                       QStringLiteral("5")}));
    // The expected number is counted with the same category, year and term the page asks for. The
    // lower bound after it keeps two empty results from passing as equal.
    EXPECT_EQ(listed.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM SYS_NEWS WHERE XWDWM = 5 AND XN = ? AND XQ = ?"),
                                    {QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm)}));
    EXPECT_GE(listed.Count(), 3);
}

TEST_F(AdminNewsTest, OnlyTheAuthorOrTheBureauAdministratorChangesAnItem)
{
    const SessionContext author = Session(QLatin1String(demo::kSchool1Admin));
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // MIN picks one item by this author without relying on a fixed guid, and the assertion stops
    // the test if the author has none.
    const QString guid = Text(QStringLiteral("SELECT MIN(GUID_ID) FROM SYS_NEWS WHERE LRR_ID = ?"), {author.UserId});
    ASSERT_FALSE(guid.isEmpty());
    // The refused attempt comes first, while the item is still untouched. Every Retitle reads the
    // row again, so the bureau's update carries the title the author has just changed as its old
    // value.
    const TRowOutcome refused = Retitle(other, guid);
    EXPECT_FALSE(refused.Applied);
    EXPECT_EQ(refused.Message, QStringLiteral("只能修改或删除本人发布的公告"));
    EXPECT_TRUE(Retitle(author, guid).Applied);
    EXPECT_TRUE(Retitle(bureau, guid).Applied) << "the bureau's administrator keeps the board";
}

TEST_F(AdminNewsTest, AttachmentNamesAreTheItemsOwn)
{
    const SessionContext author = Session(QLatin1String(demo::kSchool1Admin));
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    const QString guid = Text(QStringLiteral("SELECT MIN(GUID_ID) FROM SYS_NEWS WHERE LRR_ID = ?"), {author.UserId});
    // The name has to be the item's guid, alone or with a plain extension. A path after the guid,
    // an 11-letter extension, a name that is no guid and a fresh guid without an item are refused
    // even to the author.
    const struct {
        QString Name;
        bool Author, Other;
    } cases[] = {{guid + QStringLiteral(".docx"), true, false},
                 {guid, true, false},
                 {guid + QStringLiteral("/../x"), false, false},
                 {guid + QStringLiteral(".abcdefghijk"), false, false},
                 {QStringLiteral("x.docx"), false, false},
                 {NewGuid() + QStringLiteral(".doc"), false, false}};
    // Both callers are asked about the same name, so the accepted names also show that being an
    // administrator of another school is not enough.
    for (const auto& c : cases) {
        EXPECT_EQ(procs::admin::MayAttachNews(Db(), author, c.Name), c.Author) << c.Name.toStdString();
        EXPECT_EQ(procs::admin::MayAttachNews(Db(), other, c.Name), c.Other) << c.Name.toStdString();
    }
}

} // namespace

} // namespace admin_news_tests
