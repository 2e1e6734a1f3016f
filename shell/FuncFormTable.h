#pragma once
// The function-form table: which page classes a function node opens, page 0 first. A node
// without a row opens the folder page alone. Later subsystems register the classes by these
// names; the table itself is data and holds no class.
#include <QList>
#include <QString>
#include <QStringList>

// The folder page that lists a node's children; opened for every node id without a row.
inline constexpr const char* kSubNodeSelectForm = "TSubNodeSelectForm";

struct TFunctionPages {
    QStringList Classes; // page 0 first
    int High = 0;        // highest page index (Classes.size() - 1)
};

// The pages of a function node.
TFunctionPages FunctionPages(int nodeId);
// True when the node has a row of its own (false: the folder page).
bool HasFunctionRow(int nodeId);
// Every node id with a row, ascending.
QList<int> FunctionRowIds();
// Every class named by the table (each once), including the folder page.
QStringList FunctionFormClasses();
