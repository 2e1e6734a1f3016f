// The shell's windows saved as pictures for a look by eye: the main window with its help menu, the
// control panel and the navigator floating, the settings dialog, the about box, the login help and
// a grid's own menu. Runs only when TEQA_SCREENSHOT_DIR names a folder, for example under Xvfb:
// xvfb-run -a env QT_QPA_PLATFORM=xcb TEQA_SCREENSHOT_DIR=/tmp/shots shell_tests --gtest_filter='Screenshot.*'
#include "core/StdGlbal.h"
#include "core/forms/CcAbout.h"
#include "core/forms/ShowHelpFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Packet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/tests/stand_in_navi.h"
#include "shell/ControlFrm.h"
#include "shell/DockSite.h"
#include "shell/MainBFrm.h"
#include "shell/NaviBFrm.h"
#include "shell/SetSystemFrm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace screenshot_tests {

namespace {

using shell_stand_in::TStandInNavi;

void Save(QWidget* widget, const QString& file)
{
    widget->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
    QTest::qWait(50);
    EXPECT_TRUE(widget->grab().save(QDir(qEnvironmentVariable("TEQA_SCREENSHOT_DIR")).filePath(file))) << file.toStdString();
}

} // namespace

TEST(Screenshot, ShellWindows)
{
    const QString dir = qEnvironmentVariable("TEQA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TEQA_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    QTemporaryDir client;
    qputenv("TEQA_CLIENT_DIR", client.path().toUtf8());
    const TSysInfo saved = SysInfo;
    SysInfo.UserId.clear();
    SysInfo.LoginName = QStringLiteral("xxuser");
    SysInfo.UserName = QStringLiteral("王晓梅");
    SysInfo.UserType = QStringLiteral("4");
    SysInfo.ServerDate = QStringLiteral("2026/12/17");
    {
        TMainBaseForm main(nullptr, false);
        main.resize(1000, 640);
        main.lblMsg->setText(QStringLiteral("※ 您有 2 条新消息,1 条系统消息,请接收!"));
        main.lblMsg->setEnabled(true);
        Save(&main, QStringLiteral("main.png"));
        main.popDohelp->popup(main.mapToGlobal(QPoint(200, 50)));
        Save(main.popDohelp, QStringLiteral("main-help-menu.png"));
        main.popDohelp->hide();

        // The panel floating over the main window, the information pane in its place.
        ControlForm->show();
        main.ShowInfoPane(false);
        main.PanelDock->ManualFloat(main.mapToGlobal(QPoint(300, 150)));
        ControlForm->setWindowTitle(QStringLiteral("学生基本信息登记"));
        Save(ControlForm, QStringLiteral("panel-floating.png"));
        Save(&main, QStringLiteral("main-panel-floating.png"));
        main.PanelDock->ManualDock(main.pnlDock);
        Save(&main, QStringLiteral("main-panel-docked.png"));

        auto* navi = new TStandInNavi(main.pnlNavi);
        main.Navigator->hide(); // the stand-in: the pane holds the navigator alone, as in the client
        main.pnlNavi->layout()->addWidget(navi);
        for (const char* name : {"学籍管理", "学生基本信息登记", "学生照片导出"})
            new QTreeWidgetItem(navi->tvTreeComp, QStringList{QString::fromUtf8(name)});
        auto* boy = new QTreeWidgetItem(navi->tvTreeData, QStringList{QStringLiteral("01-张晓东")});
        boy->setIcon(0, TNaviBaseForm::PersonNodeIcon(QStringLiteral("0")));
        auto* girl = new QTreeWidgetItem(navi->tvTreeData, QStringList{QStringLiteral("02-李晓梅")});
        girl->setIcon(0, TNaviBaseForm::PersonNodeIcon(QStringLiteral("1")));
        navi->tvTreeData->setCurrentItem(boy);
        TDockDragger* dock = main.MakeNavigatorDockable(navi);
        dock->ManualFloat(main.mapToGlobal(QPoint(60, 120)));
        Save(navi, QStringLiteral("navigator-floating.png"));
        navi->pgcNavi->setCurrentIndex(1);
        Save(navi, QStringLiteral("navigator-index-floating.png"));
        dock->ManualDock(main.pnlNavi);
        Save(&main, QStringLiteral("main-navigator-docked.png"));
    }

    // The about box reads the program's version block: the test binary has none, the client has.
    QFile versioned(client.filePath(QStringLiteral("teqa-client")));
    ASSERT_TRUE(versioned.open(QIODevice::WriteOnly));
    versioned.write("head" + FileVersionBlock(3, 0, 9, 0) + "tail");
    versioned.close();
    UiSeams::SetModalHook([&versioned](QDialog& d) {
        if (auto* about = qobject_cast<TAboutForm*>(&d))
            about->ShowVersionInfo(versioned.fileName());
        Save(&d, QStringLiteral("dialog-%1.png").arg(d.metaObject()->className()));
        return int(QDialog::Rejected);
    });
    bool reset = false;
    ShowSetSystemForm(reset);
    ShowLoginHelp(QStringLiteral("3.0.9.0"), QString());
    TCcAbout about;
    about.ShowAboutBox();
    UiSeams::SetModalHook({});

    QList<TFieldDef> fields;
    for (const char* name : {"XH", "XM"}) {
        TFieldDef def;
        def.Name = QString::fromLatin1(name);
        def.DataType = ftString;
        def.Size = 20;
        fields << def;
    }
    TPacketWriter writer(fields);
    writer.AddRow({QStringLiteral("0001"), QStringLiteral("张晓东")});
    writer.AddRow({QStringLiteral("0002"), QStringLiteral("李晓梅")});
    TClientDataSet students;
    students.SetData(writer.Packet());
    TDataSource source(&students);
    TDBGridEhVorendEx grid;
    grid.SetDataSource(&source);
    TDBGridEhPopupMenuOptions& o = grid.DBGridEhPopupMenuOptions();
    o.DataRowAllowInsert = o.DataRowAllowEdit = o.DataRowAllowDelete = o.DataRowAllowPost = true;
    grid.DBGridEhOtherOptions().ApplyGridStyle = true;
    grid.resize(400, 200);
    Save(&grid, QStringLiteral("grid.png"));
    grid.ShowContextMenu(grid.mapToGlobal(QPoint(20, 40)));
    Save(grid.PopupMenu(), QStringLiteral("grid-menu.png"));
    grid.PopupMenu()->hide();

    SysInfo = saved;
    qunsetenv("TEQA_CLIENT_DIR");
}

} // namespace screenshot_tests
