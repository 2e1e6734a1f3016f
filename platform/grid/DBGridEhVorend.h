#pragma once
// The system's two grid classes.
//
// TDBGridEhVorend: every column title is a sort button (markers move on each click) and a grid
// without columns shows one per field.
//
// TDBGridEhVorendEx adds
//   - title-click sorting of the dataset: the first click sorts ascending, each further click on
//     the same title reverses; while the dataset is being edited a click drops the grid's order
//     instead. The grid's order lives in index definitions of its own, so indexes that a page
//     defined for itself are never touched;
//   - the context menu (row insert/edit/delete/post, copy row, copy column, export, automatic
//     widths, grid style, the column submenu and the column dialog), built the first time it
//     opens over an open dataset; items a form adds to PopupMenu() survive rebuilds;
//   - Ctrl+Del deletes the current row where the menu offers its delete;
//   - the grid style file (INI, section "DBGridEhVorend-BASE"), read only with ApplyGridStyle.
// A field with Tag 110 is never offered by the column submenu or the column dialog; a field that
// is hidden when the menu is first built gets that mark.
#include "platform/grid/DBGridEh.h"

#include <QIcon>
#include <QString>

class QAction;
class QKeyEvent;
class QMenu;

// The picture of an item of the grid's own menu, by its option's name ("DataRowAllowInsert").
QIcon GridMenuIcon(const QString& resourceName);

class TDBGridEhVorend : public TDBGridEh {
    Q_OBJECT
public:
    explicit TDBGridEhVorend(QWidget* parent = nullptr);

    // With a dataset: every column title becomes a title button; a grid without columns of its
    // own gets one column per field (title: the field's label, no marker).
    void PrepareColumns();
};

struct TDBGridEhOtherOptions {
    bool GridColumnAutoSort = false; // kept for forms; read by nothing
    bool ApplyGridStyle = false;     // load and offer the stored grid style
    bool AutoCalFieldsWidth = false; // kept for forms; read by nothing
};

struct TDBGridEhPopupMenuOptions {
    bool FieldMenuDisplay = true;
    bool FieldMenuCustomizable = true;
    bool DataRowAllowCopy = true;
    bool DataColumnAllowCopy = true;
    bool DataRowAllowInsert = false;
    bool DataRowAllowEdit = false;
    bool DataRowAllowDelete = false;
    bool DataRowAllowPost = false;
    bool DataRowAllowExport = true;
    bool DBGridEhVorendStyle = true;
    bool AutoFitColWidths = true; // read by nothing
};

class TDBGridEhVorendEx : public TDBGridEhVorend {
    Q_OBJECT
public:
    static constexpr int HiddenFieldTag = 110;
    static constexpr int OwnItemHelpContext = 8; // marks the grid's own menu items

    explicit TDBGridEhVorendEx(QWidget* parent = nullptr);
    ~TDBGridEhVorendEx() override;

    TDBGridEhOtherOptions& DBGridEhOtherOptions() { return m_otherOptions; }
    TDBGridEhPopupMenuOptions& DBGridEhPopupMenuOptions() { return m_menuOptions; }
    bool DBGridEhPopupMenu() const { return m_ownMenu; }
    void SetDBGridEhPopupMenu(bool on) { m_ownMenu = on; }
    // The context menu; forms may add their items to it.
    QMenu* PopupMenu() const { return m_menu; }
    QMenu* ColumnMenuItem() const { return m_columnMenu; }
    bool MenuNeedsBuild() const { return m_menuNeedsBuild; }

    // Call once the form has set the grid up: PrepareColumns, then LoadStyle.
    void Loaded();

    virtual void ApplyFieldVisibility();
    virtual void BuildPopupMenu();
    virtual void CustomizeFields();

    // The menu's commands, also for forms.
    // Asks, then deletes the current row (the menu's delete and Ctrl+Del, where the options allow).
    void DeleteCurrentRow();
    void CopyCurrentRow();
    void CopyCurrentColumn();
    void ExportDataSet();
    void ShowStyleDialog();

    // ---- Grid style file
    // The folder of the style file (the client's folder); by default the user's configuration folder.
    static void SetStyleDirectory(const QString& directory);
    static QString StyleFileName(); // the folder + "/DBGridEhConfigFile.dll"
    void SaveStyle();
    void LoadStyle(); // only with ApplyGridStyle and an existing file

protected:
    void TitleBtnClick(int column) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMenu* ContextMenu() override;

private:
    void SortByColumn(int column);
    void DropGridOrder();
    QAction* AddOwnAction(const QString& text, const QString& resourceName);
    void AddOwnSeparator();

    TDBGridEhOtherOptions m_otherOptions;
    TDBGridEhPopupMenuOptions m_menuOptions;
    bool m_ownMenu = true;
    bool m_menuNeedsBuild = true;
    QMenu* m_menu;
    QMenu* m_columnMenu;
    QString m_sortIndexName;  // the grid's own descending index while it is the order
    QString m_sortFieldNames; // the grid's ascending order while it is the order
};
