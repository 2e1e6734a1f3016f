#pragma once
// The navigator against the record server's library in-process over the demo county: a gateway
// that counts the procedure calls (and may answer some itself), a stand-in for the control panel
// and the main window on the message hub, and a navigator whose page requests are recorded.
#include "shell/FuncFormTable.h"
#include "shell/NaviDm.h"
#include "shell/NaviFrm.h"
#include "shell/ShellHub.h"
#include "shell/tests/counting_gateway.h"

#include "localdb/AdoDm.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "testdata/DemoCounty.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace navitest {

inline const QString kPassword = testdata::DemoPassword();

// The demo county: a copy of the build's, once for the run.
struct DemoServer {
    QTemporaryDir Dir;
    std::unique_ptr<TInProcessGateway> Gateway;
    DemoServer()
    {
        qputenv("TEQA_CLIENT_DIR", Dir.path().toUtf8());
        TInProcessServerOptions options;
        options.DatabaseFile = Dir.filePath(QStringLiteral("county.db"));
        testdata::CopyDemoCounty(options.DatabaseFile);
        // The record server's whole library with the function tree of the rights model.
        options.Library = TProcedureLibrary{server::ServerSchema(), [](server::ProcedureRegistry& registry) {
                                                server::RegisterAllProcedures(registry);
                                                server::rights::AddRightsProcedures(registry);
                                            }};
        Gateway = std::make_unique<TInProcessGateway>(options);
        server::rights::EnsureFunctionCatalogue(Gateway->Db());
    }
    static DemoServer& Instance()
    {
        static DemoServer server;
        return server;
    }
};

// The control panel as the navigator sees it, answering the open/close cycle on the hub.
class FakePanel : public INaviPanel {
public:
    bool Visible = false;
    bool Floating = false;
    bool UsesIndex = true;
    bool RefuseClose = false;
    int Pages = 0;
    int Cleared = 0;
    int ChildCount = -1;
    QList<int> Opened;                  // node ids of WM_NAVI_FUNCTION 1
    QList<QPair<TNaviNode, int>> Nodes; // WM_INDEX_NODE
    QStringList Trace;
    // Runs as the AfterOpen of each page, before it reports ready.
    std::function<void(int page)> AfterOpen;
    // Runs as the page takes a node (where a page asks its questions).
    std::function<void()> OnNode;

    bool PanelVisible() const override { return Visible; }
    bool PanelFloating() const override { return Floating; }
    int PageCount() const override { return Pages; }
    bool FirstPageUsesIndex() const override { return UsesIndex; }
    void ClearPages() override
    {
        ++Cleared;
        Pages = 0;
    }
    void HidePanel() override { Visible = false; }
    void SetChildCount(int count) override { ChildCount = count; }
    void FocusActivePage() override { Trace << QStringLiteral("focus page"); }

    void Receive(int message, qintptr wParam, qintptr lParam)
    {
        if (message == WM_NAVI_FUNCTION && wParam == 1) {
            const TBaseTreeNode node = *reinterpret_cast<const TBaseTreeNode*>(lParam);
            Opened.append(node.NodeId);
            Visible = true;
            HubSend(THubTarget::MainWindow, WM_REQUEST_FORMS, node.NodeId, 0);
            for (int i = 0; i < Pages; ++i) {
                if (AfterOpen)
                    AfterOpen(i);
                HubSend(THubTarget::MainWindow, WM_FORM_READY, 0, 0);
            }
        } else if (message == WM_NAVI_FUNCTION && wParam == 2) {
            Trace << QStringLiteral("close request");
            if (RefuseClose)
                return;
            Visible = false;
            HubSend(THubTarget::MainWindow, WM_FUNCTION_CLOSED, 0, 0);
        } else if (message == WM_INDEX_NODE) {
            Nodes.append({*reinterpret_cast<const TNaviNode*>(wParam), int(lParam)});
            if (OnNode)
                OnNode();
        }
    }
};

