// teqa-client: the student-records client. It takes no arguments.
#include "app/ClientStartup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunClient();
}
