#pragma once
// The evaluation's read-only lists behind node 1506: per student of a class every item's level or
// the four domain levels (TPjQueryListForm), and per class of a grade the counts of one item's
// levels or of the domain levels with the grade's total (TPjTjListForm). Both load student by
// student or class by class under the progress window, whose "终止" keeps the rows loaded so far.
#include "core/forms/DialogFrm.h"
#include "evaluation/PjData.h"
#include "shell/QueryListBaseFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QObject>

#include <memory>
#include <vector>

class QLineEdit;
class QTreeWidget;
class QWidget;

namespace PjQuery {

// The levels a student's rows give the four-domain list: "2A1P" (A, P, E in that order, without
// a letter counted 0; the letters compared without regard to case).
QString LevelCounts(const QStringList& levels);
// The grade's total text of a count: "12 (30.00%)" with places decimals of the share of all
// students; "0 (0.00%)" (or "0 (0%)") without students.
QString TotalText(int count, int students, int places);

} // namespace PjQuery

// Column titles "a|b|c" as a tree of title parts: a node stands over the columns its part heads,
// neighbouring columns with equal leading parts share one node; a column's last part is a leaf.
// Display is the part, Qt::UserRole the first column and Qt::UserRole + 1 the last.
class TTitleTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TTitleTreeModel(QObject* parent = nullptr);
    ~TTitleTreeModel() override;

    void SetTitles(const QStringList& titles);
    QStringList Titles() const { return m_titles; }
    int Depth() const { return m_depth; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    struct Node;

private:
    Node* NodeOf(const QModelIndex& index) const;
    QStringList m_titles;
    std::unique_ptr<Node> m_root;
    int m_depth = 0;
};

// Paints a grid's header with its titles split at "|" (or across lines) as spanned cells; the
// header keeps its own sizes, clicks and sorting.
class TSpannedTitles : public QObject {
    Q_OBJECT
public:
    explicit TSpannedTitles(QHeaderView* header);
    TTitleTreeModel* Titles() const { return m_titles; }
    // The titles read anew from the header's model.
    void Refresh();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Paint();
    QHeaderView* m_header;
    TTitleTreeModel* m_titles;
};

// What the two lists share: entered from the selector page with its TPjData, an index of the
// school, its grades and below them the kind ALevel3; a grade node loads, any other shows none.
class TPjListBaseForm : public TQueryListBaseForm {
    Q_OBJECT
public:
    TPjData PjData;

    std::array<int, 5> IndexLevelsFor() const override { return {108, 208, m_level3, 0, 0}; }
    QString CaptionFor() const override { return PjData.Title; }
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void actReturnExecute() override;
    virtual void LoadData() = 0;
    QString ExportToExcel(bool Preview, const QString& FileName) override;
    // "打印预览": the shown grid's print preview.
    void actDYExecute() override { PreviewGrid(); }

protected:
    TPjListBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, int ALevel3);
    // The list's columns and its closed rows for the item handed over.
    void HandedOver() override;
    // The list the page shows for its TPjData.
    virtual TClientDataSet& Shown() = 0;
    // The columns of the list, set on entering.
    virtual void ShowList() = 0;
    // A node above the grades was chosen.
    virtual void NodeAboveGrade(const TNaviNode* ANode) { (void)ANode; }

private:
    int m_level3;
};

class TPjQueryListForm : public TPjListBaseForm {
    Q_OBJECT
public:
    TPjQueryListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsStudents; // the class's students
    TClientDataSet cdsOne;      // one student's rows
    TClientDataSet cdsAllPj;
    TClientDataSet cdsTotalPj;
    TDataSource dsAllPj{&cdsAllPj};
    TDataSource dsTotalPj{&cdsTotalPj};
    TSpannedTitles* hdrResult = nullptr;
    bool ShowClassHint = true;

    void AfterOpen() override;
    void LoadData() override;

protected:
    TClientDataSet& Shown() override { return PjData.AllItems ? cdsAllPj : cdsTotalPj; }
    void ShowList() override;
    void NodeAboveGrade(const TNaviNode* ANode) override;
};

class TPjTjListForm : public TPjListBaseForm {
    Q_OBJECT
public:
    TPjTjListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QString ItemCode; // the item counted; stays for later loads
    TClientDataSet cdsClasses; // the grade's classes
    TClientDataSet cdsOne;     // one class's answer
    TClientDataSet cdsPj;
    TClientDataSet cdsZP;
    TDataSource dsPj{&cdsPj};
    TDataSource dsZP{&cdsZP};
    QWidget* pnlSelXm = nullptr;
    QLineEdit* cedtPjItem = nullptr;
    QAction* actSelectItem = nullptr;

    void AfterOpen() override;
    void actSelectItemExecute();
    void LoadData() override;

protected:
    TClientDataSet& Shown() override { return PjData.AllItems ? cdsPj : cdsZP; }
    void ShowList() override;
};

// The evaluation items as a tree of up to four levels (code table PJFLGZ), a node per item
// holding its code.
class TPjTjItemForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TPjTjItemForm(QWidget* parent = nullptr);

    TClientDataSet cdsMbPJFLGZ;
    QTreeWidget* tvPJFLGZ = nullptr;

    // Builds the tree from the rows of cdsMbPJFLGZ.
    void BuildTree();
};

// The chosen item's code and name; the dialog's result.
int ShowTjItem(QString& ACode, QString& AName);
