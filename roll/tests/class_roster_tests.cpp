// The register's class roster over a roster packet: its caption counts the students in school by
// sex whatever the roster's filter, "全部" shows every column, and the column chooser turns them.
#include "exchange/tests/print_fixture.h"

#include "roll/SetGridFieldFrm.h"
#include "roll/XsJbxxClassFrm.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>

// Its own namespace: the test files of a binary are compiled together.
namespace class_roster_tests {

namespace {

using namespace printtest;

using ClassRoster = PrintDataTest;

TEST_F(ClassRoster, CountsBySexShowsTheFixedColumnsAndTheChooserTurnsThem)
{
    QList<QStringList> rows;
    for (int i = 0; i < 30; ++i)
        rows << QStringList{QString::number(i), U("学生"), i < 16 ? "0" : i < 29 ? "1" : "9", U("男")};
    TClientDataSet roster;
    roster.SetData(Packet({"BNBH", "XM", "XBM", "XBSM", "CSRQ", "MZSM", "XJFH", "SFZ", "JTDZ"}, rows));
    roster.SetFilter(QStringLiteral("XBM='0'"));
    roster.SetFiltered(true);
    TXsJbxxClassForm form(roster, QString(), QStringLiteral("X1"), U("否"), U("一年级(1)班"), QStringLiteral("C1"),
                          QStringLiteral("31"));
    EXPECT_EQ(form.windowTitle(), U("一年级(1)班(共30位在校生,男16,女13)"));
    auto shownColumns = [&] {
        QStringList names;
        for (int i = 0; i < form.dbgRoster->ColumnCount(); ++i) {
            if (form.dbgRoster->Column(i)->Visible)
                names << form.dbgRoster->Column(i)->FieldName;
        }
        return names;
    };
    const QStringList fixed{"BNBH", "XM", "XBSM", "CSRQ", "MZSM", "XJFH"};
    EXPECT_EQ(shownColumns(), fixed);
    form.ckbAll->setChecked(true);
    EXPECT_EQ(shownColumns(), (fixed + QStringList{"SFZ", "JTDZ"}));
    form.ckbAll->setChecked(false);
    EXPECT_EQ(shownColumns(), fixed);
    EXPECT_FALSE(form.actYJK->isEnabled());
    EXPECT_TRUE(form.actHMC->isEnabled());

    TSetGridFieldForm chooser(form.dbgRoster);
    ASSERT_EQ(chooser.cklbField->count(), 8);
    EXPECT_EQ(chooser.cklbField->item(6)->checkState(), Qt::Unchecked);
    chooser.actInvert->trigger();
    chooser.actOkExecute();
    EXPECT_EQ(shownColumns(), (QStringList{"SFZ", "JTDZ"}));
}

} // namespace

} // namespace class_roster_tests
