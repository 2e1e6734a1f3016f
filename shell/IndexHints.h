#pragma once
// The hints a page shows when the chosen school or class has nothing to show (no classes, no
// students, modules not set up, ...). Each page owns one show-again flag per kind of hint; the
// dialog's box "下次不再提示" clears it for the rest of the page's life.
#include "core/forms/DialogFrm.h"

#include <QString>

class QCheckBox;
class QPlainTextEdit;
class TClientDataSet;
class TDBGridEh;

class TShowIndexEmptyForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TShowIndexEmptyForm(QWidget* parent = nullptr);
    QPlainTextEdit* memHint = nullptr;
    QCheckBox* chkNoMore = nullptr;
};

void ShowIndexEmpty(const QString& Text, bool& ShowAgain, const QString& CaptionSuffix, bool BoxEnabled);

// Each shows its hint only at its level (1 a school, 2 a class), when the index node chosen last
// has no children and while ShowAgain is set.
void HintNoYeClass(int Level, const QString& SchoolName, bool& ShowAgain);
void HintNoScoreClass(int Level, const QString& GradeCode, const QString& Stage, bool& ShowAgain,
                      const QString& SchoolName);
void HintNoManagedClass(int Level, const QString& SchoolName, bool& ShowAgain);
void HintNoRequiredModules(int Level, const QString& CaptionSuffix, bool& ShowAgain);
void HintNoElectiveModules(int Level, const QString& CaptionSuffix, bool& ShowAgain);
void HintNoCourses(int Level, const QString& GradeCode, const QString& ClassName, bool& ShowAgain);
void HintNoStudents(int Level, const QString& CaptionSuffix, const QString& ClassName, bool& ShowAgain);
// Shown whenever DataSet is empty and ShowAgain is set (no level or child gate).
void HintNoTeachingClassStudents(TClientDataSet* DataSet, const QString& CaptionSuffix, const QString& ModuleName,
                                 bool& ShowAgain, const QString& TeachingClassName);

// The first column of the grid over FieldName (ignoring case) gets Visible.
void SetGridColumnVisible(TDBGridEh* Grid, const QString& FieldName, bool Visible);
