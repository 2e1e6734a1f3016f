#pragma once
// Every registered page walked as its users reach it: each page goes to the first demo account
// holding a function that opens it, is opened as the navigator opens that function, switched to by
// the selector's link that leads there, and shown on the first nodes of its index tree until it
// is ready for what a test looks at. Pages come from the registry, so a page added later is walked
// without a change to a test.
#include "app/tests/function_rounds.h"

#include "core/ProcCall.h"
#include "core/forms/ProgressFrm.h"
#include "platform/dataset/AppError.h"
#include "protocol/Shell.h"
#include "shell/LinkSelectFrm.h"
#include "shell/ManBaseNormalFrm.h"
#include "shell/NaviFrm.h"

#include <QMouseEvent>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <memory>

namespace pagewalk {

// A caption as a message names its field: without the required mark and the colon.
inline QString Trimmed(QString caption)
{
    caption = caption.trimmed();
    if (caption.startsWith(u'*'))
        caption.remove(0, 1);
    while (caption.endsWith(u':') || caption.endsWith(QChar(0xFF1A)))
        caption.chop(1);
    return caption.trimmed();
}

// The accounts that may open pages, in the order a page is given to the first that holds one of
// its functions: the first school, the bureau, the kindergarten, the senior school.
inline const char* const kAccounts[] = {server::demo::kSchool1Admin, server::demo::kBureauAdmin, server::demo::kKindergartenAdmin,
                                        server::demo::kSchool3Admin, server::demo::kSchool7Admin, server::demo::kSchool2Admin};

// A page is shown on the first nodes of each level of its index tree, down to its rows: so many of
// a level, so many in all.
inline constexpr int kFirstNodes = 8;
inline constexpr int kMostNodes = 64;

// The index levels a page's description declares, which its hand-over shows.
class DeclaredLevels : public TManBaseNormalForm {
public:
    static std::array<int, 5> Of(const TManBaseNormalForm& page) { return (page.*&DeclaredLevels::IndexLevelsFor)(); }
};

inline bool OpenedByAFunction(const QString& className)
{
    for (int nodeId : FunctionRowIds())
        if (FunctionPages(nodeId).Classes.contains(className))
            return true;
    return false;
}

class PageWalk : public functionrounds::FunctionRounds {
protected:
    std::unique_ptr<TNaviForm> navi;            // builds the index tree of the page's function or its own
    navitest::CountingGateway* calls = nullptr; // the calls and change sets the pages send
    int rebuilds = 0;                           // the index trees a page asked for
    // page -> (account, function node) of the accounts that open it, in order
    QMap<QString, QList<QPair<QString, int>>> openers;

    // The pages' long loads step the client's progress window, as in the client; the index tree a
    // page asks for is built by the navigator, as the main window forwards the request.
    void SetUp() override
    {
        FunctionRounds::SetUp();
        calls = KeepCalls();
        CreateProgressForms();
        SetMainWindowReceiver([this](int message, qintptr wParam, qintptr lParam) {
            if (message == WM_REQUEST_FORMS) {
                reinterpret_cast<TRequestObj*>(lParam)->CreatePages(opened, int(opened.size()) - 1);
            } else if (message == WM_REBUILD_INDEX) {
                ++rebuilds;
                HubSend(THubTarget::Navigator, message, wParam, lParam);
            }
        });
    }
    void TearDown() override
    {
        navi.reset();
        FreeProgressForms();
        FunctionRounds::TearDown();
    }

    void SignInAs(const char* login)
    {
        if (!panel->isHidden())
            HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
        panel->ClearPages();
        ReturnToLoop();
        navi.reset();
        SignIn(login);
        delete MBDataModule;
        MBDataModule = new TMBDataModule(RemoteServerDataModule);
        delete NaviDataModule;
        NaviDataModule = new TNaviDataModule();
        navi = std::make_unique<TNaviForm>();
    }

    // The function nodes the signed-in account holds.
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

    static bool HasRows(TManBaseNormalForm& page)
    {
        TClientDataSet* ds = page.EditDataSet();
        return ds && ds->Active() && ds->RowCount() > 0;
    }

    // What a page must show to be looked at: rows, for some tests rows with stored ones behind them.
    using Ready = std::function<bool(TManBaseNormalForm&)>;

