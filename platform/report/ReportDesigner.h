#pragma once
// TReportDesigner: the template editor behind "设计模板". It edits one template file: the tree of
// pages, bands and objects on the left with the fields of the open data slots below it (double-click
// or drag a field onto a band to insert it), the page on the canvas in the middle, the properties
// of the selection on the right. Tool bar: save, undo, delete, add band, add page, the five object
// kinds, the grid step, snapping, grid lines and zoom. Saving checks every expression first and
// writes the file through the template writer, so the file loads back as it was edited; closing
// with unsaved changes asks whether to save.
#include "platform/report/ReportDesignDoc.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QFormLayout;
class TReportDataSets;
class TReportDesignCanvas;

class TReportDesigner : public QDialog {
    Q_OBJECT
public:
    // Loads the file (AppError when it is no template of ours). data: the slots whose fields are
    // offered for insertion (may be nullptr).
    TReportDesigner(const QString& fileName, const TReportDataSets* data = nullptr, QWidget* parent = nullptr);
    ~TReportDesigner() override;

    // ---- Components
    QToolBar* tlbMain;
    QAction* actSave;
    QAction* actUndo;
    QAction* actDelete;
    QAction* actAddPage;
    QToolButton* btnAddBand;   // its menu holds one action per band kind ("actBand" + kind name)
    QAction* actMemo;
    QAction* actLine;
    QAction* actShape;
    QAction* actPicture;
    QAction* actCheckBox;
    QAction* actRichText;
    QAction* actCrossTab;
    QAction* actGradient;
    QComboBox* cobGrid;        // grid step
    QAction* actSnap;
    QAction* actShowGrid;
    QComboBox* cobZoom;
    QTreeWidget* tvReport;     // pages, bands and objects
    QTreeWidget* tvFields;     // the open slots' fields and the variables
    TReportDesignCanvas* Canvas;
    QScrollArea* sbxCanvas;
    QScrollArea* sbxProps;
    QLabel* lblPosition;

    TReportDesignDoc& Doc() { return m_doc; }
    const QString& FileName() const { return m_fileName; }

    // Checks the expressions, then writes the file; false (with a message) when refused.
    bool Save();
    void AddBand(TBandKind kind);
    // Inserts a field text ("[cdsMaster.XM]") as the selected empty text object's text, or as a new
    // text object in the current band.
    void InsertField(const QString& text);
    // The property editor of the selection named (for example "propLeft"), or nullptr.
    QWidget* PropertyEditor(const QString& name) const;

    // Asks whether to save unsaved changes; stays open when a wanted save fails.
    void reject() override;

private:
    enum class Focus { Report, Page, Selection };

    void BuildToolBar();
    void BuildFields();
    void DocChanged();
    void RebuildTree();
    void TreeSelected(QTreeWidgetItem* item);
    void SelectionChanged();
    void UpdateTitle();
    bool ConfirmClose();
    void Guard(const std::function<void()>& f);

    // The property panel (ReportDesignerProps.cpp).
    void RebuildProps();
    void ReportProps(QFormLayout* form);
    void PageProps(QFormLayout* form, int page);
    void BandProps(QFormLayout* form, const TBandRef& ref);
    void ObjectProps(QFormLayout* form, const TObjectRef& ref);
    void Edit(const QString& key, const std::function<void(TReportTemplate&)>& change);

    TReportDesignDoc m_doc;
    QString m_fileName;
    const TReportDataSets* m_data;
    Focus m_focus = Focus::Selection;
    bool m_editingProps = false;
    bool m_syncing = false;
    QWidget* m_propsWidget = nullptr;
    std::vector<std::pair<QTreeWidgetItem*, std::function<void()>>> m_treeTargets;
};
