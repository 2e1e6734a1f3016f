#pragma once
// TByXCManForm ("毕(结)业登记"): the graduation or completion of a primary, junior or vocational
// class. The initialisation gives every student 毕业, a date and a diploma number (one of his own
// numbers, or a run from a typed start); the user may change single rows; the save registers the
// class's changed rows in one call, which the server applies whole or not at all, and from then
// on the students' records are frozen. "恢复" takes the class back to in school.
#include "graduation/ByData.h"
#include "shell/ManBase2Frm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QHash>

#include "shell/PageDesc.h"

#include <vector>

class QAction;

// The graduation fields of a student's row, as both registration pages show them; AStateFlags
// are added to the state's column (read-only where the criteria decide it).
std::vector<teqa::FieldDesc> graduationFields(unsigned AStateFlags);

class TByXCManForm : public TManBase2Form {
    Q_OBJECT
public:
    TByXCManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXSBY;
    TBYData ByData;
    QAction* actReturn = nullptr;
    QAction* actRestore = nullptr;
    QAction* actBYZS = nullptr;
    QAction* actBYMC = nullptr;
    QAction* actHistroy = nullptr;

    // "open_xs_byxx" for the node's class.
    QByteArray OpenByxx(int AOp, const QString& AXh = QString()) const;
    // The class's students with their graduation fields; the loaded rows count as unchanged.
    virtual void LoadClassStudents();

    void actInsertExecute() override;
    void actCancelExecute() override;
    void actRestoreExecute();
    void actBYZSExecute();
    void actBYMCExecute();
    void actHistroyExecute();
    void SaveData() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void AfterOpen() override;
    void UpdatePanelState() override;

protected:
    // A registration page of another kind of class, described by ADesc.
    TByXCManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc& ADesc);
    void LoadData(const TNaviNode* ANode) override;
    QString NodePanelCaption() const override;
    // The initialisation's question, and the state it gives the current row.
    virtual QString InitQuestion() const;
    virtual QString InitialState() const;
    QString Stage() const { return CurNode.GradeCode.left(1); }

private:
    // The numbers of the last initialisation's run: the start and each student's offset in it.
    QString m_runStart;
    QHash<QString, qint64> m_runOffsets;
};
