#pragma once
// TSysNewsManForm: the announcements of one category of the news board (a level-1 index node)
// and one term, with an attached file each. A bureau user writes in category "2", the schools
// and central schools in "5"; the other categories are read here.
#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QCheckBox;
class QComboBox;
class QTabWidget;
class TDBGridEhVorendEx;

class TSysNewsManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TSysNewsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsSysNews;
    QTabWidget* pgcNews = nullptr;
    QWidget* tabList = nullptr;
    QWidget* tabDetail = nullptr;
    QWidget* pnlDetail = nullptr;
    TDBGridEhVorendEx* dbgList = nullptr;
    QComboBox* cobXN = nullptr;
    QComboBox* cobXQ = nullptr;
    QCheckBox* ckbMe = nullptr;
    QAction* actSearch = nullptr;
    QAction* actCheck = nullptr;
    QAction* actFile = nullptr;

    // The chosen category may be written by the signed-in user.
    bool Writable() const;

    void AfterOpen() override;
    void UpdatePanelState() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void SaveData() override;
    void actSearchExecute();
    void actCheckExecute();
    void actFileExecute();
    void dbgListDblClick();

protected:
    void LoadNode() override;
    QString NodePanelCaption() const override;
    QWidget* DataPanel() const override { return pnlDetail; }
    TDBGridEh* ResultGrid() const override;
    QWidget* RequiredPanel() const override { return nullptr; }

private:
    void LoadNews(const QString& AYear, const QString& ATerm);
    void TabChanging(int AIndex);
    int m_shownTab = 0;
};
