#pragma once
// The navigation records: the function-tree node, the index-tree node and the parameter a page
// passes when it asks for the index tree to be rebuilt.
//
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

// The data of a function-tree node (one row of "login_open_main_node"); also the global
// IndexLevels, whose five level kinds a page sets before it asks for the index tree to be rebuilt.
struct TBaseTreeNode {
    int ParentId = 0;      // PARENT_FOLDER_ID, 0 for a root
    int NodeId = 0;        // CPN_ID: selects the page classes
    QString NodeCaption;   // CPN_NM
    int NaviLevel1 = 0;    // kind of index level 0 .. 4; 0 = the level does not exist
    int NaviLevel2 = 0;
    int NaviLevel3 = 0;
    int NaviLevel4 = 0;
    int NaviLevel5 = 0;

    bool operator==(const TBaseTreeNode&) const = default;
};

// Passed by pointer with WM_REBUILD_INDEX; the navigator keeps a copy. Nothing in the record is
// read by the shell: pages use it to find their own request again.
struct TMsgParam {
    int Kind = 0;
    QString Text;

    bool operator==(const TMsgParam&) const = default;
};

// The five index levels a page sets before it rebuilds the index tree.
extern TBaseTreeNode IndexLevels;
