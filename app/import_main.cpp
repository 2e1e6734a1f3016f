// teqa-import: the import wizards before the record pages that open them. It runs the client's
// start-up and sign-in (the login dialog, or the account given on the command line), then opens
// the wizard for the named table over a target dataset carrying that table's import kinds, and
// ends when the wizard closes, printing whether something was saved.
//
//   teqa-import --table XS_JL|XS_CF|XS_PY|XS_KQ|XS_RZQK|XS_KNBZ|XS_ZHSJ_YJXXX|XS_ZHSJ_SQFW|XS_ZHSJ_SHSJ [--user NAME --password TEXT]
//   teqa-import --table XS_JBXX --grade 11 [--class-type 01] [--user NAME --password TEXT]
// --school CODE imports for another school than the signed-in user's (bureau accounts). --do STEP
// (repeated) works the wizard as a user would (the steps of teqa-client-drive, app/DriveSteps.h).
#include "app/ClientStartup.h"
#include "app/DriveSteps.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/LoginFrm.h"
#include "core/forms/UiSeams.h"
#include "exchange/ImportStuFrm.h"
#include "exchange/ImportTargets.h"
#include "exchange/ImportXsFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Roll.h"
#include "protocol/Values.h"

#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

QString Argument(const QStringList& args, const QString& name)
{
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

using drivesteps::Print;

bool OpenWizard(const TImportTarget& target, const QStringList& args)
{
    TClientDataSet data;
    MakeImportTargetDataSet(target, data);
    const QString school = Argument(args, QStringLiteral("--school")).isEmpty() ? SchoolInfo.XXDM : Argument(args, QStringLiteral("--school"));
    QString schoolName;
    MBDataModule->CodeToText(QStringLiteral("XX"), QStringLiteral("XXDM"), schoolName, QStringLiteral("XXMC"), school);
    if (schoolName.isEmpty() && school == SchoolInfo.XXDM)
        schoolName = SchoolInfo.XXMC; // the bureau is no school of the code table
    const QString caption = QString::fromUtf8(target.Caption);
    const QString table = QString::fromLatin1(target.Table);
    if (table == QLatin1String("XS_JBXX")) {
        const QString grade = Argument(args, QStringLiteral("--grade"));
        TClientDataSet rules;
        namespace jbxx = protocol::open_xs_jbxx;
        rules.SetData(teqa::openProc(jbxx::Proc, jbxx::RequiredFields, protocol::Values<jbxx::Proc>{{"school", school}}));
        return ShowImportXsForm(QString(), caption, table, QStringLiteral("xs3.xls"), &data, school, schoolName, grade, QString(),
                                Argument(args, QStringLiteral("--class-type")), QString(), QStringLiteral("否"), QStringLiteral("否"),
                                &rules);
    }
    if (target.TermRecord)
        return ShowImportPYKQForm(QString(), caption, table, QStringLiteral("xsimport3.xls"), &data, school, schoolName, target.NavId);
    return ShowImportStuForm(QString(), caption, table, QStringLiteral("xsimport3.xls"), &data, school, schoolName, target.NavId);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const TImportTarget* target = FindImportTarget(Argument(args, QStringLiteral("--table")));
    if (!target) {
        std::fputs("usage: teqa-import --table XS_JL|XS_CF|XS_PY|XS_KQ|XS_RZQK|XS_KNBZ|XS_JBXX [--grade NJM] [--class-type BJLXM]"
                   " [--school XXDM] [--user NAME --password TEXT] [--do STEP ...]\n",
                   stderr);
        return 2;
    }
    const QString user = Argument(args, QStringLiteral("--user"));
    const QString password = Argument(args, QStringLiteral("--password"));
    drivesteps::Take(args);
    if (drivesteps::Given())
        drivesteps::Install([](QDialog& login) { return login.exec(); });
    TStartupSeams seams;
    if (!user.isEmpty())
        seams.BeforeLogin = [user, password](TLoginForm& login) {
            // Answered as soon as it shows: the account of the command line.
            QTimer::singleShot(0, &login, [&login, user, password] {
                login.cedtUserName->setText(user);
                login.cedtPassword->setText(password);
                login.PasswordTyped = true;
                login.btnLogin->click();
            });
        };
    seams.MainWindowShown = [target, args](QWidget& window) {
        QTimer::singleShot(0, &window, [target, args, &window] {
            bool imported = false;
            UiSeams::Guard([&] { imported = OpenWizard(*target, args); });
            Print(QStringLiteral("imported: %1").arg(imported ? QStringLiteral("yes") : QStringLiteral("no")));
            // The wizard was the errand: end without the main window's "确实要退出本系统吗?".
            window.hide();
            QCoreApplication::quit();
        });
    };
    return RunClient(seams);
}
