// What the server answers to every query function, tried as its users would: every domain opened
// as the bureau administrator, a school administrator, a school user and the central school, page
// 1 asked with every catalogue field as a column (and with "毕业年份" where the page offers it),
// then one condition per field built on the advanced page from a value the answer holds (a coded
// field by its code, a text by its text, a number as typed). A refusal fails, and so do a column
// answered empty in every row the account may see, a code its code table cannot show, a value the
// field's list does not offer, and a condition that finds nothing of what the answer holds. Every
// column is filled somewhere in the demo county, as the bureau administrator sees it; what it
// cannot fill is listed with the reason.
#include "shell/tests/manage_fixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "protocol/Shell.h"
#include "core/ProcCall.h"
#include "core/widgets/CcEdit.h"
#include "query/QryItems.h"
#include "query/Query3Frm.h"
#include "query/QueryDomains.h"
#include "query/QueryListFrm.h"
#include "query/QueryPages.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace query_answers_tests {

using namespace managetest;

namespace {

const char* const kAccounts[] = {server::demo::kBureauAdmin, server::demo::kSchool1Admin, server::demo::kSchool1User,
                                 server::demo::kCentralSchoolAdmin};

// Columns no row of the demo county fills, with the reason a user would give: the base views
// (empty: every view), the columns, and why; some only in the graduates' query ("毕业年份").
struct EmptyColumns {
    const char* Views;
    const char* Fields;
    const char* Why;
    bool GraduatesOnly = false;
};
const EmptyColumns kEmptyColumns[] = {
    {"", "XGR XGRQ", "no record of the demo county was changed after it was entered, and only a change writes 修改人 and 修改日期"},
    {"Q_XX_XX Q_XX_NJ Q_XX_BJ Q_XX_ZY Q_XS_JL Q_XS_CF Q_XS_TZJK Q_XS_STSZ Q_XS_RZQK Q_XS_KNBZ Q_XS_KQ Q_XS_CJ Q_XS_SZ", "BZ",
     "the demo county enters its schools, classes and term records without remarks"},
    {"Q_XX_XX", "FAX DZYJ XXZY ZSQY", "the demo schools give no fax, e-mail, home page or enrolment area"},
    {"Q_XX_NJ", "NJZZ", "the demo schools name no head of a grade"},
    {"Q_XS_JBXX Q_XS_JBXX_ALL", "CYM SXZF YBYXX FQDW MQDW JTDH JTXZSM JTHKSZDSM HKBZ TC BZ",
     "the demo pupils' records leave the optional items blank: former name, entry score, former school, the parents' "
     "employers, home telephone, the family's township and village, the household remark, talents and the change remark"},
    {"Q_XS_CF", "CXRQ", "no punishment of a demo graduate was revoked"},
    {"Q_XS_TZJK", "JiaoZhengLeftS JiaoZhengRightS JiaoZhengDSLeftS JiaoZhengDSRightS JiaoZhengLeftX JiaoZhengRightX "
                  "JiaoZhengDSLeftX JiaoZhengDSRightX LuoYanLeftX LuoYanRightX ShengGaoX TiZhongX JWBS",
     "no demo pupil wears glasses or has a past illness, and the demo graduates were examined in the first term only"},
    {"Q_XS_STSZ", "LDTY LDTY_FZ LDTY_DJ WL WL_FZ WL_DJ YWQZ YWQZ_FZ YWQZ_DJ TJSY TJSY_FZ TJSY_DJ M508 M508_FZ M508_DJ",
     "the demo schools test 50米 and the long runs: 立定跳远, 握力, 仰卧起坐, 台阶试验 and 50米×8往返跑 are items they chose not to test"},
    {"Q_XS_KQ", "QK ZT", "no demo pupil was absent a whole day without leave or left early"},
    {"Q_SYS_USERINFO", "USER_RIGHT", "a user's rights are those of his groups and his own grants, shown on 用户管理: no one text holds them"},
    {"Q_SYS_USERINFO", "EMAIL USER_REMARK", "the demo accounts give no e-mail or description"},
    {"Q_XS_YD_FX", "BZ", "the demo's pupils came back from their suspensions without a remark on the change"},
    {"Q_XS_YD_QTZJ", "BNBH", "a pupil added by 其它增加 is numbered in his class later, by his class teacher"},
    {"Q_XS_YD_QTZJ", "BZ", "the demo's pupils added by 其它增加 were registered without remarks"},
    {"Q_XS_CJ", "QTPJ", "of its graduates' primary years the demo county keeps only the graduation exam, which gives no 平时成绩", true},
};

bool MayBeEmpty(const QString& view, const QString& field, bool graduates)
{
    for (const EmptyColumns& e : kEmptyColumns) {
        const QStringList views = QString::fromLatin1(e.Views).split(u' ', Qt::SkipEmptyParts);
        if ((views.isEmpty() || views.contains(view)) && (graduates || !e.GraduatesOnly) && QString::fromLatin1(e.Fields).split(u' ').contains(field, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The value a row shows for a field as the page's condition takes it: a date as the user types it.
QString ValueOf(const TField* f)
{
    if (f->IsNull())
        return QString();
    if (IsDateTimeType(f->DataType()))
        return f->AsDateTime().ToDate().toString(QStringLiteral("yyyy-MM-dd"));
    return f->AsString().trimmed();
}

class QueryAnswers : public ManageTest, public ::testing::WithParamInterface<std::tuple<int, int, bool>> {
protected:
    QStringList problems; // what the run found, each naming the account, domain and field

    void SetUp() override
    {
        ManageTest::SetUp();
        static const bool registered = [] {
            registerQueryPages(Pages());
            return true;
        }();
        (void)registered;
    }

    void SignInAs(const char* login)
    {
        if (!panel->isHidden())
            HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
        panel->ClearPages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SignIn(login);
        delete MBDataModule;
        MBDataModule = new TMBDataModule(RemoteServerDataModule);
    }

    static QSet<int> HeldNodes()
    {
        TClientDataSet rows;
        rows.SetData(teqa::openWhole(protocol::login_open_main_node::Proc, {SysInfo.UserId, SysInfo.UserType, SysInfo.AppId, SysInfo.SXM}));
        QSet<int> nodes;
        TField* id = rows.FieldByName(QStringLiteral("CPN_ID"));
        for (int r = 0; r < rows.RowCount(); ++r)
            nodes << rows.TextAt(r, id->Index()).toInt();
        return nodes;
    }

    TQuery3Form* Open(const TQueryDomain& d)
    {
        opened = {QLatin1String(d.FormClass), QStringLiteral("TQueryListForm")};
        TBaseTreeNode node;
        node.NodeId = d.NavId;
        node.ParentId = 6;
        node.NodeCaption = QStringLiteral("查询");
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&node));
        return Page<TQuery3Form>(0);
    }

    // Runs the page's query with the advanced row 1 (none when field < 0); the rows found, -1
    // when refused (the refusal is among the problems).
    qint64 Query(TQuery3Form* q, const QString& where, int field = -1, const QString& op = QString(), const QString& value = QString())
    {
        failures.clear();
        q->pgcCondition->setCurrentIndex(field < 0 ? 0 : 1);
        if (field >= 0) {
            q->actClearExecute();
            q->cobField[0]->setCurrentIndex(field);
            q->cobOp[0]->setCurrentText(op);
            q->cedtValue[0]->setText(value);
        }
        q->actQuery->trigger();
        auto* list = Page<TQueryListForm>(1);
        if (!failures.isEmpty() || panel->ActivePageIndex != 1 || !list) {
            problems << QStringLiteral("%1: refused: %2").arg(where, failures.join(u' '));
            failures.clear();
            return -1;
        }
        const qint64 found = list->QueryData.RecordCount >= 0 ? list->QueryData.RecordCount : list->ResultData()->RecordCount();
        list->actReturn->trigger();
        return found;
    }

    // The rows a condition of the advanced row 1 finds, the condition and the view as the page
    // builds them for its query, counted by the server as the query counts them (the rows of an
    // unpaged domain come with the query itself); -1 when refused (the refusal is among the
    // problems).
    qint64 Count(TQuery3Form* q, const QString& where, int field, const QString& op, const QString& value)
    {
        if (!q->Paged)
            return Query(q, where, field, op, value);
        q->pgcCondition->setCurrentIndex(1);
        q->actClearExecute();
        q->cobField[0]->setCurrentIndex(field);
        q->cobOp[0]->setCurrentText(op);
        q->cedtValue[0]->setText(value);
        try {
            q->CheckServerChosen();
            const TRemoteServerDataModule::TFunctionScope function(*RemoteServerDataModule, q->NodeId);
            qint64 rows = -1;
            RemoteServerDataModule->QueryPageCount(q->GetViewName(), q->BuildWhere(), q->QueryData.ServerAppId, q->QueryData.ServerAddress,
                                                   q->QueryData.PageSize, &rows);
            return rows;
        } catch (const AppError& e) {
            problems << QStringLiteral("%1: refused: %2").arg(where, e.message());
            return -1;
        }
    }

    // Page 1 asked with no condition: each column shows its codes through its code table and finds
    // its own value again as a condition; for the whole county (wholeCounty), each column is filled
    // somewhere.
    void CheckAnswer(TQuery3Form* q, const QString& where, bool wholeCounty, bool conditions)
    {
        if (Query(q, where) <= 0)
            return; // refused, or nothing of this kind in scope
        // The page's answer, copied: the conditions below reload the result dataset.
        TClientDataSet* result = q->ResultData();
        struct Column {
            int Index;
            QString Value, Shown;
        };
        QList<Column> columns;
        for (int i = 0; i < q->FieldList.Count(); ++i) {
            const QryItems::TFieldItem* item = q->FieldList.Items(i);
            const TField* f = result->FindField(item->FieldName);
            const TField* shown = result->FindField(item->DisplayFieldName);
            if (!f || !shown)
                continue;
            Column c{i, {}, {}};
            QStringList unshown;
            for (result->First(); !result->Eof(); result->Next()) {
                const QString v = ValueOf(f);
                if (v.isEmpty())
                    continue;
                if (shown != f && shown->AsString().trimmed().isEmpty())
                    unshown << v;
                else if (c.Value.isEmpty()) {
                    c.Value = v;
                    c.Shown = shown->AsString().trimmed();
                }
            }
            if (!unshown.isEmpty())
                problems << QStringLiteral("%1: %2 (%3): the code table does not show %4")
                                .arg(where, item->DisplayLabel, item->FieldName, QStringList(QSet<QString>(unshown.begin(), unshown.end()).values()).join(u','));
            columns << c;
        }
        for (const Column& c : columns) {
            const QryItems::TFieldItem* item = q->FieldList.Items(c.Index);
            const QString field = QStringLiteral("%1: %2 (%3)").arg(where, item->DisplayLabel, item->FieldName);
            if (c.Value.isEmpty()) {
                // Not on page 1: filled anywhere in scope?
                if (!wholeCounty || MayBeEmpty(BaseView(q), item->FieldName, q->rabBYS->isChecked()))
                    continue;
                if (Count(q, field, c.Index, QStringLiteral("<>"), QStringLiteral("(空)")) == 0)
                    problems << field + QStringLiteral(": empty in every row");
                continue;
            }
            if (!conditions)
                continue;
            // As the user picks it: a coded field shown as its text by that text, a text field of
            // a code table (USE_SMVALUE) by a text its list offers.
            if ((QryItems::ComparesCode(*item) && item->DisplayFieldName != item->FieldName) || item->UseSmValue == 1) {
                q->pgcCondition->setCurrentIndex(1);
                q->actClearExecute();
                q->cobField[0]->setCurrentIndex(c.Index);
                QStringList offered;
                if (TClientDataSet* list = q->cedtValue[0]->CodeTable()) {
                    const bool filtered = list->Filtered();
                    list->SetFiltered(false);
                    for (list->First(); !list->Eof(); list->Next())
                        offered << list->FieldByName(q->cedtValue[0]->SMFieldName())->AsString().trimmed();
                    list->SetFiltered(filtered);
                }
                const QString picked = item->UseSmValue == 1 ? c.Value : c.Shown;
                if (!offered.contains(picked)) {
                    problems << QStringLiteral("%1: the value list does not offer \"%2\" (%3)").arg(field, picked, offered.join(u','));
                    continue;
                }
            }
            // A date as a day: a time of day the column keeps is not typed.
            const QString op = item->DataType == 2 ? QStringLiteral(">=") : QStringLiteral("=");
            const qint64 found = Count(q, field + u' ' + op + u' ' + c.Value, c.Index, op, c.Value);
            if (found == 0)
                problems << QStringLiteral("%1: the condition %2 %3 finds nothing").arg(field, op, c.Value);
        }
    }

    static QString BaseView(TQuery3Form* q) { return q->BaseViewName; }
};

TEST_P(QueryAnswers, EveryColumnIsAnsweredAndFindsItsOwnValue)
{
    const TQueryDomain& d = QueryDomainAt(std::get<0>(GetParam()));
    const char* account = kAccounts[std::get<1>(GetParam())];
    const bool graduates = std::get<2>(GetParam());
    SignInAs(account);
    if (!HeldNodes().contains(d.NavId))
        GTEST_SKIP() << account << " does not hold function " << d.NavId;
    TQuery3Form* q = Open(d);
    ASSERT_TRUE(q);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    if (graduates && !q->grbXS->isVisibleTo(q))
        GTEST_SKIP() << "function " << d.NavId << " offers no 毕业年份";
    // Every term, not only the current one.
    if (q->grbXQ->isVisibleTo(q))
        q->rabSYXN->setChecked(true);
    QString where = QStringLiteral("%1 %2 %3").arg(QLatin1String(account)).arg(d.NavId).arg(QLatin1String(d.BaseView));
    // Every column the page's dataset declares is one of the view's, offered by its catalogue.
    TClientDataSet* result = q->ResultData();
    for (int i = 0; i < result->FieldCount(); ++i) {
        const TField* f = result->Fields(i);
        if (f->FieldKind() == fkData && f->FieldName() != QLatin1String("PageIndex") && f->FieldName() != QLatin1String("StatResult")
            && !q->FieldList.HasField(f->FieldName()))
            problems << QStringLiteral("%1: the view does not answer %2").arg(where, f->FieldName());
    }
    if (graduates) {
        q->rabBYS->click();
        q->cobBYXN->setCurrentText(QStringLiteral("所有"));
        q->cobBYXD->setCurrentText(QStringLiteral("所有"));
        where += QStringLiteral(" 毕业年份");
    }
    // The bureau administrator sees every row the demo county stores; the school administrator's
    // conditions are the school user's (both add the school piece).
    CheckAnswer(q, where, qstrcmp(account, server::demo::kBureauAdmin) == 0, qstrcmp(account, server::demo::kSchool1Admin) != 0);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Domains, QueryAnswers,
                         ::testing::Combine(::testing::Range(0, QueryDomainCount()), ::testing::Range(0, 4), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, int, bool>>& info) {
                             return std::to_string(QueryDomainAt(std::get<0>(info.param)).NavId) + "_"
                                    + kAccounts[std::get<1>(info.param)] + (std::get<2>(info.param) ? "_graduates" : "");
                         });

} // namespace

} // namespace query_answers_tests
