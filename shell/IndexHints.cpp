/*
 * Tells the user why a page has nothing to show and where to set it up. The level hints first pass
 * Gate, then build a text from a heading and the causes that fit the user and the grade, and hand
 * it to ShowIndexEmpty, which runs the dialog. The caller's ShowAgain flag travels through by
 * reference: Gate reads it and the dialog writes it back. SetGridColumnVisible stands apart and
 * only switches a grid column.
 */
#include "shell/IndexHints.h"

#include "core/DataUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/ControlFrm.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/DataSetModel.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "protocol/UserKind.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Added only for users that IsTeacher accepts, as the cause lies in their rights and not in the
// school's data.
const char* const kTeacherNoClass =
    "■您没有所任教的班级，请咨询学校管理员在[用户与权限管理]中为您设置任教班级和课程。\r\n";
const char* const kNoClassHeading = "无法获得%1的班级信息，可能原因有：\r\n\r\n";

bool IsTeacher() { return protocol::IsSchoolUser(SysInfo.UserType); }

// The gate of the level hints: the right level, an index node without children, not silenced.
bool Gate(int Level, int Wanted, bool ShowAgain)
{
    // Without a control form the count is taken as 0, so the hint is not held back.
    const int children = ControlForm ? ControlForm->ChildCount : 0;
    return Level == Wanted && children == 0 && ShowAgain;
}

} // namespace

// Builds the dialog with empty text; ShowIndexEmpty fills it before it is shown. Only actOk is
// wired to accept here, and that result decides whether the box counts.
TShowIndexEmptyForm::TShowIndexEmptyForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("提示"));
    memHint = new QPlainTextEdit(Body());
    memHint->setObjectName(QStringLiteral("memHint"));
    memHint->setReadOnly(true);
    memHint->setMinimumSize(420, 160);
    chkNoMore = new QCheckBox(QStringLiteral("下次不再提示"), Body());
    chkNoMore->setObjectName(QStringLiteral("chkNoMore"));
    BodyLayout()->addWidget(memHint);
    BodyLayout()->addWidget(chkNoMore);
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
}

// Runs the dialog modally and returns after it closes. With BoxEnabled false the box cannot be
// ticked, so OK leaves ShowAgain true.
void ShowIndexEmpty(const QString& Text, bool& ShowAgain, const QString& CaptionSuffix, bool BoxEnabled)
{
    QApplication::beep();
    TShowIndexEmptyForm dialog(QApplication::activeWindow());
    dialog.chkNoMore->setEnabled(BoxEnabled);
    if (!CaptionSuffix.isEmpty())
        dialog.setWindowTitle(QStringLiteral("提示(%1)").arg(CaptionSuffix));
    dialog.memHint->setPlainText(Text);
    // The box counts only on OK: ticked, it sets ShowAgain to false and Gate stops later hints
    // that use the same flag. Closed in another way, the dialog leaves the flag as it was, even
    // with the box ticked.
    if (UiSeams::ExecModal(dialog) == QDialog::Accepted)
        ShowAgain = !dialog.chkNoMore->isChecked();
}

// The teacher's cause comes before the general one, which is shown to everybody.
void HintNoYeClass(int Level, const QString& SchoolName, bool& ShowAgain)
{
    if (!Gate(Level, 1, ShowAgain))
        return;
    QString text = U(kNoClassHeading).arg(SchoolName);
    if (IsTeacher())
        text += U(kTeacherNoClass);
    text += U("■本校目前没有设置班级或班级已毕业，请到[幼儿园班级设置]中设置班级。\r\n");
    ShowIndexEmpty(text, ShowAgain, QString(), true);
}

// The grade lines exclude one another, since GradeCode has one value, so at most one is added. A
// teacher with GradeCode "10" reads the heading, the teacher's cause, the line on the graduated
// class and the general line.
void HintNoScoreClass(int Level, const QString& GradeCode, const QString& Stage, bool& ShowAgain,
                      const QString& SchoolName)
{
    if (!Gate(Level, 1, ShowAgain))
        return;
    QString text = U(kNoClassHeading).arg(SchoolName);
    if (IsTeacher())
        text += U(kTeacherNoClass);
    // Both values must match: grade "23" with another stage gets no line of its own.
    if (GradeCode == QLatin1String("23") && Stage == QLatin1String("3"))
        text += U("■实行新课程的普通高中学生不需要录入期末成绩，请到[模块成绩登记]中录入成绩。\r\n");
    if (GradeCode == QLatin1String("10"))
        text += U("■毕业班已设置为毕业，如要登记成绩，请到[毕业信息登记]中取消毕业。\r\n");
    if (GradeCode == QLatin1String("21"))
        text += U("■初三毕业班已设置为毕业，如要登记成绩，请到[毕业信息登记]中取消毕业。\r\n");
    text += U("■本校目前没有设置班级或班级已毕业，请到[年级和班级登记]中设置班级。\r\n");
    ShowIndexEmpty(text, ShowAgain, QString(), true);
}

