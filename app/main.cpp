// teqa-client: the student-records client. "--local FOLDER" opens a school's term-data copy in
// that folder without a server.
#include "app/ClientStartup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TStartupSeams seams;
    const QStringList args = QCoreApplication::arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--local")); at >= 0 && at + 1 < args.size())
        seams.LocalFolder = args.at(at + 1);
    return RunClient(seams);
}
