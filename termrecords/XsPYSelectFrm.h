#pragma once
// The comment library. TXsPYSelectForm ("评语库选择") assembles a comment by double-clicking the
// library's sentences, shown per comment type or per category ("切换模式"); the sentences of a
// type or category are fetched once and kept while the picker lives. TXsPYEditForm ("评语维护")
// adds, changes and deletes sentences on the server, one call each; which ones a unit may
// change is the server's to say.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QPlainTextEdit;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class TDBGridEhVorendEx;
class TDBMemo;
class TXsPYFontBar;

class TXsPYSelectForm : public TDialogForm {
    Q_OBJECT
public:
    TXsPYSelectForm(const QString& AStudentName, const QString& AComment, QWidget* AParent = nullptr);

    QTabBar* tcDetail = nullptr;
    QTreeWidget* tvDetail = nullptr;
    QPlainTextEdit* Memo = nullptr;
    TXsPYFontBar* FontBar = nullptr;
    QAction* actMode = nullptr;
    QAction* actNewOpinion = nullptr;
    QAction* actClear = nullptr;
    // The comment types and categories, and the sentences fetched so far.
    TClientDataSet cdsMbPYLX;
    TClientDataSet cdsMbPYLB;
    TClientDataSet cdsPYDetail;
    bool ByType = true;

    // The memo's lines, each followed by a line break.
    QString CommentText() const;
    void FillTabs();
    void FillTree();
    void tvDetailDblClick(QTreeWidgetItem* AItem);
    void actModeExecute();
    void actNewOpinionExecute();
    void actOkExecute();

private:
    TClientDataSet& Directory() { return ByType ? cdsMbPYLX : cdsMbPYLB; }
};

class TXsPYEditForm : public TDialogForm {
    Q_OBJECT
public:
    TXsPYEditForm(TClientDataSet& ATypes, TClientDataSet& ACategories, bool AByType, QWidget* AParent = nullptr);

    QTreeWidget* tvDirectory = nullptr;
    TDBGridEhVorendEx* dbgDetail = nullptr;
    TDBMemo* memoPY = nullptr;
    QAction* actMode = nullptr;
    QAction* actInsert = nullptr;
    QAction* actDel = nullptr;
    QAction* actSave = nullptr;
    QAction* actCancel = nullptr;
    QAction* actExit = nullptr;
    TClientDataSet cdsPYDetail;
    TDataSource dsPYDetail;
    bool ByType = true;
    bool LibraryChanged = false;

    bool Pending() const;
    void FillDirectory();
    void tvDirectoryChange();
    void actInsertExecute();
    void actSaveExecute();
    void actDelExecute();
    void actCancelExecute();

protected:
    void done(int r) override;

private:
    QString NodeCode() const;
    TClientDataSet& m_types;
    TClientDataSet& m_categories;
};

// The picker over AComment; on OK AComment becomes the assembled text.
int ShowXsPYSelect(const QString& AStudentName, QString& AComment);
// The editor; whether the library changed.
bool ShowXsPYEdit(TClientDataSet& ATypes, TClientDataSet& ACategories, bool AByType);
