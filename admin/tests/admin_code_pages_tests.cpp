// The code-table editors driven against the demo county's server in-process: the townships and
// communities along the index tree, the scoring grades' points, the admission methods' stages
// and pinyin, and the generic editor's question when it moves to another table.
#include "admin/tests/admin_fixture.h"

#include "admin/MbByqxMFrm.h"
#include "admin/MbCommMFrm.h"
#include "admin/MbJfMFrm.h"
#include "admin/MbRxfsMFrm.h"
#include "admin/MbXzMFrm.h"
#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageDesc.h"

#include "platform/dataset/ClientDataSet.h"

#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_code_pages_tests {

using namespace managetest;

namespace {

// Drives the code-table editors reached from one hub and reads the outcome back from the server's
// database. On the pages with an index tree the county node lists the upper table in cdsTop and a
// node below it lists that entry's codes in cdsSub; CountyNode and TopNode build these. Flat
// tables use cdsMb, and the generic editor lists its tables in cdsTables and their rows in
// cdsRows. Posting a row runs the page's checks, which throw AppError, but keeps the row in the
// client; saving sends it, so SQL finds a new code only after the save shortcut.
TNaviNode CountyNode()
{
    TNaviNode n;
    n.Level = 0;
    n.Level0Code = QString::fromLatin1(server::demo::kCounty);
    return n;
}

// The code is copied into the node, so callers may pass the characters of a temporary byte array.
// Codes are read as Latin-1, names as UTF-8.
TNaviNode TopNode(const char* code, const char* name)
{
    TNaviNode n = CountyNode();
    n.Level = 1;
    n.Level1Code = QLatin1String(code);
    n.Level1Name = QString::fromUtf8(name);
    return n;
}

class CodePages : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        SignIn(server::demo::kBureauAdmin);
        // The position in this list is the page number Enter is given: 1 townships, 2 admission
        // methods, 3 scoring grades, 4 destinations, 5 the generic editor.
        OpenFunction({QStringLiteral("TMbSelectForm"), QStringLiteral("TMbXzManForm"), QStringLiteral("TMbRxfsManForm"),
                      QStringLiteral("TMbJfManForm"), QStringLiteral("TMbByqxManForm"), QStringLiteral("TMbCommManForm")},
                     QStringLiteral("码表维护"), 845);
    }
    // Works only from the hub, whose link it clicks; a test that enters a second page must first
    // switch back to page 0.
    template <class T>
    T* Enter(const char* link, int page)
    {
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        return Page<T>(page);
    }
    int Count(const QString& sql, const QVariantList& binds = {})
    {
        return gateway->Db().Scalar(sql, binds).toInt();
    }
    // A row appended with its code and text and posted through the page's checks; the failure's
    // text, empty when it posted.
    QString Post(TClientDataSet& ds, const char* codeField, const QString& code, const char* textField, const QString& text)
    {
        ds.Append();
        ds.FieldByName(QLatin1String(codeField))->SetAsString(code);
        ds.FieldByName(QLatin1String(textField))->SetAsString(text);
        try {
            ds.Post();
        } catch (const AppError& e) {
            // The refused row is dropped so that the next Append starts afresh; a row that posted
            // stays current for the caller to inspect.
            ds.Cancel();
            return e.message();
        }
        return QString();
    }
};

