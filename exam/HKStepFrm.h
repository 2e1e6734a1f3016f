#pragma once
// THKStepForm: a step page of the exam's registration, opened from its selector page. Entered
// from the selector (page 0) it takes the step's caption, asks for the exam's index levels and,
// where it edits, reads once whether the registration period is open; on a node of another
// school it looks up that school's exam school code again. Every call of a step carries both the
// records school code and the exam school code. The school's single-page functions on a
// school's grade-subject nodes (labels and tickets, absences) are such a page at page 0: the
// index is the function's own, and the node change takes the exam school and subject alike.
#include "exam/HKUnit.h"
#include "shell/ManBase3Frm.h"
#include "shell/PageDesc.h"

#include <array>
#include <initializer_list>

class QPushButton;
class TDBGridEh;

// The fields of a room's list and range (KSLB to KHLB) as the room pages show them, between a
// page's own fields.
std::vector<teqa::FieldDesc> HkRoomFields(std::vector<teqa::FieldDesc> ABefore, const std::vector<teqa::FieldDesc>& AAfter);

class THKStepForm : public TManBase3Form {
    Q_OBJECT
public:
    // ALevels: the index levels of the step (kHkGradeLevels, kHkSchoolLevels); AUsesPeriod: the
    // step edits only within the registration period.
    THKStepForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                const std::array<int, 5>& ALevels, bool AUsesPeriod);

    THKBMData BMData;
    QString ExamSchoolCode; // of the school whose node was applied last; empty when unknown
    QString EntryYear;      // of the grade node applied last
    // Of the grade-subject node applied last (TakeGradeSubject).
    QString GradeCode;
    QString SubjectCode;     // 999 for both categories of 自选综合
    QString SubjectCategory; // "*", or "1"/"2" for the categories of 自选综合
    bool InPeriod = false;  // read when the step is entered from its selector

    // The exam school code of CurNode's school, cleared first so that a failed lookup leaves it
    // empty.
    void LookupExamSchool();
    // The grade, subject, category and entry year of a grade-subject node's code (grade code, then
    // the subject's display key).
    void TakeGradeSubject(const QString& ANodeCode);
    // Back to the selector page, without a question.
    void ReturnToSelector();
    // "打印": the grid as it stands (its shown columns, its rows) through the report's grid print,
    // titled ATitle, with AUnit and the session's date over the table; to the preview, from which
    // it goes to the printer or a PDF.
    void PrintGrid(TDBGridEh* AGrid, const QString& ATitle, const QString& AUnit);
    // The unit line of a school's list (the node's school) and of the county's.
    QString SchoolUnit() const;
    static QString CountyUnit();

protected:
    // Opened from the selector (only it hands a step its context; returning from a dialog changes
    // nothing): the step's index, and the link's caption (the function's when the index's own page
    // change showed the step).
    std::array<int, 5> IndexLevelsFor() const override { return m_levels; }
    QString CaptionFor() const override;
    void CloseForHandOver() override;
    void IndexRebuilt() override;
    // Closes the step's data on entry from the selector, before the index is rebuilt.
    virtual void CloseStepData();
    // A step whose rows are added only by its "增加(I)" button: Ctrl+I, which the main window hands
    // to the page, adds nothing there.
    void InsertByButtonOnly();
    void DoShortCut(int AKey) override;
    // Whether the step's period is open: the registration's; the make-up steps read their own.
    virtual bool ReadPeriod();
    // A node of another school than the loaded one: its exam school code.
    void NodeArriving() override;
    bool SchoolChanged() const;

private:
    std::array<int, 5> m_levels;
    bool m_usesPeriod;
    bool m_insertKey = true;
};
