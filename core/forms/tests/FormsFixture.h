/*
 * Runs the client's sign-in code against a gateway that answers inside the process. SetUp points
 * the settings at a temporary folder, resets the global session records, opens a loopback listener
 * and gives its port to a new data module, which takes over the gateway. A test then writes
 * settings, builds a dialog and reads back the file, the recorded messages or the gateway's
 * counter. TearDown clears the hooks, the module and the environment variable before the next
 * test.
 */
#pragma once
// A client without a network: settings in a temporary folder, the server data module over a
// gateway that knows one account, a listening socket for the reachability test, and every message
// box and modal dialog answered by the test.
#include "platform/dataset/AppError.h"
#include "core/forms/LoginBFrm.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/forms/tests/SeamAnswers.h"

#include <QDialog>
#include <QMap>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline constexpr const char* kUser = "xxuser";
inline constexpr const char* kPassword = "secret-1";

class LoginGateway : public IServerGateway {
public:
    int Logins = 0;
    QStringList ServerLogin(const TServerTarget&, const QString&, const QString& userName, const QString& digest,
                            const QString&) override
    {
        // Counted before the digest is checked, so a refused attempt counts too; zero means the
        // dialog never got as far as the gateway.
        ++Logins;
        // The user name is not compared by itself: the expected digest is made from kUser and
        // kPassword, and a wrong password shows up as a different digest.
        if (digest != PasswordDigest(QString::fromLatin1(kUser), QString::fromLatin1(kPassword)))
            throw AppError(QStringLiteral("用户名或口令不正确!"));
        QStringList items;
        for (int i = 0; i < LoginResultCount; ++i)
            items << QString();
        items[0] = QStringLiteral("U1");
        items[1] = QStringLiteral("王晓梅");
        items[2] = QStringLiteral("4");
        items[3] = QStringLiteral("4");
        items[5] = QStringLiteral("2024/2025");
        items[6] = QStringLiteral("上");
        items[7] = QStringLiteral("470102");
        items[10] = QStringLiteral("201001");
        items[11] = QStringLiteral("示范县实验小学");
        return items;
    }
    qint32 ServerLogOut(const TServerTarget&) override { return 0; }
    QByteArray OpenMidasProc(const TServerTarget&, const QString&, const QVariantList&) override { throw SilentAbort(); }
    // The county's general settings "pub_return_sys_config" answers, by key.
    QMap<QString, QString> Settings;
    std::optional<QStringList> ExecMidasProc(const TServerTarget&, const QString& name, const QVariantList& params) override
    {
        // The key is the last parameter. A key absent from Settings still yields a one-element
        // list holding an empty string, while another procedure name yields no list at all.
        if (name == QLatin1String("pub_return_sys_config") && !params.isEmpty())
            return QStringList{Settings.value(params.last().toString())};
        return std::nullopt;
    }
    // Must be set before anything is saved: calling an empty std::function throws
    // std::bad_function_call.
    std::function<QByteArray(const QByteArray& delta)> SaveAnswer;
    QByteArray SaveMidasData(const TServerTarget&, const QString&, const QByteArray& delta, bool) override
    {
        return SaveAnswer(delta);
    }
    QByteArray SaveMidasDataV(const TServerTarget& t, const QString& n, const QByteArray& d, bool r) override
    {
        return SaveMidasData(t, n, d, r);
    }
    qint32 DownloadChunk(const TServerTarget&, const QString&, const QString&, qint64, qint64&, QByteArray&) override
    {
        return 1;
    }
    qint32 UploadChunk(const TServerTarget&, const QString&, const QString&, qint64, bool, const QByteArray&) override
    {
        return 4;
    }
    bool DelServerFile(const TServerTarget&, const QString&, const QString&) override { return false; }
};

class FormsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QTcpServer listener;
    // Borrowed: SetUp hands the object to the data module, so a test may read it but must not
    // delete it.
    LoginGateway* gateway = nullptr;
    TSeamAnswers seams{false};                   // the central handler stays the client's
    QStringList& messages = seams.Messages;      // every message box's text
    std::function<int(QDialog&)>& onModal = seams.OnModal; // answers modal dialogs (default: reject)
    QStringList& modalTitles = seams.ModalTitles;

    void SetUp() override
    {
        qputenv("TEQA_CLIENT_DIR", dir.path().toUtf8());
        ReloadClientSettings();
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        RemoteServerDataModule = new TRemoteServerDataModule();
        // listen() without a port lets the system pick a free one, so the number is known only
        // once the socket is open.
        RemoteServerDataModule->ChannelConfig().DirectPort = listener.serverPort();
        auto fake = std::make_unique<LoginGateway>();
        gateway = fake.get();
        RemoteServerDataModule->SetGateway(std::move(fake));
        LoginHooks() = TLoginHooks();
    }

    void TearDown() override
    {
        // The hooks may hold lambdas that capture a test's locals by reference, and those locals
        // are gone by now.
        LoginHooks() = TLoginHooks();
        delete RemoteServerDataModule;
        RemoteServerDataModule = nullptr;
        SysInfo = TSysInfo();
        qunsetenv("TEQA_CLIENT_DIR");
        ReloadClientSettings();
    }

    // Writes login settings before a dialog reads them.
    void WriteCommon(const QList<QPair<QString, QString>>& values)
    {
        TCcRegIni ini;
        ini.FileName = ClientIniFile(QStringLiteral("2"));
        ini.Section = ClientRegistryKey(QStringLiteral("2")) + QStringLiteral("\\Common");
        // Each key is registered before LoadItems and found by name afterwards; the new values are
        // set after the load so that the file's old ones cannot replace them.
        for (const auto& v : values)
            ini.RegItems().AddString(v.first);
        ini.LoadItems();
        for (const auto& v : values)
            ini.ItemByName(v.first)->SetStringValue(v.second);
        ini.SaveItems();
    }
    QString ReadCommon(const QString& key)
    {
        // A fresh object reads the file, not what a dialog holds in memory. A key never written
        // comes back empty, which the tests rely on.
        TCcRegIni ini;
        ini.FileName = ClientIniFile(QStringLiteral("2"));
        ini.Section = ClientRegistryKey(QStringLiteral("2")) + QStringLiteral("\\Common");
        ini.RegItems().AddString(key);
        ini.LoadItems();
        return ini.ItemByName(key)->GetStringValue();
    }
};