// The causes are split here, not added up: a teacher reads only about the classes they may manage,
// other users only about the school's classes.
void HintNoManagedClass(int Level, const QString& SchoolName, bool& ShowAgain)
{
    if (!Gate(Level, 1, ShowAgain))
        return;
    QString text = U(kNoClassHeading).arg(SchoolName);
    if (!IsTeacher()) {
        text += U("■本校目前没有尚未设置班级,请到[年级和班级登记]中设置班级。\r\n");
        text += U("■本校所有班级已毕业。\r\n");
    } else {
        text += U("■您没有所管理的班级，请咨询学校管理员在[用户与权限管理]中为您设置允许管理的班级。\r\n");
    }
    ShowIndexEmpty(text, ShowAgain, QString(), true);
}

void HintNoRequiredModules(int Level, const QString& CaptionSuffix, bool& ShowAgain)
{
    if (!Gate(Level, 1, ShowAgain))
        return;
    // Both values go into one arg call, which replaces the markers in a single pass, so a percent
    // sign inside the first value cannot be taken for a marker.
    QString text = U("无法获得%1学年%2学期要录入成绩的必修模块信息，可能原因有：\r\n\r\n").arg(SysInfo.XN, SysInfo.XQ);
    text += U("■班级模块尚未设置好，请咨询学校管理员进入[学生成长档案管理\\学生成绩登记\\课程设置(学校)]，完成\""
              "第一步 非自选模块设置(必修、选修IA和部分IB模块)\"\r\n");
    if (IsTeacher())
        text += U("■您没有设置任教模块，请咨询学校管理员进入[学生成长档案管理\\学生成绩登记\\课程设置(学校)],完成\""
                  "成绩录入权限设置\"\r\n");
    ShowIndexEmpty(text, ShowAgain, CaptionSuffix, true);
}

// Unlike HintNoRequiredModules it has no extra cause for teachers, so the text does not depend on
// the user.
void HintNoElectiveModules(int Level, const QString& CaptionSuffix, bool& ShowAgain)
{
    if (!Gate(Level, 1, ShowAgain))
        return;
    QString text =
        U("无法获得%1学年%2学期要录入成绩的选修IB、IC、II模块信息，可能原因有：\r\n\r\n").arg(SysInfo.XN, SysInfo.XQ);
    text += U("■选修课教学班尚未设置好，请咨询学校管理员进入[学生成长档案管理\\学生成绩登记\\课程设置(学校)]，完成\""
              "第二步：自选模块设置\"\r\n");
    ShowIndexEmpty(text, ShowAgain, CaptionSuffix, true);
}

// Works for a class and not a school, hence level 2. The causes for the teacher and for grade "10"
// are independent, and both can appear.
void HintNoCourses(int Level, const QString& GradeCode, const QString& ClassName, bool& ShowAgain)
{
    if (!Gate(Level, 2, ShowAgain))
        return;
    QString text = U("无法获得%1要录入的课程信息，可能原因有：\r\n\r\n").arg(ClassName);
    if (IsTeacher())
        text += U("■您没有所任教的课程，请咨询学校管理员在[用户与权限管理]中为您设置任教班级和课程。\r\n");
    if (GradeCode == QLatin1String("10"))
        text += U("■本班没有设置好班级课程，请咨询学校管理员在[课程设置]中登记班级所上课程。\r\n");
    ShowIndexEmpty(text, ShowAgain, QString(), true);
}

// Names a single cause, so there is no heading and no list.
void HintNoStudents(int Level, const QString& CaptionSuffix, const QString& ClassName, bool& ShowAgain)
{
    if (!Gate(Level, 2, ShowAgain))
        return;
    const QString text =
        U("%1目前没有在校学生，请先进入[学生成长档案管理\\学生基本信息登记]中录入学生。").arg(ClassName);
    ShowIndexEmpty(text, ShowAgain, CaptionSuffix, true);
}

// Looks at the dataset itself instead of the index node, so Gate is not used and only ShowAgain
// can silence it.
void HintNoTeachingClassStudents(TClientDataSet* DataSet, const QString& CaptionSuffix, const QString& ModuleName,
                                 bool& ShowAgain, const QString& TeachingClassName)
{
    // A missing or closed dataset counts as empty. The order matters: the null test must come
    // first, and the records are counted only when the dataset is active.
    const bool empty = !DataSet || !DataSet->Active() || DataSet->RecordCount() == 0;
    if (!empty || !ShowAgain)
        return;
    const QString text = U("目前还没有学生编入到%1模块的%2教学班！\r\n\r\n请请进入[学生成长档案管理\\学生成绩登记\\课程设置("
                           "学校)]，完成\"第二步：普高新课程学生自选课设置！\"，设置好学生所选模块。")
                             .arg(ModuleName, TeachingClassName);
    ShowIndexEmpty(text, ShowAgain, CaptionSuffix, true);
}

// Without a grid or a matching column nothing happens, so callers need not check for the field
// first.
void SetGridColumnVisible(TDBGridEh* Grid, const QString& FieldName, bool Visible)
{
    if (!Grid)
        return;
    for (int i = 0; i < Grid->ColumnCount(); ++i) {
        TColumnEh* column = Grid->Column(i);
        if (column && column->FieldName.compare(FieldName, Qt::CaseInsensitive) == 0) {
            column->Visible = Visible;
            // The grid is told after the change. The search ends here, so a second column over the
            // same field keeps its state.
            Grid->ColumnsChanged();
            return;
        }
    }
}
