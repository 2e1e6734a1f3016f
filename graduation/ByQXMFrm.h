#pragma once
// TByQXManForm ("毕业去向登记"): where each graduate of a class went and the school that admitted
// him, kept at the start of the next school year: in the first term the page works on last
// year's graduates. A destination is one of the class's stage; the batch setting ticks students.
#include "graduation/ByData.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

class TByQXManForm : public TManBase3Form {
    Q_OBJECT
public:
    TByQXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsBYQX;
    TClientDataSet cdsMbBYQX;
    TBYData ByData;
    QAction* actReturn = nullptr;
    QAction* actBYQX = nullptr;

    // The school year whose graduates the page keeps: the previous one in the first term.
    static QString GraduationYear();
    // "open_xs_byqx" for the node's class; the destination values for op 2.
    QByteArray OpenByqx(int AOp, const QStringList& ARow = {}) const;

    void actInsertExecute() override;
    void actBYQXExecute();
    void SaveData() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    void LoadData(const TNaviNode* ANode) override;

protected:
    QString NodePanelCaption() const override;

private:
    QString Stage() const { return CurNode.GradeCode.left(1); }
    // The code table's destinations of the node's stage.
    TClientDataSet& StageDestinations();
};
