#pragma once
// THKBKScBqManForm ("补考试场编排"): the county's rooms of a make-up subject. On a subject node it
// lists the rooms with their candidates; "设置考点" edits the subject's sites (only while it has no
// rooms), "考场编排" has the server seat every registration site by site in one call, "清空考场"
// takes the seats away.
#include "exam/HKBKSFrm.h"
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

class THKBKScBqManForm : public THKStepForm {
    Q_OBJECT
public:
    THKBKScBqManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsSC; // the room list, built here and never saved
    QString SXM2;
    QString MakeupYear, MakeupTerm;
    QAction* actKCBP = nullptr;
    QAction* actSZKD = nullptr;
    QAction* actQKKC = nullptr;

    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void actKCBPExecute();
    void actSZKDExecute();
    void actQKKCExecute();
    void LoadRooms();

protected:
    void HandedOver() override;

private:
    bool SubjectSelected() const;
    QByteArray OpenRooms(int AOp, const QString& ARoom = QString());
};
