#pragma once
// TYdBjtzManForm: the class adjustment (function 32). On a grade of a school it lists the grade's
// classes there (left) and at a school the server offers (right, the own school included), and
// moves every student of the chosen class into the class opposite, one server call per student,
// after the bureau's maximum was asked for the receiving school. Nothing is saved through a change
// set: the server moves each student and writes the history that "查看历史记录" shows.
#include "shell/ManBaseNormalFrm.h"

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class TCcClientDataSet;
class TDBGridEhVorendEx;
struct TYdTwoLists;

class TYdBjtzManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TYdBjtzManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYdBjtzManForm() override;

    std::unique_ptr<TCcClientDataSet> cdsXB;
    // The class lists, a class's students, the history and the target schools (also the scratch
    // list of the students being moved).
    std::unique_ptr<TClientDataSet> cdsXxSRC, cdsXxDST, cdsXsXX, cdsQuery, cdsXX;
    std::unique_ptr<TDataSource> dsXxSRC, dsXxDST, dsXsXX, dsQuery;
    std::unique_ptr<TYdTwoLists> Lists;
    QLabel* lblYXX = nullptr;
    QLabel* lblYCount = nullptr;
    QLabel* lblXCount = nullptr;
    QComboBox* cobXX = nullptr;
    TDBGridEhVorendEx* dbgSrcBJ = nullptr;
    TDBGridEhVorendEx* dbgDstBJ = nullptr;
    QAction* actPutOut = nullptr;
    QAction* actGetIn = nullptr;
    QAction* actSrcXsXX = nullptr;
    QAction* actDstXsXX = nullptr;
    QAction* actQuery = nullptr;

    // "open_xs_yd" with the node's grade.
    QByteArray OpenYdData(int AOp, const QString& ASchoolCode, const QString& AClassCode, const QString& AClassName) const;
    void LoadSchoolList();
    virtual void LoadData();
    void MoveClassStudents(TClientDataSet& AFrom, TClientDataSet& ATo, const QString& AToSchoolName, const QString& AFromSchoolName,
                           const QString& AToSchoolCode, const QString& AFromSchoolCode);
    void ShowClassStudents(const QString& ASchoolCode, const QString& ASchoolName, const QString& AClassCode, const QString& AClassName);
    void UpdateSourceCount();
    void UpdateTargetCount();

    void cobXXSelect();
    void actPutOutExecute();
    void actGetInExecute();
    void actSrcXsXXExecute();
    void actDstXsXXExecute();
    void actQueryExecute();

    void AfterOpen() override;
    void ApplyNode() override;
    void ShowDataSetState(TClientDataSet* DataSet) override;

protected:
    void LoadNode() override
    {
        LoadSchoolList();
        LoadData();
    }
    QString NodePanelCaption() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CloseLists();
    QString ChosenSchoolCode() const;
};
