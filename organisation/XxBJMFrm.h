#pragma once
// TXxBjManForm: the classes of one grade of a school in the current term. New classes are numbered
// from the grade's own list; the class types offered follow the school's type and attached
// classes; vocational classes carry a major. Classes are saved and deleted one at a time through
// their procedures, never by a change set.
#include "shell/ManBase3Frm.h"

#include "core/RmtSvrDm.h"

class QAction;

class TXxBjManForm : public TManBase3Form {
    Q_OBJECT
public:
    TXxBjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TXxBjManForm() override;

    TClientDataSet& cdsXxBJ;
    QAction* actReturn = nullptr;
    QAction* actZY = nullptr;
    QAction* actBZR = nullptr;
    // Every class number of the grade in use, one just appended and not yet saved included.
    QStringList cdsBJBH;
    // The loaded school's record: numbering base, exam code, type and attached classes.
    QString SchoolCode;
    TSchoolInfoResult School;
    // Which optional strips the loaded grade shows.
    bool MultiGradeShown = false;
    bool VocationalShown = false;
    bool MajorShown = false;

    void AfterOpen() override;
    void LoadData(const TNaviNode* ANode) override;
    void SaveData() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void DataSetBeforeEdit(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    void actDeleteExecute() override;
    void actCancelExecute() override;
    void actZYExecute();
    void actBZRExecute();

    QByteArray OpenClasses(int AOp, const QString& AP8 = QString());
    QString NextClassNumber(const QString& AGrade) const;

    // The numbering rule: the smallest sequence 1..98 the grade's classes leave free (99 when all
    // are taken) after the class's entry year, which the school year and the grade's year give.
    static QString NextClassNumber(const QStringList& AUsed, const QString& ASchoolYear, const QString& AGrade);
    // The name 增班 proposes: the grade's name and the class number's two-digit sequence in
    // brackets, "初一(05)班"; when a class of the grade (ANames) is already called so, the first
    // free sequence after it.
    static QString ProposedClassName(const QString& AGradeName, int ANumber, const QStringList& ANames);
    // The class types a grade of stage AStage may have in a school of type AType.
    static QString ClassTypeFilter(const QString& AStage, const QString& AType, const TSchoolInfoResult& ASchool);

protected:
    void HandedOver() override;
    void NodeArriving() override;

private:
    void ShowStrips(const QString& AStage);
    void RefillNumbers();
};
