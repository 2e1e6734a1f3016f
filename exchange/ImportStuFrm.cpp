/*
 * Adds to the base import wizard a choice between the current school and all schools under the
 * user, a confirmation of the parameters, and the saving of a row into a record that may already
 * exist. The chosen scope reaches the base through GetScopeSchool, while CheckParams can stop the
 * run before it starts. For comments and attendance, SaveRow fetches the student's record of the
 * term and SaveIntoRecord decides from the result whether to append or edit.
 */
#include "exchange/ImportStuFrm.h"

#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/TermRecords.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace ImportItems;

TImportScopeForm::TImportScopeForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                                   const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode,
                                   int NavId, const QString& Hint, const QString& OwnSchoolText)
    : TImportBaseForm(AOwner, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId)
{
    // The base constructor must already have made tabCommon and the key check boxes, because this
    // group is placed on that page and FormShow changes ckbXX.
    grbFW = new QGroupBox(QStringLiteral("设置导入数据范围"), tabCommon);
    auto* layout = new QVBoxLayout(grbFW);
    Label2 = new QLabel(Hint, grbFW);
    Label2->setWordWrap(true);
    // A placeholder until ShowScopeForm puts the school name between the brackets. ScopeText
    // relies on there being one bracket at each end.
    lblXX = new QLabel(QStringLiteral("(*)"), grbFW);
    rabXX = new QRadioButton(OwnSchoolText, grbFW);
    rabJYJ = new QRadioButton(QStringLiteral("所有管辖学校"), grbFW);
    rabXX->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{Label2, rabXX, lblXX, rabJYJ}) layout->addWidget(w);
    AddToCommon(grbFW);
    FormShow();
}

void TImportScopeForm::showEvent(QShowEvent* event)
{
    FormShow();
    TImportBaseForm::showEvent(event);
}

// Runs at construction and again on each show, so the scope returns to the current school every
// time. A school user can choose neither all schools nor the school as a search key, and a tick
// left on that key is removed.
void TImportScopeForm::FormShow()
{
    rabXX->setChecked(true);
    rabJYJ->setEnabled(!SysInfo.IsSchoolUser);
    ckbXX->setEnabled(!SysInfo.IsSchoolUser);
    if (SysInfo.IsSchoolUser) ckbXX->setChecked(false);
}

void TImportScopeForm::GetScopeSchool(QString& Code)
{
    // An empty code stands for all schools. The user type is tested again here, so a school user
    // gets SchoolCode whatever the radio button says.
    Code = !SysInfo.IsSchoolUser && rabJYJ->isChecked() ? QString() : SchoolCode;
}

void TImportScopeForm::CheckScope()
{
    // The condition describes the refused combination: all schools, with the class as a key but
    // not the school. Classes in different schools can share a name, so the class alone narrows
    // the match poorly.
    Check(rabJYJ->isChecked() && ckbBJ->isChecked() && !ckbXX->isChecked(),
          QStringLiteral("您要导入的数据范围是所有学校，如果您要\r\n使用班级作为查找条件，学校也应该作为\r\n查找条件，以便最大限度减少重名!"),
          grbSearchKey);
}

QString TImportScopeForm::ScopeText() const
{
    const QString caption = lblXX->text();
    // Drops the first and last character, the brackets: "(ABC)" has 5 characters, and mid(1, 3)
    // gives "ABC".
    return rabXX->isChecked() ? caption.mid(1, caption.size() - 2) : QStringLiteral("当前用户管辖的学校");
}

QString TImportScopeForm::KeyText() const
{
    // Matched to KeyBoxes by position, so a box added or moved in the base needs the same change
    // here; more boxes than words would read past the end. With the first two ticked the result is
    // "姓名,班级".
    const QStringList words{QStringLiteral("姓名"), QStringLiteral("班级"), QStringLiteral("学籍主号"), QStringLiteral("学籍辅号"),
                            QStringLiteral("义教卡号"), QStringLiteral("班内编号"), QStringLiteral("学校")};
    QStringList keys;
    for (int i = 0; i < KeyBoxes.size(); ++i)
        if (KeyBoxes[i]->isChecked()) keys << words[i];
    return keys.join(QLatin1Char(','));
}

