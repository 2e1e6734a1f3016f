#pragma once
// TZsShLqManForm: the admitting county's bureau reviews the admissions its schools made into
// the first junior or senior grade, of its own county's graduates and of other counties' (whose
// county must approve first, on its own server), and may take back an own-county entry into the
// roll in the first weeks of the year. Every decision is a server call; the lists are read again
// after each run.
#include "graduation/ZsData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBaseNormalFrm.h"

#include <array>
#include <memory>

class QAction;
class QTabWidget;
class TDBGridEhVorendEx;

class TZsShLqManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TZsShLqManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TZsShLqManForm() override;

    // The eight lists in the order of their tabs: own county's pending, approved, refused; other
    // counties' pending, awaiting the city, approved, refused; every admission.
    enum TList { LocalDSH, LocalYSH, LocalWSH, OutDSH, OutDshSHI, OutYSH, OutWSH, ALL, ListCount };

    TZSData ZSData;
    std::array<TClientDataSet, ListCount> Lists;
    std::array<std::unique_ptr<TDataSource>, ListCount> Sources;
    std::array<TDBGridEhVorendEx*, ListCount> Grids{};
    TClientDataSet cdsTjBJ, cdsTjSX;
    TDataSource dsTjBJ{&cdsTjBJ}, dsTjSX{&cdsTjSX};
    QTabWidget *pgcMain = nullptr, *pgcLocal = nullptr, *pgcOut = nullptr;
    QAction *actCancel2 = nullptr, *actSelectAll = nullptr, *actSelectAllNot = nullptr, *actReturn = nullptr;
    QAction *actTjBJ = nullptr, *actTjSX = nullptr;

    TList Shown() const;
    TClientDataSet& ShownList() { return Lists[Shown()]; }

    void pgcMainChange();
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actCancelEntryExecute();
    void actTjBJExecute();
    void actTjSXExecute();
    void actReturnExecute();

    void AfterOpen() override;
    bool IsModified() override { return false; }
    std::array<int, 5> IndexLevelsFor() const override;
    QString CaptionFor() const override { return PageCaption(); }
    void CloseForHandOver() override;
    void IndexRebuilt() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;

protected:
    void HandedOver() override;

private:
    QByteArray Open(int AOp, TClientDataSet* ARow = nullptr, const QString& AReason = {}, const QString& AAddress = {}) const;
    void CloseLists();
    void Refresh();
    void SetGridsEnabled(bool AEnabled);
    QString PageCaption() const;
};
