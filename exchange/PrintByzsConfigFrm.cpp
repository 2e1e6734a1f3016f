/*
 * Builds the diploma print dialog on the shared graduates form and hands the ticked students to
 * PrintByzs. The choices narrow in order: school, graduation year, class, then the class's
 * students, who are loaded into cdsStudent. Changing the school or the year clears the class box
 * and closes the student list, and printing refuses a closed or empty list, so a stale class
 * cannot be printed. A dialog opened for a given student skips the class choice: FormShow loads
 * the list and ticks that student.
 */
#include "exchange/PrintByzsConfigFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/TickColumn.h"
#include "core/forms/UiSeams.h"
#include "exchange/ExchangeUi.h"
#include "exchange/PrintData.h"
#include "platform/dataset/AppError.h"
#include "protocol/Exchange.h"
#include "shell/SelectOneFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace ps = protocol::pub_open_print_select;

QCheckBox* Check(const char* name, const char* caption, QWidget* parent, bool checked = false)
{
    auto* c = new QCheckBox(U(caption), parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(checked);
    return c;
}

} // namespace

// cdsStudent is a reference bound to the base form's cdsSelection, so students loaded here fill
// the very dataset the base form was given the tick columns for. It owns no data of its own.
TPrintByzsConfigForm::TPrintByzsConfigForm(QWidget* Owner, int Kind, const QString& Title,
                                           const QString& ASchoolCode, const QString& AStage,
                                           const QString& AVocational, int ANavId, const QString& AStudentXH,
                                           const QString& AClassCode, const QString& AClassName,
                                           const QString& AStudentXN)
    : TPrintGraduatesBaseForm(Owner, Kind, Title, ASchoolCode, AStage, AVocational, ANavId,
                              "提示：只有班级毕业后才能打印毕业证书。", "选择要打印的学生",
                              {{"SELECT", "选择"}, {"BNBH", "班内编号"}, {"XM", "姓名"}, {"XJFH", "学籍辅号"},
                               {"SFZ", "身份证 "}, {"BYRQ", "毕业日期"}}),
      StudentXH(AStudentXH), ClassCode(AClassCode), ClassName(AClassName), StudentXN(AStudentXN),
      cdsStudent(cdsSelection)
{
    actSelectBJ = new QAction(U("选择"), this);
    actSelectBJ->setObjectName(QStringLiteral("actSelectBJ"));
    cedtBJ = new QLineEdit(tabGeneral);
    cedtBJ->setObjectName(QStringLiteral("cedtBJ"));
    cedtBJ->setReadOnly(true);
    // The box is read-only and filled by code alone, so it takes the button colour to look that
    // way.
    cedtBJ->setStyleSheet(QStringLiteral("background: palette(button);"));
    GeneralLayout->addWidget(new QLabel(U("毕业班级"), tabGeneral), 3, 0);
    GeneralLayout->addWidget(cedtBJ, 3, 1);
    GeneralLayout->addWidget(ActionButton(actSelectBJ, tabGeneral), 3, 2);
    auto* options = new QHBoxLayout;
    ckbTD = Check("ckbTD", "套打『填充数据』", tabGeneral);
    ckbKB = Check("ckbKB", "打印空表", tabGeneral);
    ckbZZ = Check("ckbZZ", "职业中专模板", tabGeneral);
    for (QCheckBox* c : {ckbTD, ckbKB, ckbZZ})
        options->addWidget(c);
    options->addStretch(1);
    GeneralLayout->addLayout(options, 11, 0, 1, 3);

    // The cast is unchecked: it relies on the base form having given tabOther a vertical box
    // layout.
    auto* other = static_cast<QVBoxLayout*>(tabOther->layout());
    auto* fields = new QGroupBox(U("模板字段设置"), tabOther);
    auto* fieldsLayout = new QGridLayout(fields);
    fieldsLayout->addWidget(new QLabel(U("可以根据实际需要设定证书的发证日期。"), fields), 0, 0, 1, 2);
    dtpFZRQ = new QDateEdit(fields);
    dtpFZRQ->setObjectName(QStringLiteral("dtpFZRQ"));
    dtpFZRQ->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    dtpFZRQ->setCalendarPopup(true);
    fieldsLayout->addWidget(new QLabel(U("发证日期："), fields), 1, 0);
    fieldsLayout->addWidget(dtpFZRQ, 1, 1);
    other->addWidget(fields);
    auto* place = new QGroupBox(U("户籍所在地设置[义务教育证]"), tabOther);
    auto* placeLayout = new QGridLayout(place);
    placeLayout->addWidget(new QLabel(U("以下选项决定证书上打印的户籍所在地，缺省打印省和县。"), place), 0, 0, 1, 4);
    ckbS = Check("ckbS", "省", place, true);
    ckbX = Check("ckbX", "县", place, true);
    ckbZ = Check("ckbZ", "镇/街", place);
    ckbC = Check("ckbC", "社区/村", place);
    int column = 0;
    for (QCheckBox* c : {ckbS, ckbX, ckbZ, ckbC})
        placeLayout->addWidget(c, 1, column++);
    other->addWidget(place);
    auto* school = new QGroupBox(U("毕业学校设置"), tabOther);
    auto* schoolLayout = new QVBoxLayout(school);
    ckbIsJC = Check("ckbIsJC", "学校简称(默认为学校全称)", school);
    schoolLayout->addWidget(ckbIsJC);
    other->addWidget(school);
    other->addStretch(1);

    Guarded(actSelectBJ, [this] { actSelectBJExecute(); });
    // QComboBox::activated fires for a user's choice and not for setCurrentIndex, so the year set
    // by FormShow or LoadGivenStudent does not wipe the class and students. ClassCode keeps its
    // old value here, but printing is blocked until a class is loaded again.
    connect(cobXN, qOverload<int>(&QComboBox::activated), this, [this] {
        cedtBJ->clear();
        cdsStudent.Close();
        UpdateActions();
    });
    EnableWhen(actSelectBJ, [this] { return !ChosenSchool.isEmpty() && cobXN->currentIndex() >= 0; });
    UpdateActions();
}

