#pragma once
// TKcJxbManForm: the teaching classes of a grade's elective modules, each with its teacher. A
// new class is named for its module and teacher; a class is deleted on the server at once, and
// last year's classes are copied only into a grade or module that has none yet.
#include "courses/KcSetupFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

class TKcJxbManForm : public TKcSetupForm {
    Q_OBJECT
public:
    TKcJxbManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsJXB;
    TClientDataSet cdsRkjs; // the school's teachers
    TClientDataSet cdsInit; // last year's teaching classes
    QString Xkm, Mkm; // of the module node chosen last
    bool ShowGradeHint = true;
    bool ShowModuleHint = true;

    QAction* actCopy = nullptr;

    void UpdatePanelState() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void SaveData() override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actCancelExecute() override;
    void actCopyExecute();

    // "open_xx_bjkc_jxb" for the node's school and grade and the kept module.
    QByteArray OpenClasses(int AOp, const QString& AValue1 = QString(), const QString& AValue2 = QString());

protected:
    void LoadNode() override;
    void ApplyNode() override;
    QString NodePanelCaption() const override;

private:
    void LoadTeachers();
    // The answer as the list, its changes merged.
    void ShowClasses(const QByteArray& APacket);
};