void TImportScopeForm::CheckParams()
{
    // The base check and the scope check come first, so the user is asked to confirm only
    // parameters that passed both.
    TImportBaseForm::CheckParams();
    CheckScope();
    // The start column first, then the row, as in every wizard's confirmation.
    const QString text = QStringLiteral("您要导入的Excel数据信息：\r\n\r\n数据存放：从(%1,%2)开始，最大记录数是%3。\r\n导入范围：%4。\r\n"
                                        "检索方法：按\"%5\"字段到学生档案库中匹配。\r\n\r\n您是否确定？")
                             .arg(cedtStartCol->text(), cedtStartRow->text(), cedtCount->text(), ScopeText(), KeyText());
    // Closing the box counts as a refusal too; SilentAbort then leaves CheckParams, so code after
    // the call does not run.
    if (UiSeams::MessageDlg(text, CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        throw SilentAbort();
}

TImportPYKQForm::TImportPYKQForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                                 const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId)
    : TImportScopeForm(AOwner, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId,
                       QStringLiteral("教育局或中心校用户如果要导入多个学校数据,请选择\"所有管辖学校\",以便提高导入速度。"),
                       QStringLiteral("只限制于当前学校"))
{
}

void TImportPYKQForm::SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row)
{
    const auto text = [&](const char* f) { return Student.FieldByName(QLatin1String(f))->AsString(); };
    // The table name chooses the procedure: XS_PY in any letter case means comments, and every
    // other name goes to the attendance procedure.
    const bool comments = TableName.compare(QLatin1String("XS_PY"), Qt::CaseInsensitive) == 0;
    // The values are positional, so their order must follow the procedure's parameters. Both
    // procedures share these six; the one for comments takes two more, sent empty.
    QVariantList rest{text("XXDM"), text("BJBH"), SysInfo.XN, SysInfo.XQ, text("XH"), text("NJM")};
    if (comments) rest << QString() << QString();
    SaveIntoRecord(Target, Student,
                   comments ? teqa::openProc(protocol::open_xs_py::Proc, protocol::open_xs_py::OfTerm, rest)
                            : teqa::openProc(protocol::open_xs_kq::Proc, protocol::open_xs_kq::OfTerm, rest),
                   ClassName, Name, Row);
}

void TImportScopeForm::SaveIntoRecord(TClientDataSet& Target, TClientDataSet& Student, const QByteArray& Stored,
                                      const QString& ClassName, const QString& Name, int Row)
{
    // Replaces whatever Target held from the row before, so the emptiness test below speaks of
    // this student alone.
    Target.SetData(Stored);
    if (Target.IsEmpty()) {
        Target.Append();
        // Defaults go in before the cells are copied, in both branches, so that a filled cell
        // overrides a default.
        FillRowDefaults(Target, Student);
    } else {
        // The student's stored record is updated in place: it keeps its key and entry stamps.
        Target.First();
        Target.Edit();
        FillStoredRowDefaults(Target);
        StampModified(Target);
    }
    // An empty cell leaves the stored value.
    for (int c = 0; c < Excel().ColCount(); ++c) {
        const TFieldItem* item = Excel().ColItem(c);
        const QString value = Excel().Cell(Row, c);
        // Skipped are columns without an item, key columns, which only serve to find the student,
        // empty cells, and names Target lacks. A stored "A" stays under an empty cell and becomes
        // "B" under a cell holding "B".
        TField* field = item && !item->IsKey && !value.isEmpty() ? Target.FindField(item->FieldName) : nullptr;
        // An equal value is not assigned, which keeps an unchanged field from being written again.
        if (field && field->AsString() != value) field->SetAsString(value);
    }
    // The class total in cdsSuc grows only when TrySaveRow reports success.
    if (TrySaveRow(Target, Student, Row, Name)) AddClassCount(*cdsSuc, ClassName, 1);
}

// Differs from the scope form in its texts only; the saving of a row is left to what it inherits.
TImportStuForm::TImportStuForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                               const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId)
    : TImportScopeForm(AOwner, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId,
                       QStringLiteral("教育局或中心校用户如果要导入多个学校数据,请选择\"所有管辖学校\"。"), QStringLiteral("只限于当前学校"))
{
}

// ShowScopeForm sets the school label before the modal loop, because the confirmation reads the
// name back from it. The form lives on the stack, so its Imported flag is returned before it is
// destroyed.
bool ShowImportPYKQForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                        TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, int NavId)
{
    return ShowScopeForm<TImportPYKQForm>(ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, SchoolName, NavId);
}

bool ShowImportStuForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                       TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, int NavId)
{
    return ShowScopeForm<TImportStuForm>(ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, SchoolName, NavId);
}
