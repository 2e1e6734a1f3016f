// Every registered selector of every function, as each kind of user meets it: the links offered
// (enabled and shown) follow the user and his school; each link's page is a registered page of
// the function; a click hands the opened page the selector's datum, and a link whose question is
// cancelled stays on the selector.
#include "app/tests/function_rounds.h"

#include "core/forms/FormMessages.h"
#include "shell/FuncFormTable.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageRegistry.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace selector_table_tests {

namespace {

using functionrounds::FunctionRounds;

enum Session : unsigned { Bureau = 1, PrimaryAdmin = 2, SeniorTeacher = 4, Everyone = 7 };

const struct {
    Session Kind;
    const char* Account;
} kSessions[] = {{Bureau, server::demo::kBureauAdmin}, {PrimaryAdmin, server::demo::kSchool1Admin}, {SeniorTeacher, server::demo::kSchool3User}};

// The links the sessions are not offered; every other link of every selector is offered to all.
const struct {
    const char* Selector;
    const char* Link;
    unsigned Sessions;
} kNotOffered[] = {
    // The bureau's conversion and reissue of graduates.
    {"TBySelectForm", "lblJY", PrimaryAdmin | SeniorTeacher},
    {"TBySelectForm", "lblBF", PrimaryAdmin | SeniorTeacher},
    // The general senior graduation, to a school without such classes.
    {"TBySelectForm", "lblBYGZ", PrimaryAdmin},
    // A school's grade entries of the class kinds it runs: the primary school no senior ones, the
    // senior school (with vocational classes) no primary or junior ones.
    {"TCjSelectForm", "lblQMXXCZ", SeniorTeacher},
    {"TCjSelectForm", "lblZK", SeniorTeacher},
    {"TCjSelectForm", "lblBYKS", SeniorTeacher},
    {"TCjSelectForm", "lblMK", PrimaryAdmin},
    {"TCjSelectForm", "lblHK", PrimaryAdmin},
    {"TCjSelectForm", "lblGK", PrimaryAdmin},
    {"TCjSelectForm", "lblQMGZ", PrimaryAdmin},
    // The general senior course setting, and the primary and junior one.
    {"TKcGzSelectForm", "lblGZMK", PrimaryAdmin},
    {"TKcGzSelectForm", "lblGZKK", PrimaryAdmin},
    {"TKcGzSelectForm", "lblRight", PrimaryAdmin},
    {"TKcGzSelectForm", "lblXXB", PrimaryAdmin},
    {"TKcGzSelectForm", "lblXKDJ", PrimaryAdmin},
    // The electives' statistics open no page: grey for everyone.
    {"TKcGzSelectForm", "lblTjjs", Everyone},
    {"TKcGzSelectForm", "lblTjbj", Everyone},
    {"TKcXczSelectForm", "lblXXKC", SeniorTeacher},
    {"TKcXczSelectForm", "lblFXCJ", SeniorTeacher},
    {"TKcXczSelectForm", "lblRight", SeniorTeacher},
    // The county's general settings stay the bureau's, whoever else holds its settings function.
    {"TConfigSelectForm", "lblCommon", PrimaryAdmin | SeniorTeacher},
    // So do the schools' limits and shares; the permissions are read by those who set either side.
    {"TConfigSelectForm", "lblZS", PrimaryAdmin | SeniorTeacher},
    {"TConfigSelectForm", "lblPJ", PrimaryAdmin | SeniorTeacher},
    {"TConfigSelectForm", "lblXS", SeniorTeacher},
    {"TConfigSelectForm", "lblZP", SeniorTeacher},
    // The administrators' term-data copy, and the tools not built on this platform.
    {"TSysUtilSelectForm", "lblBack", SeniorTeacher},
    {"TSysUtilSelectForm", "lblSJLR", Everyone},
    {"TSysUtilSelectForm", "lblCJLR", Everyone},
    {"TSysUtilSelectForm", "lblWXJD", Everyone},
    {"TSysUtilSelectForm", "lblXFHD", Everyone},
    {"TSysUtilSelectForm", "lblXFQS", Everyone},
    {"TSysUtilSelectForm", "lblDKAQ", Everyone},
    {"TSysUtilSelectForm", "lblJZP", Everyone},
};

bool Offered(const QString& selector, const char* link, Session session)
{
    for (const auto& n : kNotOffered)
        if (selector == QLatin1String(n.Selector) && qstrcmp(link, n.Link) == 0)
            return (n.Sessions & session) == 0;
    return true;
}

// A rule over the session: the selector looks different to other users.
bool HasRules(const teqa::SelectorDesc& desc)
{
    for (const teqa::SelectorLink& l : desc.Links)
        if (l.EnabledWhen || l.ShownWhen || l.Disabled)
            return true;
    return false;
}

class SelectorTable : public FunctionRounds {
protected:
    // The functions that open on a registered selector.
    static QList<int> SelectorFunctions()
    {
        QList<int> ids;
        for (int id : FunctionRowIds())
            if (const QStringList classes = FunctionPages(id).Classes; !classes.isEmpty() && Pages().selector(classes[0]))
                ids << id;
        return ids;
    }
    TLinkSelectForm* Selector() const { return qobject_cast<TLinkSelectForm*>(panel->PageForm(0)); }
};

TEST_F(SelectorTable, EveryLinkIsOfferedAsTheSessionAllowsOpensARegisteredPageAndHandsOverTheDatum)
{
    const QList<int> functions = SelectorFunctions();
    ASSERT_GE(functions.size(), 30);
    for (const auto& session : kSessions) {
        SignIn(session.Account);
        for (int id : functions) {
            const QStringList classes = FunctionPages(id).Classes;
            const teqa::SelectorDesc& desc = *Pages().selector(classes[0]);
            // A selector without rules looks alike to everyone: the bureau's round checks it.
            if (session.Kind != Bureau && !HasRules(desc))
                continue;
            Open(id);
            TLinkSelectForm* selector = Selector();
            ASSERT_NE(selector, nullptr) << classes[0].toStdString();
            for (const teqa::SelectorLink& l : desc.Links) {
                SCOPED_TRACE(classes[0].toStdString() + " " + l.Name + " as " + session.Account);
                QLabel* link = selector->Link(l.Name);
                ASSERT_NE(link, nullptr);
                const bool offered = link->isEnabled() && link->isVisibleTo(selector);
                EXPECT_EQ(offered, Offered(classes[0], l.Name, session.Kind));
                if (session.Kind != Bureau || l.TargetPage == teqa::kNoPage)
                    continue;
                ASSERT_GT(l.TargetPage, 0);
                ASSERT_LT(l.TargetPage, classes.size());
                EXPECT_TRUE(Pages().isRegistered(classes[l.TargetPage])) << classes[l.TargetPage].toStdString();
                if (!offered)
                    continue;
                // The bureau's questions are cancelled and its refusals shown: the selector stays.
                const int asked = modals + int(messages.size());
                selector->PageParam = nullptr;
                QTest::mouseClick(link, Qt::LeftButton);
                if (modals + int(messages.size()) > asked && panel->ActivePageIndex == 0)
                    continue;
                EXPECT_EQ(panel->ActivePageIndex, l.TargetPage);
                EXPECT_EQ(selector->PageParam, selector->HandedDatum());
                EXPECT_EQ(selector->HandedDatum() != nullptr, desc.Datum != nullptr);
                HubSend(THubTarget::ControlPanel, WM_SWITCH_PAGE, 0, 0);
                ASSERT_EQ(panel->ActivePageIndex, 0);
            }
        }
    }
}

} // namespace

} // namespace selector_table_tests