    // Shows the page on item of the index tree, then on the first nodes below it, until the page
    // is ready: true then. False too when the page rebuilt the tree meanwhile (item is gone).
    bool Walk(TManBaseNormalForm& page, QTreeWidgetItem* item, int& budget, const Ready& ready)
    {
        if (budget-- <= 0)
            return false;
        const int before = rebuilds;
        ChooseNode(*TNaviBaseForm::IndexNode(item));
        ReturnToLoop();
        if (ready(page))
            return true;
        if (rebuilds != before)
            return false;
        item->setExpanded(true); // the navigator loads the level below
        for (int i = 0; i < qMin(item->childCount(), kFirstNodes); ++i)
            if (Walk(page, item->child(i), budget, ready))
                return true;
        return false;
    }

    // Shows the page on the nodes of its index tree, the tree's first nodes of each level down,
    // until it is ready; false when none made it so.
    bool WalkIndex(TManBaseNormalForm& page, const Ready& ready)
    {
        for (int round = 0; round < 2; ++round) {
            int budget = kMostNodes;
            const int before = rebuilds;
            QTreeWidget* tree = navi->tvTreeData;
            for (int i = 0; i < qMin(tree->topLevelItemCount(), kFirstNodes) && rebuilds == before; ++i)
                if (Walk(page, tree->topLevelItem(i), budget, ready))
                    return true;
            if (rebuilds == before)
                break;
        }
        return ready(page);
    }

    // Opens the function as the navigator does, its index tree built first, and switches to the
    // page as a user would: by the function's selector link that leads there, else directly.
    // Then shows the page on the nodes of its index tree until it is ready; the page, or nullptr
    // with the reason (noRows set where the page opened and was never ready).
    TManBaseNormalForm* Show(const QString& className, int nodeId, QString& why, bool& noRows, const Ready& ready)
    {
        const TFunctionPages pages = FunctionPages(nodeId);
        const int index = int(pages.Classes.indexOf(className));
        const TBaseTreeNode* function = TNaviBaseForm::FunctionNode(navi->FindFunctionItem(nodeId));
        if (!function) {
            why = QStringLiteral("function %1 is not in the navigator's tree").arg(nodeId);
            return nullptr;
        }
        TBaseTreeNode node = *function;
        if (!panel->isHidden())
            HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
        panel->ClearPages();
        navi->CurFunction = node;
        IndexLevels = node;
        HubSend(THubTarget::Navigator, WM_REBUILD_INDEX, 0, 0);
        opened = pages.Classes;
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&node));
        ReturnToLoop();
        if (panel->PageCount() <= index || !panel->PageForm(index)) {
            why = QStringLiteral("function %1 made no page %2").arg(nodeId).arg(index);
            return nullptr;
        }
        auto* page = qobject_cast<TManBaseNormalForm*>(panel->PageForm(index));
        if (!page) {
            why = QStringLiteral("not a record page");
            return nullptr;
        }
        QList<QLabel*> links; // the selector's links to the page, each tried in turn
        if (auto* selector = index > 0 ? qobject_cast<TLinkSelectForm*>(panel->PageForm(0)) : nullptr)
            for (const teqa::SelectorLink& link : selector->Desc().Links)
                if (QLabel* label = selector->Link(link.Name);
                    link.TargetPage == index && label && label->isEnabled() && !label->isHidden() && links.size() < kFirstNodes)
                    links << label;
        if (links.isEmpty())
            links << nullptr;
        for (QLabel* link : links) {
            if (link) {
                if (TNormalForm* shown = panel->ActivePageIndex != 0 ? panel->PageForm(panel->ActivePageIndex) : nullptr) {
                    shown->TargetPage = 0;
                    shown->PageParam = nullptr;
                    shown->SwitchPage();
                }
                QMouseEvent click(QEvent::MouseButtonRelease, QPointF(1, 1), link->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                                  Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(link, &click);
            } else if (index > 0) {
                // A selector of its own kind hands the page a record the test cannot make: the
                // page is shown without it, on the index its description declares, as a hand-over
                // would show it.
                const int before = rebuilds;
                TNormalForm* first = panel->PageForm(0);
                first->TargetPage = index;
                first->PageParam = nullptr;
                first->SwitchPage();
                const std::array<int, 5> levels = DeclaredLevels::Of(*page);
                if (rebuilds == before && std::any_of(levels.begin(), levels.end(), [](int kind) { return kind > 0; })) {
                    int* kinds[] = {&IndexLevels.NaviLevel1, &IndexLevels.NaviLevel2, &IndexLevels.NaviLevel3,
                                    &IndexLevels.NaviLevel4, &IndexLevels.NaviLevel5};
                    for (int i = 0; i < 5; ++i)
                        if (levels[i] >= 0)
                            *kinds[i] = levels[i];
                    HubSend(THubTarget::Navigator, WM_REBUILD_INDEX, 0, 0);
                }
            }
            ReturnToLoop();
            if (ready(*page) || WalkIndex(*page, ready))
                return page;
        }
        why = QStringLiteral("no rows on any node of %1 (messages: %2)").arg(SysInfo.LoginName, messages.join(u'|'));
        noRows = true;
        return page;
    }

