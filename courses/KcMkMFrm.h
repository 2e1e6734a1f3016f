#pragma once
// TKcMkManForm: the school's module codes, course by course. The province's modules keep their
// course type and credits; a school adds its own electives (选修IB, IC or II; the local and
// school-based courses only 选修II). A deletion is sent at once: it cannot be undone.
#include "courses/KcSetupFrm.h"

class TCcEdit;

class TKcMkManForm : public TKcSetupForm {
    Q_OBJECT
public:
    TKcMkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsMK;
    TCcEdit* cedtXKM = nullptr;  // the node's course
    TCcEdit* cedtXKSM = nullptr;

    void UpdatePanelState() override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void actInsertExecute() override;
    void actDeleteExecute() override;

    // "open_xx_kc_mk" for the node's school and course.
    QByteArray OpenModules(int AOp, const QString& AMkm = QString(), const QString& AMksm = QString());

protected:
    void LoadNode() override;
    QString NodePanelCaption() const override;
};
