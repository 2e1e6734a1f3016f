#pragma once
// TRightClassManForm: for one user of a school (a member node of the index), the classes he may
// manage in each of his class-managed functions. A confirmed class choice is saved at once.
#include "admin/UserData.h"
#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class TDBGridEhVorendEx;

class TRightClassManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TRightClassManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TUserData UserData;
    TClientDataSet cdsUserBJ; // a row per function: its classes' names and count
    TClientDataSet cdsBJ;     // the school's classes, ticked for the function's
    TClientDataSet cdsRows;   // the user's grant rows of one function
    TDataSource dsUserBJ;
    TDBGridEhVorendEx* dbgResult = nullptr;
    QAction* actEdit = nullptr;
    QAction* actCopy = nullptr;
    QAction* actBZR = nullptr;
    QAction* actReturn = nullptr;

    std::array<int, 5> IndexLevelsFor() const override;
    QString CaptionFor() const override { return UserData.Caption; }
    void CloseForHandOver() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void LoadFunctionClasses();
    void actEditExecute();
    void actCopyExecute();
    void actBZRExecute();

private:
    QByteArray CallRightClass(int AOp, int AFunction = 0);
    // The teacher's name: Level4Name up to its first "(".
    QString TeacherName() const;
};