TEST_F(CodePages, TownshipsAndCommunitiesAreCheckedSavedAndDeletedAlongTheTree)
{
    auto* page = Enter<TMbXzManForm>("lblXZ", 1);
    ASSERT_TRUE(page);
    ChooseNode(CountyNode());
    ASSERT_TRUE(teqa::hasRows(page->cdsTop));
    EXPECT_FALSE(page->SubShown());

    // 989 has to stay last: it is the one that posts, and the lines after the loop read and save
    // the current row. The two reserved codes have the right length, so their refusal is not about
    // length.
    const struct {
        const char* Code;
        const char* Refusal; // empty: posted
    } towns[] = {{"990", "990是系统保留乡镇码，不能使用"}, {"995", "995是系统保留乡镇码，不能使用"},
                 {"12", "乡镇码的长度必须为3位"},         {"989", ""}};
    for (const auto& t : towns)
        EXPECT_EQ(Post(page->cdsTop, "XZM", QLatin1String(t.Code), "XZSM", QStringLiteral("新建乡镇")), QString::fromUtf8(t.Refusal)) << t.Code;
    // 新建乡镇 has the initials X, J, X and Z; the last is cut off.
    EXPECT_EQ(FieldText(page->cdsTop, "PY"), QStringLiteral("XJX")) << "three characters' initials";
    ShortCut(Qt::Key_S);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_XZ WHERE XZM = '989' AND CANM = '1'")), 1);
    // A second name of the same text is refused before anything is sent.
    EXPECT_EQ(Post(page->cdsTop, "XZM", QStringLiteral("988"), "XZSM", QStringLiteral("新建乡镇")), QString());
    // 988 itself is free, so Post accepts it and only the save compares the names. SaveData is
    // called directly to let the exception reach the check; the shortcut would report it in
    // failures.
    EXPECT_THROW(page->SaveData(), AppError);
    page->CancelData();

    // A township without communities takes its first one in the panel, which is read-only again
    // once the row is cancelled.
    ChooseNode(TopNode("989", "新建乡镇"));
    auto* communityName = page->findChild<TCcDBEdit*>(QStringLiteral("cdbeHKSZDSM"));
    ASSERT_TRUE(communityName);
    EXPECT_TRUE(communityName->ReadOnly());
    page->actInsert->trigger();
    EXPECT_FALSE(communityName->ReadOnly());
    EXPECT_EQ(FieldText(page->cdsSub, "HKSZDM"), QStringLiteral("989001"));
    page->actCancel->trigger();
    EXPECT_TRUE(communityName->ReadOnly());

    // The township's communities: the next number proposed, the township's prefix required.
    ChooseNode(TopNode("001", "城关镇"));
    ASSERT_TRUE(page->SubShown());
    EXPECT_EQ(page->edtTopName->text(), QStringLiteral("城关镇"));
    // Counted before anything is added: it gives the next number and, at the end, shows that the
    // list is back to where it was.
    const int listed = page->cdsSub.RecordCount();
    page->actInsertExecute();
    // With 7 communities listed the proposal is 001008. This takes for granted that the listed
    // numbers run from 001 without a gap.
    EXPECT_EQ(FieldText(page->cdsSub, "HKSZDM"), QStringLiteral("001%1").arg(listed + 1, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(FieldText(page->cdsSub, "XZM"), QStringLiteral("001"));
    page->cdsSub.Cancel();
    // Six digits, so the length is right and only the prefix 124 is wrong; the next code has the
    // prefix 001 but five digits.
    EXPECT_EQ(Post(page->cdsSub, "HKSZDM", QStringLiteral("124456"), "HKSZDSM", QStringLiteral("新村")),
              QStringLiteral("村居码的前三位必须和乡镇码一致"));
    EXPECT_EQ(Post(page->cdsSub, "HKSZDM", QStringLiteral("00199"), "HKSZDSM", QStringLiteral("新村")),
              QStringLiteral("村居代码的长度必须为6位"));
    EXPECT_EQ(Post(page->cdsSub, "HKSZDM", QStringLiteral("001099"), "HKSZDSM", QStringLiteral("新村")), QString());
    ShortCut(Qt::Key_S);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_HKSZD WHERE HKSZDM = '001099' AND XZM = '001'")), 1);

    // A township with communities stays; a community nobody names goes at once.
    ChooseNode(CountyNode());
    ASSERT_TRUE(page->cdsTop.Locate(QStringLiteral("XZM"), QStringLiteral("001")));
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    EXPECT_TRUE(failures.value(failures.size() - 1).endsWith(QStringLiteral("该代码已被使用，不能删除")));
    ChooseNode(TopNode("001", "城关镇"));
    ASSERT_TRUE(page->cdsSub.Locate(QStringLiteral("HKSZDM"), QStringLiteral("001099")));
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    // No save shortcut comes before this count: the deletion has already reached the table.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_HKSZD WHERE HKSZDM = '001099'")), 0);
    EXPECT_EQ(page->cdsSub.RecordCount(), listed);
}

TEST_F(CodePages, AScoringGradeOfMoreThan999Point9IsRefused)
{
    auto* page = Enter<TMbJfManForm>("lblJF", 3);
    ASSERT_TRUE(page);
    const QString type = gateway->Db().Scalar(QStringLiteral("SELECT MIN(JFLXM) FROM MB_JFDJ")).toString();
    ChooseNode(TopNode(type.toLatin1().constData(), "类型"));
    ASSERT_TRUE(page->SubShown());
    const struct {
        const char* Points;
        bool Posted;
    } cases[] = {{"1000", false}, {"999.9", true}};
    int code = 90;
    for (const auto& c : cases) {
        page->cdsSub.Append();
        // code++ runs before the name is built, so the row with 90 is called 等级91; code and name
        // still differ from row to row.
        page->cdsSub.FieldByName(QStringLiteral("JFDJM"))->SetAsString(QString::number(code++));
        page->cdsSub.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(QStringLiteral("等级%1").arg(code));
        page->cdsSub.FieldByName(QStringLiteral("FS2"))->SetAsString(QLatin1String(c.Points));
        bool posted = true;
        try {
            page->cdsSub.Post();
        } catch (const AppError& e) {
            posted = false;
            EXPECT_EQ(e.message(), QStringLiteral("分数不能大于‘999.9’分，请重新输入！"));
            page->cdsSub.Cancel();
        }
        EXPECT_EQ(posted, c.Posted) << c.Points;
        if (posted) {
            EXPECT_EQ(FieldText(page->cdsSub, "JFLXM"), type);
        }
    }
}

// A scoring grade's code is two characters within its type (the server refuses a third), and two
// types may each have the same code.
TEST_F(CodePages, ScoringGradeCodesAreTwoCharactersOwnedByTheirType)
{
    auto* page = Enter<TMbJfManForm>("lblJF", 3);
    ASSERT_TRUE(page);
    const QList<QVariantList> types = gateway->Db().Rows(QStringLiteral("SELECT JFLXM FROM MB_JFLX ORDER BY JFLXM LIMIT 2"));
    ASSERT_EQ(types.size(), 2);
    for (const QVariantList& t : types) {
        const QString type = t[0].toString();
        ChooseNode(TopNode(type.toLatin1().constData(), "类型"));
        ASSERT_TRUE(page->SubShown());
        EXPECT_EQ(Post(page->cdsSub, "JFDJM", QStringLiteral("9"), "JFDJSM", QStringLiteral("新等级")), QStringLiteral("计分等级码的长度必须为2位"));
        EXPECT_EQ(Post(page->cdsSub, "JFDJM", QStringLiteral("97"), "JFDJSM", QStringLiteral("新等级")), QString());
        failures.clear();
        // Saved inside the loop, so that the second type's 97 meets the first one already in the
        // table.
        ShortCut(Qt::Key_S);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(DISTINCT JFLXM) FROM MB_JFDJ WHERE JFDJM = '97'")), 2);
}

// Every code of these tables is digits: a letter typed into a code field does not go in.
TEST_F(CodePages, ACodeFieldTakesDigitsOnly)
{
    const QString town = gateway->Db().Scalar(QStringLiteral("SELECT MIN(XZM) FROM MB_XZ")).toString();
    const QString type = gateway->Db().Scalar(QStringLiteral("SELECT MIN(JFLXM) FROM mb_jflx")).toString();
    // Level 0 leads to the upper table's code field and level 1 to the lower one's, which is why
    // the tree pages appear twice.
    const struct {
        const char* Link;
        int Page;
        int Level; // of the index node chosen first; -1: the page has no index
        QString Top;
        const char* Edit;
    } fields[] = {{"lblRXFS", 2, -1, {}, "cdbeCode"},  {"lblBYQX", 4, -1, {}, "cdbeCode"},
                  {"lblXZ", 1, 0, {}, "cdbeXZM"},      {"lblXZ", 1, 1, town, "cdbeHKSZDM"},
                  {"lblJF", 3, 0, {}, "cdbeJFLXM"},     {"lblJF", 3, 1, type, "cdbeJFDJM"}};
    for (const auto& f : fields) {
        auto* page = Enter<TManBaseNormalForm>(f.Link, f.Page);
        if (f.Level == 0)
            ChooseNode(CountyNode());
        else if (f.Level == 1)
            ChooseNode(TopNode(f.Top.toLatin1().constData(), "上级"));
        page->actInsert->trigger();
        TCcDBEdit* edit = page->Edit(f.Edit);
        ASSERT_TRUE(edit) << f.Edit;
        // An insert may have proposed a code, as the communities do, so the field is emptied
        // before typing.
        edit->clear();
        // Typed as key events, because setText is not held back by a line edit's validator.
        QTest::keyClicks(edit, QStringLiteral("A1"));
        EXPECT_EQ(edit->text(), QStringLiteral("1")) << f.Edit;
        ASSERT_TRUE(failures.isEmpty()) << f.Edit << failures.join(u'\n').toStdString();
        // The half-made row is dropped before the page is left, and page 0 is the hub that the
        // next Enter needs.
        page->CancelData();
        page->TargetPage = 0;
        page->SwitchPage();
    }
}

TEST_F(CodePages, AdmissionMethodsKeepTheirStagesAndTwelveBytesOfPinyin)
{
    auto* page = Enter<TMbRxfsManForm>("lblRXFS", 2);
    ASSERT_TRUE(page);
    ASSERT_TRUE(teqa::hasRows(page->cdsMb));
    // A system code stays.
    ASSERT_TRUE(page->cdsMb.Locate(QStringLiteral("CANM"), QStringLiteral("0")));
    page->actDelete->trigger();
    EXPECT_EQ(failures.value(failures.size() - 1), QStringLiteral("该记录是系统代码，不能删除！"));

    page->actInsert->trigger();
    EXPECT_EQ(FieldText(page->cdsMb, "XXSY") + FieldText(page->cdsMb, "CZSY") + FieldText(page->cdsMb, "GZSY"), QStringLiteral("111"));
    page->cdsMb.FieldByName(QStringLiteral("RXFSM"))->SetAsString(QStringLiteral("9"));
    page->cdsMb.FieldByName(QStringLiteral("RXFSSM"))->SetAsString(QStringLiteral("随迁子女"));
    page->cdsMb.FieldByName(QStringLiteral("CZSY"))->SetAsString(QStringLiteral("0"));
    EXPECT_THROW(page->cdsMb.Post(), AppError) << "入学方式的长度必须为2位";
    // The failed Post leaves the row in edit state, so correcting the code is enough and no new
    // Append is needed.
    page->cdsMb.FieldByName(QStringLiteral("RXFSM"))->SetAsString(QStringLiteral("09"));
    page->cdsMb.Post();
    EXPECT_EQ(FieldText(page->cdsMb, "PY"), QStringLiteral("SQZN")) << "four characters' initials";
    ShortCut(Qt::Key_S);
    // The three flags are stored as one text in the order XXSY, CZSY, GZSY: 1, 0, 1 gives 101.
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT XD FROM MB_RXFS WHERE RXFSM = '09'")).toString(), QStringLiteral("101"));

    // A code another row holds is the code field's own refusal, the cursor on it, not a failure of
    // the database.
    page->actInsert->trigger();
    page->cdsMb.FieldByName(QStringLiteral("RXFSM"))->SetAsString(QStringLiteral("09"));
    page->cdsMb.FieldByName(QStringLiteral("RXFSSM"))->SetAsString(QStringLiteral("另一方式"));
    // Post lets the second 09 through; that the code is taken comes out at the save.
    page->cdsMb.Post();
    messages.clear();
    const int shown = modals;
    ShortCut(Qt::Key_S);
    // Lets events queued by the save run, so that the message and the focus are checked after
    // them.
    QCoreApplication::processEvents();
    EXPECT_EQ(modals, shown) << "no failure dialog";
    EXPECT_TRUE(messages.contains(QStringLiteral("入学方式码09已存在"))) << messages.join(u'|').toStdString();
    EXPECT_EQ(page->window()->focusWidget(), page->Edit("cdbeCode"));
    EXPECT_EQ(FieldText(page->cdsMb, "RXFSSM"), QStringLiteral("另一方式")) << "the refused row stays to be mended";
    page->actCancel->trigger();

    // The destinations make their key of three characters.
    page->TargetPage = 0;
    page->SwitchPage();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblBYQX"), Qt::LeftButton);
    auto* byqx = Page<TMbByqxManForm>(4);
    ASSERT_TRUE(teqa::hasRows(byqx->cdsMb));
    byqx->actInsert->trigger();
    byqx->cdsMb.FieldByName(QStringLiteral("BYQXM"))->SetAsString(QStringLiteral("99"));
    byqx->cdsMb.FieldByName(QStringLiteral("BYQXSM"))->SetAsString(QStringLiteral("随迁子女"));
    byqx->cdsMb.Post();
    // The same four characters gave SQZN among the admission methods.
    EXPECT_EQ(FieldText(byqx->cdsMb, "PY"), QStringLiteral("SQZ"));
}

TEST_F(CodePages, TheGenericEditorAsksOnceBeforeAnotherTableAndNoDiscards)
{
    auto* page = Enter<TMbCommManForm>("lblComm", 5);
    ASSERT_TRUE(page);
    ASSERT_GE(page->cdsTables.RecordCount(), 2);
    ASSERT_TRUE(page->cdsRows.Active());
    const QString firstTable = FieldText(page->cdsTables, "NAME");
    // The first column's size is the length of a full code. A single 9 is refused below, so the
    // first table's codes must be longer than one character.
    const int width = page->cdsRows.Fields(0)->Size();

    page->cdsRows.Append();
    page->cdsRows.Fields(0)->SetAsString(QStringLiteral("9"));
    page->cdsRows.Fields(1)->SetAsString(QStringLiteral("新的等级"));
    EXPECT_THROW(page->cdsRows.Post(), AppError);
    page->cdsRows.Fields(0)->SetAsString(QStringLiteral("9").repeated(width));
    page->cdsRows.Post();
    EXPECT_EQ(page->cdsRows.Fields(2)->AsString(), QStringLiteral("XDD"));

    const int questions = messages.size();
    answers = {QMessageBox::No};
    // Leaving the table with an unsaved row raises the question; its text names the table being
    // left, which is why the name was read beforehand.
    page->cdsTables.Next();
    EXPECT_EQ(messages.size(), questions + 1);
    EXPECT_EQ(messages.last(), QStringLiteral("%1尚未保存，需要保存吗?").arg(firstTable));
    EXPECT_FALSE(page->IsModified());
    page->cdsTables.First();
    // After the return the row is missing, so No discarded it rather than keeping it for later.
    EXPECT_FALSE(page->cdsRows.Locate(page->cdsRows.Fields(0)->FieldName(), QStringLiteral("9").repeated(width)));
    EXPECT_EQ(messages.size(), questions + 1) << "nothing to ask";
}

} // namespace

} // namespace admin_code_pages_tests
