// The administration's routines without a server: the sort dialog's moves and the web accounts'
// random passwords.
#include "admin/UserGroupSortFrm.h"
#include "admin/UserInitDFrm.h"

#include <QListWidget>
#include <QSet>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_routines_tests {

namespace {

QStringList Items(const QListWidget& list)
{
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.item(i)->text();
    return items;
}

// The up button moves (i, i - 1), the down button (i, i + 1), on the list A B C D.
TEST(MoveListBoxItem, MovesOnePlaceAndSelectsTheTarget)
{
    const struct {
        int Source, Target;
        const char* Order;
        int Selected;
    } moves[] = {
        {1, 0, "B A C D", 0},  // up
        {2, 3, "A B D C", 3},  // down onto the last place
        {1, 2, "A C B D", 2},  // down in the middle
        {3, 2, "A B D C", 2},  // the last one up
        {0, -1, "A B C D", -1}, // the first one up: nothing moves, nothing selected
        {3, 4, "A B C D", 3},  // the last one down: nothing moves, it stays selected
        {2, 2, "A B C D", 2},  // onto itself
    };
    for (const auto& m : moves) {
        QListWidget list;
        list.addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        list.setCurrentRow(m.Source);
        MoveListBoxItem(&list, m.Source, m.Target);
        EXPECT_EQ(Items(list).join(QLatin1Char(' ')), QLatin1String(m.Order)) << m.Source << "->" << m.Target;
        EXPECT_EQ(list.currentRow(), m.Selected) << m.Source << "->" << m.Target;
    }
}

TEST(RandomPassword, DrawsEveryOneOfTheSixtyTwoCharactersAndNothingElse)
{
    EXPECT_EQ(RandomPassword(0), QString());
    EXPECT_EQ(RandomPassword(-3), QString());
    EXPECT_EQ(RandomPassword(6).size(), 6);
    QSet<QChar> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString password = RandomPassword(62);
        ASSERT_EQ(password.size(), 62);
        for (QChar c : password)
            seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 62);
    for (QChar c : seen)
        EXPECT_TRUE(c.isDigit() || (c.unicode() < 128 && c.isLetter())) << QString(c).toStdString();
    EXPECT_TRUE(seen.contains(QLatin1Char('Z')));
}

} // namespace

} // namespace admin_routines_tests
