#pragma once
// TCjManXcForm: the term, graduation, senior- and college-entrance grades of primary, junior and
// vocational classes, entered by student (a row per course of the class), by course (a row per
// student) or, for a course divided into sub-items, by sub-item (a column per sub-item). Every
// changed grade is stored with its own call, so a failing row leaves those before it stored; what
// the grid no longer carries is deleted after the save. Scores of an evaluation type with levels
// are picked from its levels, or typed by the initial letter of one.
#include "courses/CjSFrm.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <functional>

class QAction;
class TMBDataModule;

class TCjManXcForm : public TManBase3Form {
    Q_OBJECT
public:
    TCjManXcForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    // The batch setting filters the shared grade levels: the other pages and the grade import
    // find them whole again.
    ~TCjManXcForm() override;

    enum { emStudent = 0, emCourse = 1, emSubItem = 2 };

    TClientDataSet& cdsXsCJ; // by student
    TClientDataSet cdsXsCJ2; // by course
    TDataSource dsXsCJ2{&cdsXsCJ2};
    TClientDataSet cdsKSKC;      // the class's courses with their evaluation types
    TClientDataSet cdsMbXS;      // the class's students
    TClientDataSet ServerGrades; // the stored rows the last load returned
    TClientDataSet cdsXsCJ3;     // by sub-item: BNBH, XH, XM, one field per FXM, CJLXSM, BZ
    TDataSource dsXsCJ3{&cdsXsCJ3};
    TClientDataSet cdsFX;        // the course's sub-items: FXM, FXSM, JFLXM
    TClientDataSet cdsJFDJ;      // the grade levels of every evaluation type: JFLXM, JFDJSM
    TClientDataSet cdsImport;    // the import's columns, made per run
    TDBGridEhVorendEx* dbgResult2 = nullptr;
    TDBGridEhVorendEx* dbgResult3 = nullptr;

    TXSCJData XSCJData;
    bool TermExam = false;
    int EntryMode = emStudent;
    bool ShowClassHint = true;
    bool ShowStudentHint = true;
    bool ShowCourseHint = true;

    QAction* actXK = nullptr;
    QAction* actXS = nullptr;
    QAction* actReturn = nullptr;
    QAction* actHistory = nullptr;
    QAction* actDelAll = nullptr;
    QAction* actInit = nullptr;
    QAction* actImport = nullptr;

    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void SaveData() override;
    void UpdatePanelState() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    // A score that its course's scoring type does not take is refused with the cell named.
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void LoadData(const TNaviNode* ANode) override;
    void actDeleteExecute() override;
    void AfterOpen() override;
    void ShowDataSetState(TClientDataSet* DataSet) override;
    void actDelAllExecute();
    void actInitExecute();
    void actImportExecute();

    // The evaluation type of a grid column's field, "-1" when it has none.
    QString EvaluationTypeOf(const QString& AField);
    // The level a letter picks in the current column: set on the current row, which moves on.
    // False when the column takes no levels or the letter picks none or several.
    bool MatchGradeLevel(QChar ALetter);

    void SetEntryMode(int AMode);
    // The edited grid of the mode.
    TDBGridEh* ModeGrid() const;

    // "open_xs_cj" for the node's class; ACourse for the ops of one course.
    QByteArray OpenGrades(int AOp, const QString& ACourse = QString());

protected:
    // Entered from the selector the page starts by course, with the exam's columns and index.
    void DatumTaken() override;
    std::array<int, 5> IndexLevelsFor() const override;
    void CloseForHandOver() override;
    void IndexRebuilt() override { UpdatePanelState(); }
    QString CaptionFor() const override;

private:
    void ShowGrid(int AMode);
    void ApplyColumnRules();
    // One grid row per row of AList, filled by AFill, with the student's stored grade.
    void BuildRows(TClientDataSet& AGrid, TClientDataSet& AList, const std::function<void()>& AFill);
    void BuildStudentRows();
    void BuildCourseRows(const QString& AXkm, const QString& AXkpxh, const QString& AXksm);
    void BuildSubItemRows();
    void SaveSubItemGrades();
    void RemoveDuplicateSubItems();
    void CheckGradeTypes();
    void SetPickLists();
    void FillLevelPickList(TDBGridEh* AGrid, const QString& AField);
    // The grade levels of an evaluation type, in the code table's order.
    QStringList Levels(const QString& AType);
    // Why the course's grades may not be changed by this user (empty: they may).
    QString CourseLock(const QString& AXkm);
    // The score fields of the mode with their captions: 考试成绩, 平时成绩, 总评成绩, or each sub-item.
    QList<QPair<QString, QString>> ScoreFields();
    // Why the value may not stand in the score field (empty: it may).
    QString ScoreRefusal(const QString& AField, const QString& ACaption, const QString& AValue);
    QString GradeTypeName(const QString& ACode);
    QString GradeTypeCode(const QString& AName);
    // Copies the first stored row of the student and course into the grid's current row.
    void CopyStoredGrade(TClientDataSet& ARow);
    void SaveCourseGrades();
    void RemoveOrphanGrades();
    struct TGradeValues {
        QString Id, Xh, Xkm, Xksm, Fxm, Fxsm, Xkpxh, Cjlxm, Fs, Qtpj, Zhpj, Ksxh, Bz;
    };
    static TGradeValues WholeCourseValues(TClientDataSet& ARow);
    void StoreGrade(const TGradeValues& AValues);
    void DeleteGrade(const QString& AId);
    bool NodeHasChildren() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The stored rows' IDs of a student's sub-item, in the order the server gave them.
    QStringList StoredIds(const QString& AXh, const QString& AFxm);

private:
    // The shared grade levels the batch setting filters, and the module that holds them.
    TMBDataModule* m_levelsModule = nullptr;
    TDataSource* m_sharedLevels = nullptr;
};