    // A page of the walk, shown to cover as the account holding the function nodeId that opens
    // it; cover answers false where the page showed nothing to look at and lastAccount is false,
    // and the page goes on to the next account that opens it.
    using Cover = std::function<bool(const QString& className, int nodeId, bool lastAccount)>;

    // Walks the registered pages dealt to shard (by name, round the shards): each to the first
    // account holding a function that opens it (filling openers), on to the next such account
    // while cover answers false. The pages covered.
    QStringList WalkPages(int shard, int shards, const Cover& cover)
    {
        QStringList classes = ::Pages().registeredNames();
        std::sort(classes.begin(), classes.end());
        openers.clear();
        for (const char* account : kAccounts) {
            SignInAs(account);
            const QSet<int> held = HeldNodes();
            for (int nodeId : FunctionRowIds()) {
                if (!held.contains(nodeId))
                    continue;
                for (const QString& c : FunctionPages(nodeId).Classes) {
                    QList<QPair<QString, int>>& of = openers[c];
                    if (of.isEmpty() || of.last().first != QLatin1String(account))
                        of.append({QLatin1String(account), nodeId});
                }
            }
        }
        QStringList covered;
        for (const char* account : kAccounts) {
            bool signedIn = false;
            for (int i = 0; i < classes.size(); ++i) {
                const QString& c = classes[i];
                if (i % shards != shard || covered.contains(c))
                    continue;
                const QList<QPair<QString, int>> of = openers.value(c);
                const auto mine = std::find_if(of.begin(), of.end(), [&](const auto& o) { return o.first == QLatin1String(account); });
                if (mine == of.end())
                    continue;
                if (!signedIn) {
                    SignInAs(account);
                    signedIn = true;
                }
                if (cover(c, mine->second, mine == of.end() - 1))
                    covered << c;
            }
        }
        return covered;
    }

    // The registered pages dealt to shard that a function opens and no demo account reaches.
    QStringList Unreached(int shard, int shards) const
    {
        QStringList classes = ::Pages().registeredNames();
        std::sort(classes.begin(), classes.end());
        QStringList unreached;
        for (int i = 0; i < classes.size(); ++i)
            if (i % shards == shard && !openers.contains(classes[i]) && OpenedByAFunction(classes[i]))
                unreached << classes[i];
        return unreached;
    }
};

// A walk that looks at each page it reaches and fails on what it finds there.
class LookingWalk : public PageWalk {
protected:
    QStringList faults; // what fails the test
    QStringList notes;  // pages not looked at and why (printed)
    int looked = 0;     // things looked at (printed)

    // Looks at the pages dealt to shard with look (WalkPages); a page whose look raises an error
    // is noted with it and not tried again with another account.
    void LookAtPages(int shard, int shards, const Cover& look)
    {
        WalkPages(shard, shards, [&](const QString& c, int nodeId, bool lastAccount) {
            try {
                return look(c, nodeId, lastAccount);
            } catch (const AppError& e) {
                notes << QStringLiteral("%1: raised \"%2\"").arg(c, e.message().simplified());
            }
            return true;
        });
    }

    // Prints how many things were looked at (lookedAt names them) and the pages not looked at,
    // and fails the test with the faults (faultsAre says what they are).
    void Report(const char* lookedAt, const char* faultsAre)
    {
        std::cout << lookedAt << ": " << looked << "\nNot looked at:\n  " << notes.join(QStringLiteral("\n  ")).toStdString() << "\n";
        EXPECT_TRUE(faults.isEmpty()) << faults.size() << " " << faultsAre << ":\n" << faults.join(u'\n').toStdString();
    }
};

} // namespace pagewalk
