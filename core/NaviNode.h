#pragma once
// The index-tree node record that the navigator hands to pages: the node's level and the codes
// and names of the node and all its ancestors (fields below the node's own level stay empty).
#include <QString>

struct TNaviNode {
    int Level = -1; // 0..4; -1 = no node
    QString Level0Code;
    QString Level0Name;
    QString Level1Code;
    QString Level1Name;
    QString Level2Code;
    QString Level2Name;
    QString Level3Code;
    QString Level3Name;
    QString Level4Code;
    QString Level4Name;
    QString GradeCode;     // from a composite level-2 code
    QString ClassKindCode; // from a composite level-2 code

    bool operator==(const TNaviNode&) const = default;
};