// The navigator with its page requests recorded (the control panel's request object belongs to
// the panel, which the tests stand in for).
class TestNavi : public TNaviForm {
public:
    using TNaviForm::TNaviForm;
    FakePanel* Panel = nullptr;
    QList<QPair<int, TFunctionPages>> Requests;

protected:
    void CreateFunctionForms(int NodeId, TRequestObj*) override
    {
        const TFunctionPages pages = FunctionPages(NodeId);
        Requests.append({NodeId, pages});
        if (Panel)
            Panel->Pages = int(pages.Classes.size());
    }
};

// One signed-in client with the stand-ins on the hub.
class Client {
public:
    explicit Client(const char* user)
    {
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        Module = std::make_unique<TRemoteServerDataModule>();
        auto gateway = std::make_unique<CountingGateway>(*DemoServer::Instance().Gateway);
        Gateway = gateway.get();
        Module->SetGateway(std::move(gateway));
        RemoteServerDataModule = Module.get();
        const QString name = QLatin1String(user);
        Module->ServerLogin(name, server::LoginDigest(name, kPassword), 212, QStringLiteral("127.0.0.1"));
        SetHubReceiver(THubTarget::ControlPanel,
                       [this](int m, qintptr w, qintptr l) { Panel.Receive(m, w, l); });
        // The main window forwards the navigator's messages unchanged.
        SetHubReceiver(THubTarget::MainWindow, [this](int m, qintptr w, qintptr l) {
            MainTrace.append(m);
            switch (m) {
            case WM_FUNCTION_CLOSED:
            case WM_REQUEST_FORMS:
            case WM_SHOW_INDEX:
            case WM_SELECT_NODE:
            case WM_REFRESH_NODE:
            case WM_REBUILD_INDEX:
            case WM_EXPAND_PATH:
            case WM_OPEN_FUNCTION_ID:
            case WM_FORM_READY: HubSend(THubTarget::Navigator, m, w, l); break;
            default: break;
            }
        });
    }
    ~Client()
    {
        Navi.reset();
        SetHubReceiver(THubTarget::ControlPanel, {});
        SetHubReceiver(THubTarget::MainWindow, {});
        RemoteServerDataModule = nullptr;
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
    }
    TestNavi& Start()
    {
        Navi = std::make_unique<TestNavi>();
        Navi->Panel = &Panel;
        Navi->SetPanel(&Panel);
        return *Navi;
    }
    // Chooses a function as a click on its item would.
    void Open(int nodeId)
    {
        QTreeWidgetItem* item = Navi->FindFunctionItem(nodeId);
        Navi->tvTreeComp->setCurrentItem(item);
        Navi->actTreeShowCompExecute();
    }
    // Applies an index item as a click on it would.
    void Click(QTreeWidgetItem* item)
    {
        Navi->tvTreeData->setCurrentItem(item);
        Navi->MouseApply = true;
        Navi->tvTreeDataClick();
        Navi->MouseApply = false;
    }
    int Calls(const QString& proc) const { return int(Gateway->Procs.count(proc)); }

    std::unique_ptr<TRemoteServerDataModule> Module;
    CountingGateway* Gateway = nullptr;
    FakePanel Panel;
    QList<int> MainTrace;
    std::unique_ptr<TestNavi> Navi;
};

// The child of item whose node code at its level starts the given code.
inline QTreeWidgetItem* ChildByCode(QTreeWidgetItem* item, const QString& code)
{
    for (int i = 0; item && i < item->childCount(); ++i) {
        const TNaviNode* n = TNaviBaseForm::IndexNode(item->child(i));
        const QString own = n->Level == 1 ? n->Level1Code : n->Level == 2 ? n->Level2Code : n->Level3Code;
        if (own == code)
            return item->child(i);
    }
    return nullptr;
}

} // namespace navitest
