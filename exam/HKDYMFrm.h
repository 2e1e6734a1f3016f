#pragma once
// THKDYManForm ("准考证与标贴打印"): a school's exam rooms of one grade's subject, and their
// prints: the room labels with the candidates' seats two to a row, the desk labels of one room's
// chosen students (TPrintHkztConfigForm) and the admission tickets. The page saves nothing.
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

class THKDYManForm : public THKStepForm {
    Q_OBJECT
public:
    THKDYManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsHkSCXX; // the subject's rooms at the school's exam school
    TClientDataSet cdsMbNJ;
    QAction* actDYZKZ = nullptr; // 打印准考证
    QAction* actDYZT = nullptr;  // 打印桌贴
    QAction* actDYSCBT = nullptr; // 打印试场标贴

    void AfterOpen() override;
    void SaveData() override {}
    void DataSetCalcFields(TClientDataSet& DataSet) override;
    void actDYSCBTExecute();
    void actDYZTExecute();
    void actDYZKZExecute();

    // The room labels (XXMC, XKSM, SCBH, QSH, JSH, SC, KHLB) and the seat pairs (SCBH, KH, SCXH,
    // XM, KH2, XM2, SCXH2) of the subject's rooms; false when the progress window's "终止" stopped
    // it.
    bool BuildRoomLabels(TClientDataSet& ALabels, TClientDataSet& APairs);

protected:
    void LoadNode() override;

private:
    QByteArray OpenDy(int AOp, const QString& ARoom = QString());
};
