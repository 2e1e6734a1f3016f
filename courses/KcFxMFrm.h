#pragma once
// TKcFxManForm ("成绩分项设置"): the sub-items a course of a grade and class kind is graded in
// this term, each with its evaluation type; copied from last year or (the bureau) to other
// schools. The same bans as the classes' courses hold.
#include "courses/KcSetupFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;
class QLineEdit;

class TKcFxManForm : public TKcSetupForm {
    Q_OBJECT
public:
    TKcFxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsFX;
    TClientDataSet cdsInit;   // last year's sub-items of the grade's course
    TClientDataSet cdsCopyXX; // SELECT, XXDM, XXMC
    TUnifiedSetup Setup;
    QLineEdit* cedtXKM = nullptr;
    QLineEdit* cedtXKSM = nullptr;
    // "下次不再提示" of the two hints, for the page's life.
    bool ShowGradeHint = true;
    bool ShowCourseHint = true;

    QAction* actJYJCopy = nullptr;
    QAction* actInit = nullptr;
    QAction* actReturn = nullptr;

    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void UpdatePanelState() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actJYJCopyExecute();
    void actInitExecute();

    // "open_xx_kc_fx" for the node's course.
    QByteArray OpenSubItems(int AOp, const QString& AFxm = QString(), const QString& ASchool = QString());

protected:
    void LoadNode() override;
    QString NodePanelCaption() const override;

private:
    bool Bureau() const;
    void CheckUnifiedSetup();
    // The index node has children (the hints are for empty branches).
    bool NodeHasChildren() const;
};
