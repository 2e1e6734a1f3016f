#pragma once
// The grade-entry rights of one teacher (a member node of the index): by class, which courses of
// each class he enters grades for, or by course, which classes. TRightKCManForm works on courses,
// TRightMKManForm on the compulsory modules; they differ only in their kind's names and texts.
// A confirmed choice is saved at once; "保存(S)" clears the grants of rows whose tick was cleared.
#include "shell/ManBaseNormalFrm.h"
#include "shell/PageDesc.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <array>

class QCheckBox;
class TDBGridEhVorendEx;

// What the course page and the module page differ in.
struct TGradeRightKind {
    const protocol::Procedure* Proc;
    const char* Code;       // the course's (module's) code field: XKM, MKM
    const char* Name;       // its text field: XKSM, MKSM
    const char* ClassCount; // the by-class rows' count field: XKCount, MKCount
    std::array<int, 5> Levels;
    const char* Caption;
    const char* CourseAction, *CourseHint;
    const char* CshHint;
    const char* NoClasses, *NoCourses;
    const char* PickCourses, *PickCoursesHint, *NoCourseChosen;
    const char* PickClassesHint;
    const char* CopyToClassesConfirm;
    const char* CopyToCourses, *CopyToCoursesHint, *CopyToCoursesConfirm;
    const char* BzrConfirm, *CshConfirm;
    const char* Info; // nullptr: no information line
    const char* LimitHint;
    teqa::PageDesc ByClass, ByCourse;
};

class TRightGradeBaseForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TRightGradeBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const TGradeRightKind& AKind);

    int ViewMode = 0; // 0: a row per class; 1: a row per course (module)
    TClientDataSet cdsByClass, cdsByCourse;
    TDataSource dsByClass, dsByCourse;
    TClientDataSet cdsRows;    // the teacher's grant rows
    TClientDataSet cdsClasses; // the classes and courses (modules) the rows are made of
    TClientDataSet cdsCourses;
    TClientDataSet cdsBJ;      // the pick lists
    TClientDataSet cdsKC;
    TClientDataSet cdsCopy;
    TDBGridEhVorendEx* dbgBJ = nullptr;
    TDBGridEhVorendEx* dbgKC = nullptr;
    QCheckBox* ckbBJKC = nullptr;
    QAction* actCopy = nullptr;
    QAction* actBZR = nullptr;
    QAction* actCSH = nullptr;
    QAction* actClass = nullptr;
    QAction* actCourse = nullptr;
    QAction* actReturn = nullptr;

    TClientDataSet& Grid() { return ViewMode == 0 ? cdsByClass : cdsByCourse; }
    void LoadTeacherRights();
    void SetViewMode(int AMode);
    void actInsertExecute() override;
    void actCopyExecute();
    void actBZRExecute();
    void actCSHExecute();

    std::array<int, 5> IndexLevelsFor() const override { return K.Levels; }
    QString CaptionFor() const override { return QString::fromUtf8(K.Caption); }
    void CloseForHandOver() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void SaveData() override;
    // The ticks are the client's own: a row whose tick differs from whether it has grants is unsaved.
    bool IsModified() override;
    void CancelData() override;

protected:
    virtual bool ModeActionNeedsUser() const { return true; }

private:
    const TGradeRightKind& K;
    const char* ViewModeGridName() const;
    // The node is the signed-in user's own, whose grants he may not set.
    bool OwnNode() const;
    void ShowInfo();
    int Count(TClientDataSet& AGrid) const;
    QByteArray Call(int AOp, const QString& ACourse = QString(), const QString& AClass = QString(),
                    const QString& ASourceClass = QString(), const QString& ASourceCourse = QString());
    void RebuildRows();
    // The row's grant rows (by its class, or by its course) in the rows' order.
    QList<int> RowGrants(const QString& ACode);
    void SetSummary(const QStringList& ANames, int ACount);
    void Initialise(int AOp, const char* AConfirm);
    void LimitToggled();
};
