#pragma once
// The wizards' page of the items to import, for the imports whose user chooses the columns: the
// items offered and those chosen, each entry the item's caption with its field name as data,
// moved by ">", ">>", "<", "<<", a double click or by dragging the selected entries across.
#include <QListWidget>
#include <QStringList>

class QPushButton;
class QWidget;

// A list that takes a drop of its partner list's selected entries, and only of them.
class TImportItemList : public QListWidget {
    Q_OBJECT
public:
    explicit TImportItemList(QWidget* parent = nullptr);
    TImportItemList* Partner = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool FromPartner(const QDropEvent* event) const;
};

class TImportItemPicker : public QWidget {
    Q_OBJECT
public:
    // Added as the tab ACaption of the wizard's parameter pages, the ones holding ACommon.
    TImportItemPicker(QWidget* ACommon, const QString& ACaption);

    TImportItemList* lbSrc = nullptr;
    TImportItemList* lbSel = nullptr;
    QPushButton* spdAdd = nullptr;
    QPushButton* spdAddAll = nullptr;
    QPushButton* spdDel = nullptr;
    QPushButton* spdDelAll = nullptr;

    // An entry offered.
    void Offer(const QString& ACaption, const QString& AField);
    bool IsEmpty() const { return lbSrc->count() == 0 && lbSel->count() == 0; }
    // The chosen entries' field names in their order.
    QStringList ChosenFields() const;
    // Brings this page to the front.
    void ShowPage();

    // The selected entries (last first) or all entries (in order) of AFrom move to the end of ATo.
    static void MoveItems(QListWidget* AFrom, QListWidget* ATo, bool AAll);
};