// The order matters: the first listed year is selected (-1, none, if the list is empty) before
// LoadGivenStudent, which may replace it or query the class with SchoolYearRange().
void TPrintByzsConfigForm::FormShow()
{
    TPrintGraduatesBaseForm::FormShow();
    cobXN->setCurrentIndex(cobXN->count() > 0 ? 0 : -1);
    // The box starts unchecked, so where it stays hidden the print receives "no" for it.
    ckbZZ->setVisible(Stage == QLatin1String("3") && Vocational == U("是"));
    dtpFZRQ->setDate(QDate(NewestGraduationYear(), 7, 1));
    LoadGivenStudent();
}

// Does nothing when the dialog was opened without a student; the user then picks a class by hand.
void TPrintByzsConfigForm::LoadGivenStudent()
{
    if (StudentXH.isEmpty())
        return;
    cedtBJ->setText(ClassName);
    // The student's own school: the page's, whether or not the dialog's list chose it.
    const QString school = ChosenSchool.isEmpty() ? SchoolCode : ChosenSchool;
    if (!StudentXN.isEmpty()) {
        // Takes the second year of a school year: "2023-2024" gives "2024". If that year is not
        // listed, findData returns -1 and no year stays selected.
        cobXN->setCurrentIndex(cobXN->findData(StudentXN.mid(5, 4)));
        OpenPrintSelect(ps::Graduate, school, ClassCode, StudentXN, Stage, StudentXH, cdsStudent);
    } else {
        // Without a school year the whole class is fetched for the selected year, so the list can
        // hold classmates as well.
        OpenPrintSelect(ps::ClassGraduates, school, ClassCode, SchoolYearRange(), Stage, QString(), cdsStudent);
    }
    CheckAndRaise(!cdsStudent.Active() || cdsStudent.IsEmpty(), U("无法获得打印的学生信息，可能学生未毕业！"), cedtBJ);
    // Writes every row's tick, so classmates are explicitly unticked and the given student alone
    // remains.
    for (cdsStudent.First(); !cdsStudent.Eof(); cdsStudent.Next()) {
        cdsStudent.Edit();
        SetTicked(cdsStudent, FieldText(cdsStudent, "XH") == StudentXH);
        cdsStudent.Post();
    }
    // The loop ends past the last row; this brings the cursor back to the student.
    cdsStudent.Locate(QStringLiteral("XH"), StudentXH);
}

