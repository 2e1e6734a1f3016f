// A function opened again and again leaves nothing alive of its earlier opens: once the main loop
// has run the deferred deletions, only the open function's pages exist, and the pages and client
// datasets alive after every round equal those after the first.
#include "app/tests/function_rounds.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace page_memory_tests {

using functionrounds::FunctionRounds;

class PageMemory : public FunctionRounds {};

TEST_F(PageMemory, RoundsOfTheSameFunctionsLeaveNothingBehind)
{
    // The status change register first: 17 pages, the most of any function.
    const QList<int> functions = {33, 35, 37, 26};
    struct Alive {
        int Pages, DataSets;
    };
    QList<Alive> rounds;
    for (int round = 0; round < 4; ++round) {
        for (int id : functions) {
            Open(id);
            ReturnToLoop();
            // Only the open function's pages are alive.
            ASSERT_EQ(LivePages(), FunctionPages(id).Classes.size()) << "function " << id << ", round " << round + 1;
        }
        rounds.append({LivePages(), LiveClientDataSets()});
    }
    for (int round = 1; round < rounds.size(); ++round) {
        EXPECT_EQ(rounds[round].Pages, rounds[0].Pages) << "round " << round + 1;
        EXPECT_EQ(rounds[round].DataSets, rounds[0].DataSets) << "round " << round + 1;
    }
}

} // namespace page_memory_tests
