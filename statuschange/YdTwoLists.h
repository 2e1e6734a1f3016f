#pragma once
// The class moves' frame: the node's list on the left under its name and count, another list on
// the right under a pick (a school or a class) and its count, and a column of buttons between.
#include <QList>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QSplitter;
class QVBoxLayout;
class QWidget;

struct TYdTwoListsText {
    const char* SourceCaption; // before the node's name
    const char* SourceName;    // the name label's object name
    const char* TargetCaption; // before the pick
    const char* PickName;      // the pick's object name
    const char* CountCaption;  // before both counts
};

struct TYdTwoLists {
    // Builds the frame into AParent's layout; the grids and their feet go into Source and Target,
    // the buttons into the column through AddButtons.
    TYdTwoLists(QWidget* AParent, const TYdTwoListsText& AText);

    QSplitter* Splitter = nullptr;
    QWidget* SourcePanel = nullptr; // the left list's parent
    QWidget* TargetPanel = nullptr; // the right list's parent
    QWidget* Buttons = nullptr;     // the column's parent
    QLabel* SourceName = nullptr;
    QLabel* SourceCount = nullptr;
    QComboBox* Pick = nullptr;
    QLabel* TargetCount = nullptr;
    QVBoxLayout* Source = nullptr;
    QVBoxLayout* Target = nullptr;

    // The column's buttons, centred top to bottom.
    void AddButtons(const QList<QWidget*>& AButtons) const;
    // The code behind the pick's choice, empty while nothing is chosen.
    QString PickedCode() const;
    // The two lists share the width evenly around the button column.
    void Spread() const;
};

