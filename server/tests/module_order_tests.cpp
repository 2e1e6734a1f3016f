// The modules' declared order, checked at start-up, and the listing of every procedure's ops.
#include "server/core/ProcedureRegistry.h"
#include "server/procedures/Procedures.h"

#include "platform/dataset/AppError.h"

#include <gtest/gtest.h>
#include <algorithm>

// Its own namespace: the test files of a binary are compiled together.
namespace module_order_tests {

using namespace server;

namespace {

AreaModule Module(const char* name, QStringList after = {})
{
    AreaModule m;
    m.Name = name;
    m.After = std::move(after);
    return m;
}

TEST(ModuleOrder, AModuleBeforeWhatItNeedsIsRefused)
{
    EXPECT_NO_THROW(CheckModuleOrder(AreaModules()));
    EXPECT_NO_THROW(CheckModuleOrder({Module("a"), Module("b", {QStringLiteral("a")})}));
    const QList<QList<AreaModule>> refused{
        {Module("b", {QStringLiteral("a")}), Module("a")}, // before what it needs
        {Module("b", {QStringLiteral("c")}), Module("a")}, // needs a module not listed
        {Module("a"), Module("a")},                        // listed twice
    };
    for (const QList<AreaModule>& modules : refused)
        EXPECT_THROW(CheckModuleOrder(modules), AppError);
}

// Each op names the file that registered it, also when another module added it to the procedure.
TEST(ModuleOrder, TheListingNamesEachOpsRightAndFile)
{
    ProcedureRegistry registry;
    RegisterAllProcedures(registry);
    const QStringList lines = ProcedureListing(registry);
    const auto lineOf = [&lines](const QString& start) {
        for (const QString& l : lines)
            if (l.startsWith(start))
                return l.split(QLatin1Char('\t'));
        return QStringList();
    };
    const QStringList awards = lineOf(QStringLiteral("open_xs_jl\t1\t"));
    ASSERT_EQ(awards.size(), 4);
    EXPECT_FALSE(awards[2].isEmpty());
    EXPECT_EQ(awards[3], QStringLiteral("server/procedures/termrecords/AwardsPunishments.cpp"));
    EXPECT_EQ(lineOf(QStringLiteral("open_xs_yd_zx_delete\t7\t")).value(3),
              QStringLiteral("server/procedures/transfers/ProvinceMoves.cpp"));
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(), [](const QString& x, const QString& y) {
        return x.section(QLatin1Char('\t'), 0, 0).toLower() < y.section(QLatin1Char('\t'), 0, 0).toLower();
    }));
}

} // namespace

} // namespace module_order_tests
