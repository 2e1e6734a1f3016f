/*
 * Supplies what the steps of the exam registration have in common: the selected school's exam
 * code, the parts of a grade-subject code, the registration period, printing and the way back to
 * the selector. A hand-over first clears the old data and codes, a rebuilt index reads the period,
 * and an arriving node refreshes the school code when the school differs. Derived pages read these
 * members in their action conditions, so a stale value would enable an action for the wrong
 * school.
 */
#include "exam/HKStepFrm.h"

#include "core/NaviNode.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "shell/ControlFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/PrintDBGridEh.h"

#include <QAction>

// ABefore is taken by value, extended and returned, so the caller's list stays as it was. The
// result keeps the order ABefore, shared fields, AAfter.
std::vector<teqa::FieldDesc> HkRoomFields(std::vector<teqa::FieldDesc> ABefore, const std::vector<teqa::FieldDesc>& AAfter)
{
    ABefore.insert(ABefore.end(), {{"KSLB", "考生列表", ftString, 400},
                                   {"QSH", "起始号", ftString, 12},
                                   {"JSH", "结束号", ftString, 12},
                                   {"SKS", "实考人数", ftInteger},
                                   {"KHS", "空号数", ftInteger},
                                   {"KHLB", "空号列表", ftMemo}});
    ABefore.insert(ABefore.end(), AAfter.begin(), AAfter.end());
    return ABefore;
}

THKStepForm::THKStepForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                         const std::array<int, 5>& ALevels, bool AUsesPeriod)
    : TManBase3Form(AControlForm, AIndex, ASheet, ADesc), m_levels(ALevels), m_usesPeriod(AUsesPeriod)
{
    TakesHandOver(BMData);
    UsesIndex = true;
}

void THKStepForm::CloseForHandOver()
{
    // Data and codes are dropped together, so no rows stay open beside an emptied school code.
    CloseStepData();
    ExamSchoolCode.clear();
    EntryYear.clear();
}

void THKStepForm::IndexRebuilt()
{
    UpdatePanelState();
    // Reset before reading: if ReadPeriod throws, the page counts as outside the period. Pages
    // that do not use the period stay at false.
    InPeriod = false;
    if (m_usesPeriod)
        InPeriod = ReadPeriod();
}

QString THKStepForm::CaptionFor() const { return BMData.StepCaption.isEmpty() ? NodeCaption : BMData.StepCaption; }

bool THKStepForm::ReadPeriod() { return InHkRegistrationPeriod(); }

void THKStepForm::CloseStepData()
{
    if (TClientDataSet* ds = EditDataSet())
        ds->Close();
}

// Nodes above level 1 carry no school and never count as a change. Moving between nodes under the
// same school does not count either, since their Level1Code is equal.
bool THKStepForm::SchoolChanged() const { return CurNode.Level >= 1 && CurNode.Level1Code != LoadedNode.Level1Code; }

void THKStepForm::NodeArriving()
{
    if (SchoolChanged())
        LookupExamSchool();
}

void THKStepForm::LookupExamSchool()
{
    // Cleared before the call, so a lookup that throws leaves an empty code and not the previous
    // school's.
    ExamSchoolCode.clear();
    ExamSchoolCode = GetHkSchoolCode(CurNode.Level1Code);
}

void THKStepForm::TakeGradeSubject(const QString& ANodeCode)
{
    const THkGradeSubject s = GradeSubjectNode(ANodeCode);
    GradeCode = s.Njm;
    SubjectCode = s.Xkm;
    SubjectCategory = s.Zxzhlb;
    // The entry year is derived from the grade just stored, so this line has to follow the
    // assignment of GradeCode.
    EntryYear = GradeEntryYear(GradeCode);
}

void THKStepForm::InsertByButtonOnly()
{
    // Both steps are needed: the flag stops the key in DoShortCut, and the empty sequence removes
    // it from the action itself.
    m_insertKey = false;
    actInsert->setShortcut(QKeySequence());
}

void THKStepForm::DoShortCut(int AKey)
{
    if (AKey != Qt::Key_I || m_insertKey)
        TManBase3Form::DoShortCut(AKey);
}

void THKStepForm::ReturnToSelector()
{
    // SwitchPage takes no argument, so the target has to be set before it is called.
    TargetPage = 0;
    SwitchPage();
}

void THKStepForm::PrintGrid(TDBGridEh* AGrid, const QString& ATitle, const QString& AUnit)
{
    TPrintDBGridEh print;
    print.DBGridEh = AGrid;
    print.Title = ATitle;
    print.Unit = AUnit;
    // The printed date is the server's, so it does not depend on the workstation's clock.
    print.Date = QStringLiteral("日期：%1").arg(SysInfo.ServerDate);
    print.Preview();
}

QString THKStepForm::SchoolUnit() const { return QStringLiteral("学校：%1").arg(CurNode.Level1Name); }

QString THKStepForm::CountyUnit() { return QStringLiteral("单位：%1").arg(SysInfo.UnitName); }
