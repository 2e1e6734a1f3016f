// teqa-client-drive: runs the client's start-up without anyone at the screen. It answers the
// login dialog with the account given on its command line, trusts a new server certificate
// (printing its fingerprint), prints every message the client shows and the session record of the
// main window, then ends. With --floor it only opens an empty window: the floor of the start-up
// benchmark. Each run prints "shown-ns: N", the wall-clock time at which the window was shown.
//
//   teqa-client-drive --user NAME --password TEXT [--save]
//   teqa-client-drive --floor
#include "ClientStartup.h"
#include "LoginFrm.h"
#include "StandInMainWindow.h"
#include "UiSeams.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

void Print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PrintShownTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    Print(QStringLiteral("shown-ns: %1").arg(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
}

QString Argument(const QStringList& args, const QString& name)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--floor"))) {
        QWidget window;
        window.resize(640, 360);
        window.show();
        QTimer::singleShot(0, &app, [] {
            PrintShownTime();
            QCoreApplication::quit();
        });
        return QApplication::exec();
    }
    const QString user = Argument(args, QStringLiteral("--user"));
    const QString password = Argument(args, QStringLiteral("--password"));
    const bool save = args.contains(QStringLiteral("--save"));
    if (user.isEmpty()) {
        std::fputs("usage: teqa-client-drive --user NAME --password TEXT [--save] | --floor\n", stderr);
        return 2;
    }

    UiSeams::SetMessageHook([](const UiSeams::TMessageRequest& request) {
        Print(QStringLiteral("message: %1").arg(QString(request.Text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        return (request.Buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    UiSeams::SetModalHook([&](QDialog& dialog) {
        auto* login = qobject_cast<TLoginForm*>(&dialog);
        if (!login) {
            Print(QStringLiteral("window: %1").arg(dialog.windowTitle()));
            return int(QDialog::Rejected);
        }
        Print(QStringLiteral("login: %1 at %2").arg(user, login->cobIP->currentText()));
        login->cedtUserName->setText(user);
        if (!password.isEmpty() || !login->PasswordTyped) {
            login->cedtPassword->setText(password);
            login->PasswordTyped = !password.isEmpty() || login->SavedSecret.isEmpty();
        }
        login->ckbSave->setChecked(save || login->ckbSave->isChecked());
        login->btnLogin->click();
        if (login->result() != QDialog::Accepted || !login->MainWindow) {
            Print(QStringLiteral("login failed"));
            std::exit(1);
        }
        return int(QDialog::Accepted);
    });

    TStartupSeams seams;
    seams.MainWindowShown = [](QWidget& window) {
        PrintShownTime();
        if (auto* main = qobject_cast<TStandInMainForm*>(&window))
            Print(main->SessionText());
        QCoreApplication::quit();
    };
    return RunClient(seams);
}
