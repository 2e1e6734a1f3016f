#pragma once
// TRightSchoolManForm: the schools whose data a bureau user or a central-school user may work on,
// one user (a member node of the bureau's index) at a time.
#include "admin/UserData.h"
#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class TDBGridEhVorendEx;

class TRightSchoolManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TRightSchoolManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TUserData UserData;
    TClientDataSet cdsUserXX; // the user's schools
    TClientDataSet cdsXX;     // the schools to choose from, loaded once a page
    TClientDataSet cdsRows;   // the user's grant rows, for the save
    TDataSource dsUserXX;
    TDBGridEhVorendEx* dbgResult = nullptr;

    std::array<int, 5> IndexLevelsFor() const override;
    QString CaptionFor() const override { return UserData.Caption; }
    void CloseForHandOver() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void actInsertExecute() override;
    void SaveData() override;

private:
    QByteArray CallRightSchool(int AOp);
    void LoadSchools();
};
