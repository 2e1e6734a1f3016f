#pragma once
// TKcManForm: the courses a class takes this term, with their evaluation types, teacher and
// order; copied to the grade's other classes, to other schools (the bureau) or from last year.
// The primary and junior classes' page, and (Mode "3") the vocational classes' of the senior
// course setting. The bureau's rows (SFJYJ "是") stay the bureau's; while the bureau sets up a
// stage, a school does not start an empty class.
#include "courses/KcData.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

class TKcManForm : public TManBase3Form {
    Q_OBJECT
public:
    TKcManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsKC;
    TClientDataSet cdsMbXK;   // the school's courses: XKM, XKSM
    TClientDataSet cdsInit;   // last year's courses of the grade
    TClientDataSet cdsCopyBJ; // SELECT, BJMC, BJBH, BJLXSM
    TClientDataSet cdsCopyXX; // SELECT, XXDM, XXMC
    TXxKCData KcData;
    TUnifiedSetup Setup;

    QAction* actCopy = nullptr;
    QAction* actJYJCopy = nullptr;
    QAction* actInit = nullptr;
    QAction* actAddRkjs = nullptr;
    QAction* actReturn = nullptr;

    // The vocational classes' course setting shows their own index.
    std::array<int, 5> IndexLevelsFor() const override;
    QString CaptionFor() const override { return KcData.Caption; }
    void IndexRebuilt() override { UpdatePanelState(); }
    void UpdatePanelState() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actCopyExecute();
    void actJYJCopyExecute();
    void actInitExecute();
    void actAddRkjsExecute();

    // "open_xx_bjkc" for the node's class.
    QByteArray OpenCourses(int AOp, const QString& AXkm = QString(), const QStringList& AValues = {}, int ANumber = -1);

protected:
    void LoadNode() override;
    QString NodePanelCaption() const override;

private:
    bool GeneralHigh() const;
    bool Bureau() const;
    // Refuses a school user's first course of a class while the bureau sets up its stage.
    void CheckUnifiedSetup();
    QString m_schoolOfCourses; // the school whose courses cdsMbXK holds
};
