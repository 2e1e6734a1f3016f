/*
 * Offers a newer client version and, if the user agrees, hands over to a separate upgrade program
 * and ends this one. CheckUpgrade creates the form, sets its SignIn step and shows it only if
 * PrepareUpgrade finds a wanted offer. PrepareUpgrade must run before the upgrade button is used,
 * because bbtnOkClick works from the offer and login values it stored. The click signs in,
 * prepares the program, issues a token, starts the program and then exits.
 */
#include "core/forms/UpgradeFrm.h"

#include "platform/dataset/AppError.h"
#include "core/RememberToken.h"
#include "core/RmtSvrDm.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TUpGradeForm::TUpGradeForm(QWidget* parent) : QDialog(parent)
{
    // The title bar has a caption but no close button, which leads the user to the three buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("系统检测到您当前使用的学籍系统版本已过期。您可以选择立即升级，也可以在下次登录时升级。"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* manual = new QLabel(QStringLiteral("如果自动升级不成功，请向本县教育局学籍管理员索取最新的安装包手工安装。"), this);
    manual->setWordWrap(true);
    layout->addWidget(manual);

    auto* facts = new QGridLayout;
    lblSize = new QLabel(this);
    lblDate = new QLabel(this);
    facts->addWidget(new QLabel(QStringLiteral("升级包大小："), this), 0, 0);
    facts->addWidget(lblSize, 0, 1);
    facts->addWidget(new QLabel(QStringLiteral("更新日期："), this), 1, 0);
    facts->addWidget(lblDate, 1, 1);
    facts->setColumnStretch(1, 1);
    layout->addLayout(facts);
    memoBZ = new QPlainTextEdit(this);
    memoBZ->setReadOnly(true);
    layout->addWidget(memoBZ, 1);

    bbtnOk = new QPushButton(QStringLiteral("立即升级"), this);
    bbtnOk->setDefault(true);
    bbtnLater = new QPushButton(QStringLiteral("下次再升级"), this);
    bbtnExit = new QPushButton(QStringLiteral("退出程序"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbtnOk);
    buttons->addWidget(bbtnLater);
    buttons->addWidget(bbtnExit);
    layout->addLayout(buttons);
    // Guard catches what the handler throws, such as the AppErrors below, and passes it to the
    // installed exception hook, so no exception escapes into Qt's event loop.
    connect(bbtnOk, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { bbtnOkClick(); }); });
    connect(bbtnLater, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(bbtnExit, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { bbtnExitClick(); }); });

    // Defaults for three members that can be replaced before the click: how the program ends,
    // where the upgrade program is prepared and which executable is named in the hand-over.
    Exit = [] { ExitProgram(); };
    ProgramFolder = AppPath;
    ClientProgram = QCoreApplication::applicationFilePath();
    resize(440, 320);
}

// Returns true only when the labels are filled and the form is worth showing. A missing data
// module raises an AppError, while an unwanted offer just returns false.
bool TUpGradeForm::PrepareUpgrade(const QString& UserName, const QString& Digest, int Port, const QString& LocalBuild,
                                  const QString& Address)
{
    m_userName = UserName;
    m_digest = Digest;
    m_port = Port;
    m_localBuild = LocalBuild;
    m_address = Address;
    setWindowTitle(QStringLiteral("系统升级提示-") + Address);
    if (!RemoteServerDataModule)
        throw AppError(QStringLiteral("服务器数据模块尚未创建"));
    const QStringList items = RemoteServerDataModule->CallGetUpgradeInfo(SysInfo.AppId, Address);
    m_offer = ReadUpgradeOffer(items, SysInfo.AppId, UpgradePublicKey());
    // An offer whose signature fails is no offer: nothing is shown and nothing is run.
    if (!UpgradeWanted(m_offer, LocalBuild))
        return false;
    memoBZ->setPlainText(m_offer.Notes);
    lblDate->setText(m_offer.Date);
    lblSize->setText(UpgradeSizeText(m_offer.SizeK));
    return true;
}

void TUpGradeForm::bbtnOkClick()
{
    if (!RemoteServerDataModule)
        throw AppError(QStringLiteral("服务器数据模块尚未创建"));
    TRemoteServerDataModule& module = *RemoteServerDataModule;
    // A SHA-256 hash written in hex has 64 digits (32 bytes of two digits). An offer with a hash
    // of another length or a negative size is turned down here, before signing in or preparing
    // anything.
    if (m_offer.PackageSha256.size() != 64 || m_offer.PackageSize < 0)
        throw AppError(QStringLiteral("升级失败，服务器上没有新版本的客户端程序!\r\n请从网站下载最新的安装包直接安装，或与技术支持联系。"));
    // The token that hands the session on is issued by the server the client is signed in to.
    if (SignIn)
        SignIn();
    QString folder = ProgramFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString program = PrepareUpgradeProgram(module, m_offer, folder, m_address);

    TUpgradeHandOver handOver;
    handOver.Address = m_address;
    handOver.AppId = SysInfo.AppId;
    handOver.LocalBuild = m_localBuild;
    handOver.UserName = m_userName;
    handOver.Port = m_port;
    handOver.ClientPid = QCoreApplication::applicationPid();
    handOver.ClientProgram = ClientProgram;
    handOver.PackageSha256 = m_offer.PackageSha256;
    handOver.PackageSize = m_offer.PackageSize;
    // Issued last, so a failure while preparing the program leaves no token behind.
    handOver.Token = IssueRememberToken(module, QString());
    try {
        StartProgram(program, UpgradeArguments(handOver), UpgradeInput(handOver));
    } catch (...) {
        // The program that was to use the token did not start, so the token is withdrawn. The
        // rethrow lets Guard report the failure, and the form stays open.
        RevokeRememberToken(module, handOver.Token);
        throw;
    }
    // The modal loop is told to end before the program is.
    done(QDialog::Accepted);
    Exit();
}

void TUpGradeForm::bbtnExitClick()
{
    done(QDialog::Rejected);
    Exit();
}

void CheckUpgrade(const QString& UserName, const QString& Digest, const QString& Token, int Port,
                  const QString& LocalBuild, const QString& Address)
{
    TUpGradeForm form;
    // Captures copies of the arguments. The token is used only when there is no digest: with both
    // present, or neither, ServerLogin is called with the digest. The module pointer is not tested
    // here because bbtnOkClick does so before calling SignIn.
    form.SignIn = [=] {
        if (Digest.isEmpty() && !Token.isEmpty())
            ServerLoginWithToken(*RemoteServerDataModule, UserName, Token, Port, Address);
        else
            RemoteServerDataModule->ServerLogin(UserName, Digest, Port, Address);
    };
    if (form.PrepareUpgrade(UserName, Digest, Port, LocalBuild, Address))
        UiSeams::ExecModal(form);
}
