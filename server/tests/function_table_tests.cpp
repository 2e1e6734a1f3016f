// The client's function-form table and the server's function catalogue name the same functions:
// every row of the table is a function (a node without children) of the catalogue, and every
// function of the catalogue has a row, so no node opens an empty folder page or a page the
// server has no right for. The table's source is compiled into this binary (it is plain data), so
// the client core does not link the server.
#include "shell/FuncFormTable.h"

#include "server/rights/Rights.h"

#include <QSet>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace function_table_tests {

TEST(FunctionTable, RowsAndCatalogueFunctionsAreTheSameNodes)
{
    QSet<int> nodes;
    QSet<int> folders;
    for (const server::rights::FunctionNode& n : server::rights::FunctionCatalogue()) {
        nodes.insert(n.Id);
        folders.insert(n.ParentId);
    }
    QSet<int> rows;
    for (int id : FunctionRowIds()) {
        rows.insert(id);
        EXPECT_TRUE(nodes.contains(id)) << "row " << id << " is not in the catalogue";
        EXPECT_FALSE(folders.contains(id)) << "row " << id << " is a folder of the catalogue";
    }
    for (int id : nodes) {
        if (!folders.contains(id)) {
            EXPECT_TRUE(rows.contains(id)) << "function " << id << " has no row";
        }
    }
}

} // namespace function_table_tests
