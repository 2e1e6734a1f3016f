#pragma once
// TXxNjManForm: the grades of a school in the current school year and term. The stages offered
// follow the school's attached classes, the grades its compulsory schooling system.
#include "shell/ManBase3Frm.h"

#include "core/RmtSvrDm.h"

class TXxNjManForm : public TManBase3Form {
    Q_OBJECT
public:
    TXxNjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TXxNjManForm() override;

    TClientDataSet& cdsXxNJ;
    QAction* actReturn = nullptr;
    // The loaded school's numbering base and attached classes.
    TSchoolInfoResult School;
    // The stages the school's classes allow ("1", "2", "3").
    QStringList Stages;

    void LoadData(const TNaviNode* ANode) override;
    void SaveData() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void DataSetBeforeEdit(TClientDataSet& DataSet) override;
    void actDeleteExecute() override;
    void actCancelExecute() override;
    // The stage's grades on entering the grade edit.
    void cdbeNJEnter();
    // The stages of a school's attached classes.
    static QStringList StagesOf(const TSchoolInfoResult& ASchool);
    // The filter of the grades of a stage: years the school's system has not excluded.
    static QString GradeFilter(const QString& AStage, const TSchoolInfoResult& ASchool);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
};
