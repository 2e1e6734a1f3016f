#pragma once
// TSelectXxForm ("学校选择"): picks one school, from a tree of school types or from a list.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTreeWidgetItem;
class TDBGridEh;
class TPickTree;

class TSelectXxForm : public TDialogForm {
    Q_OBJECT
public:
    TSelectXxForm(const QString& Address, const QString& AppId, QWidget* parent = nullptr);

    QLabel* lblNote = nullptr;
    QLineEdit* edtXX = nullptr; // the answer, read-only
    QCheckBox* ckbALL = nullptr; // "按列表显示"
    TPickTree* tvData = nullptr;
    TDBGridEh* dbgXX = nullptr;
    TClientDataSet cdsXX;
    TDataSource dsXX;
    bool Flag = false;

    void LoadSchoolTypes();
    void LoadSchools(QTreeWidgetItem* node);
    void tvDataClick(QTreeWidgetItem* node);
    void ckbALLClick();
    void actOkExecute();
    // The chosen school's code (list or tree) and name.
    QString SchoolCode() const;
    QString SchoolName() const;

private:
    QString m_address;
    QString m_appId;
    QString m_treeCode; // the code of the school node chosen in the tree
    QString m_treeName; // and its name
    QStackedWidget* m_pages = nullptr;
};

int SelectXx(const QString& Address, const QString& AppId, QString& SchoolCode, bool Flag, QString& SchoolName);