void TPrintByzsConfigForm::SchoolChanged()
{
    cedtBJ->clear();
    cdsStudent.Close();
}

// Fetches the graduated classes of the chosen school and year, lets the user pick one and loads
// its students. Each failure raises a message instead of leaving a half-made choice that could
// print.
void TPrintByzsConfigForm::actSelectBJExecute()
{
    CheckAndRaise(ChosenSchool.isEmpty(), U("请先选择学校"), cedtXX);
    CheckAndRaise(cobXN->currentIndex() < 0, U("请先选择毕业年份"), cobXN);
    const QString range = SchoolYearRange();
    OpenPrintSelect(ps::Classes, ChosenSchool, QString(), range, Stage, QString(), cdsBJ);
    if (!cdsBJ.Active() || cdsBJ.IsEmpty())
        throw AppError(U("无法获得要打印的毕业班级信息，可能班级未毕业或您没有权限！"));
    QString name, code;
    // Cancelling keeps the previous class and students, because up to here only cdsBJ has been
    // reloaded.
    if (SelectOne(&cdsBJ, U("班级选择"), U("请选中要打印的%1学年毕业班级").arg(range), true, name, code,
                  QStringLiteral("BJMC"), QStringLiteral("BJBH")) != QDialog::Accepted)
        return;
    ClassCode = code;
    cedtBJ->setText(name);
    OpenPrintSelect(ps::ClassGraduates, ChosenSchool, code, range, Stage, QString(), cdsStudent);
    if (!cdsStudent.Active() || cdsStudent.IsEmpty()) {
        // Closed before the error is raised, so actOkExecute refuses to print although the class
        // box already shows the new name.
        cdsStudent.Close();
        throw AppError(U("无法获得要打印的学生信息，可能学生未毕业或不存在！"));
    }
    cdsStudent.First();
}

// One digit per box in the fixed order of the loop; the default boxes, province and county, give
// "1100". Reordering the loop would change what each digit means to the print.
QString TPrintByzsConfigForm::AddressParts() const
{
    QString parts;
    for (QCheckBox* c : {ckbS, ckbX, ckbZ, ckbC})
        parts += c->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return parts;
}

// Needs a loaded list first and then at least one ticked student. The grade is read from the
// list's current row, and the issue date is passed without separators: 1 July 2024 becomes
// "20240701".
void TPrintByzsConfigForm::actOkExecute()
{
    if (!cdsStudent.Active() || cdsStudent.IsEmpty())
        throw AppError(U("请先选择学生!"));
    RequireSelection(cdsStudent, U("请先选择学生!"));
    // A dialog opened from a page may have no school chosen in its own list, so the page's school
    // stands in, as in LoadGivenStudent.
    const QString school = ChosenSchool.isEmpty() ? SchoolCode : ChosenSchool;
    PrintByzs(cdsStudent, PrintKind, school, cedtXX->text(), FieldText(cdsStudent, "NJM"), ClassCode,
              SchoolYearRange(), U("下"), AddressParts(), dtpFZRQ->date().toString(QStringLiteral("yyyyMMdd")),
              Vocational, BoolToYesNo(ckbIsJC->isChecked()), BoolToYesNo(ckbZZ->isChecked()),
              BoolToYesNo(ckbTD->isChecked()), BoolToYesNo(ckbKB->isChecked()));
}

// The unnamed parameter is accepted but not used. The form is a local object, so it and its
// datasets are gone when the function returns; ExecModal has to last until the dialog closes.
void ShowPrintByzsConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                         const QString& Vocational, int NavId, const QString&, const QString& StudentXH,
                         const QString& ClassCode, const QString& ClassName, const QString& StudentXN)
{
    TPrintByzsConfigForm form(QApplication::activeWindow(), Kind, Title, SchoolCode, Stage, Vocational, NavId,
                              StudentXH, ClassCode, ClassName, StudentXN);
    UiSeams::ExecModal(form);
}
