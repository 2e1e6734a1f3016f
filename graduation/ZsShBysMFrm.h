#pragma once
// The graduates' side of the admission, for the county's bureau. TZsShBysManForm: its primary or
// junior graduates admitted by schools of other counties, whose admission it allows, refuses
// (others may still admit the graduate) or forbids (nobody else may), and its forbiddings, which
// it may take back; each decision is written on the admitting county's server first, then here.
// TZsShBys2ManForm: for one school of the county, which graduates were not admitted, which study
// in the county and which elsewhere.
#include "graduation/ZsData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBaseNormalFrm.h"
#include "shell/PageDesc.h"

#include <array>
#include <memory>
#include <vector>

class QAction;
class QTabWidget;
class TDBGridEhVorendEx;

// What both pages share: the tabs of read lists, each loaded by its op when shown.
class TZsShBysBaseForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TZsShBysBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TZsShBysBaseForm() override;

    TZSData ZSData;
    QTabWidget* pgcMain = nullptr;
    std::vector<std::unique_ptr<TClientDataSet>> Lists;
    std::vector<std::unique_ptr<TDataSource>> Sources;
    std::vector<TDBGridEhVorendEx*> Grids;

    bool IsModified() override { return false; }
    TClientDataSet& ShownList() const { return *Lists[std::max(pgcMain->currentIndex(), 0)]; }
    void actReturnExecute();

protected:
    void AddList(const char* ATab, const char* AName, const char* AGrid, int AOp, const std::vector<teqa::ColumnDesc>& AColumns, bool ATick,
                 QWidget* AExtra = nullptr);
    QByteArray Open(int AOp, TClientDataSet* ARow = nullptr, const QString& AReason = {}, const QString& AAddress = {}) const;
    void CloseLists();
    // The shown tab's list made the edited one, loaded when it is closed.
    virtual void ShowList();
    QString StageName() const;
    std::vector<int> m_ops;
};

class TZsShBysManForm : public TZsShBysBaseForm {
    Q_OBJECT
public:
    TZsShBysManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QAction *actJZ = nullptr, *actCancelOut = nullptr, *actCancelJZ = nullptr, *actSelectAll = nullptr, *actSelectAllNot = nullptr;
    QAction *actSelectAllJZ = nullptr, *actSelectAllNotJZ = nullptr, *actReturn = nullptr;

    void actInsertExecute() override;
    void actCancelOutExecute();
    void actJZExecute();
    void actCancelJZExecute();
    QString CaptionFor() const override;

protected:
    void HandedOver() override;

private:
    // Refuses (AForbid false) or forbids the ticked admissions, each with its reason.
    void Decline(bool AForbid);
    void Refresh();
};

class TZsShBys2ManForm : public TZsShBysBaseForm {
    Q_OBJECT
public:
    TZsShBys2ManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    void AfterOpen() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    std::array<int, 5> IndexLevelsFor() const override;
    QString CaptionFor() const override;
    void CloseForHandOver() override;
    void IndexRebuilt() override;

protected:
    // Loaded for the chosen school, again when another school is chosen.
    void ShowList() override;

private:
    QString m_loadedFor[3];
};
