#pragma once
// TZsRKManForm ("新生档案入库"): the ticked new students of a class entered into the admitting
// school's roll. A student of another county first has his archive moved from his county's
// server; a failure there is noted on his row and the run goes on with the next one. An entry is
// not taken back here: the bureau does that in its review.
#include "graduation/ZsData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBaseNormalFrm.h"

class QAction;
class TDBGridEhVorendEx;

class TZsRKManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TZsRKManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TZsRKManForm() override;

    TZSData ZSData;
    TClientDataSet cdsXsZsRK, cdsImport;
    TDataSource dsXsZsRK{&cdsXsZsRK};
    TDBGridEhVorendEx* dbgResult = nullptr;
    QAction *actReturn = nullptr, *actXSMDHD = nullptr, *actSelectAll = nullptr, *actSelectAllNot = nullptr;

    void actInsertExecute() override;
    void actXSMDHDExecute();
    void actReturnExecute();

    void AfterOpen() override;
    bool IsModified() override { return false; }
    void NodeChanged(const TNaviNode* ANode, int AParam) override;

protected:
    // Entered from the selector: the admitting schools' classes; the rows stay until a class is chosen.
    std::array<int, 5> IndexLevelsFor() const override { return {105, 205, 303, 0, -1}; }
    QString CaptionFor() const override;
    void CloseForHandOver() override { SetDataSource(&dsXsZsRK); }

private:
    QByteArray Open(int AOp, const QString& AAddress = {}, int ACount = 0) const;
    // The ticked students not yet entered.
    int CountToEnter();
    void Mark(const QByteArray& AAnswer);
    void SetResult(const QString& AText);
};
