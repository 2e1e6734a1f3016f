#pragma once
// TSelectHkszdForm ("村/居委会选择"): picks a village or neighbourhood committee of a county's
// household register, from the township tree or from the list of all villages.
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

class TSelectHkszdForm : public TDialogForm {
    Q_OBJECT
public:
    TSelectHkszdForm(const QString& Address, const QString& AppId, const QString& CountyCode, QWidget* parent = nullptr);

    QLabel* lblNote = nullptr;
    QLineEdit* edtHKSZD = nullptr;
    QCheckBox* ckbALL = nullptr; // "显示所有村/居委会"
    TPickTree* tvData = nullptr;
    TDBGridEh* dbgHkszdAll = nullptr;
    TClientDataSet cdsXZ;
    TClientDataSet cdsHkszd;    // the villages of the townships opened so far
    TClientDataSet cdsHkszdAll; // every village, loaded when first shown
    TDataSource dsHkszdAll;

    QByteArray CallQueryTree(int Op, const QString& Code1, const QString& Code2);
    void LoadTownships(const QString& TownshipCode);
    void LoadVillages(QTreeWidgetItem* node);
    QString TownshipName(const QString& Code);
    QString VillageName(const QString& Code);
    void tvDataClick(QTreeWidgetItem* node);
    void ckbALLClick();
    void actOkExecute();

private:
    // OK only while a village is chosen (a tree village or a row of the list).

    QString m_address;
    QString m_appId;
    QString m_county;
    bool m_villageChosen = false;
    QStackedWidget* m_pages = nullptr;
};

int SelectHkszd(const QString& Address, const QString& AppId, const QString& Caption, QString& PlaceName,
                const QString& TownshipCode, const QString& CountyCode);
