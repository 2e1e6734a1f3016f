#pragma once
// The pick dialogs' fixture: the demo county's server in-process (a copy of the build's per test),
// the server data module signed in as a demo account, and every modal dialog, message box and
// failure answered by the test.
#include "localdb/AdoDm.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/procedures/Procedures.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "server/core/Store.h"
#include "core/forms/UiSeams.h"
#include "shell/tests/counting_gateway.h"
#include "shell/tests/dialog_fixture.h"
#include "testdata/DemoCounty.h"

#include "platform/dataset/AppError.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

inline const QString& PickDemoPassword()
{
    static const QString password = testdata::DemoPassword();
    return password;
}

// The demo county with every area's tables and rights, as the build prepared it.
inline QString PickDemoDatabase()
{
    return testdata::DemoCountyFile();
}

class PickTest : public DialogTest {
protected:
    QTemporaryDir dir;
    TInProcessGateway* gateway = nullptr;
    std::unique_ptr<TInProcessGateway> kept; // the server behind KeepCalls' gateway

    void SetUp() override
    {
        DialogTest::SetUp();
        qputenv("TEQA_CLIENT_DIR", dir.filePath(QStringLiteral("client")).toUtf8());
        const QString db = dir.filePath(QStringLiteral("server.db"));
        ASSERT_TRUE(QFile::copy(PickDemoDatabase(), db));
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        auto inProcess = Served();
        gateway = inProcess.get();
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        RemoteServerDataModule = new TRemoteServerDataModule();
        RemoteServerDataModule->SetGateway(std::move(inProcess));
    }

    // The test's copy of the county, served in-process.
    std::unique_ptr<TInProcessGateway> Served()
    {
        TInProcessServerOptions options;
        options.DatabaseFile = dir.filePath(QStringLiteral("server.db"));
        options.Library = TProcedureLibrary{server::ServerSchema(), server::RegisterAllProcedures};
        return std::make_unique<TInProcessGateway>(options);
    }

    void TearDown() override
    {
        DialogTest::TearDown();
        delete RemoteServerDataModule;
        RemoteServerDataModule = nullptr;
        kept.reset();
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        qunsetenv("TEQA_CLIENT_DIR");
    }

    // A county setting written as the bureau would.
    void Setting(const char* key, const char* value)
    {
        gateway->Db().Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QString::fromUtf8(key)});
        gateway->Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"),
                           {QString::fromUtf8(key), QString::fromUtf8(value)});
    }

    // The same county's database served again behind a gateway that keeps the client's calls; the
    // client is to sign in again.
    navitest::CountingGateway* KeepCalls()
    {
        auto inProcess = Served();
        auto counting = std::make_unique<navitest::CountingGateway>(*inProcess);
        navitest::CountingGateway* calls = counting.get();
        gateway = inProcess.get();
        RemoteServerDataModule->SetGateway(std::move(counting));
        kept = std::move(inProcess);
        return calls;
    }

    void SignIn(const char* loginName)
    {
        const QString user = QString::fromLatin1(loginName);
        RemoteServerDataModule->ServerLogin(user, server::LoginDigest(user, PickDemoPassword()), 212,
                                            QStringLiteral("127.0.0.1"));
    }

    // A click as the mouse gives it: on the node's text.
    static void ClickNode(QTreeWidget* tree, QTreeWidgetItem* node)
    {
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(node).center());
    }
    static QTreeWidgetItem* Node(QTreeWidget* tree, const QString& caption)
    {
        const auto found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    static QStringList Captions(QTreeWidget* tree, QTreeWidgetItem* parent = nullptr)
    {
        QStringList captions;
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count; ++i)
            captions << (parent ? parent->child(i) : tree->topLevelItem(i))->text(0);
        return captions;
    }
};

inline const QString kPickSchool1 = QString::fromLatin1(server::demo::kSchool1);
inline const QString kPickSchool2 = QString::fromLatin1(server::demo::kSchool2);
