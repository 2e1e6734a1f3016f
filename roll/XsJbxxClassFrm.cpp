/*
 * Shows a class roster in a read-only grid and starts its printouts. The constructor loads the
 * rows, counts them for the title, builds columns for the fields present and wires the actions to
 * the print dialogs. Column visibility is shared state: the check box and the column chooser both
 * write it, and the last one used wins. The class, grade and school codes given at construction
 * feed the printouts.
 */
#include "roll/XsJbxxClassFrm.h"
#include "roll/SetGridFieldFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exchange/ExchangeUi.h"
#include "exchange/PrintCjdConfigFrm.h"
#include "exchange/PrintData.h"
#include "exchange/PrintTjConfigFrm.h"
#include "exchange/PrintXxkConfigFrm.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/PrintDBGridEh.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The roster's columns: the first six always shown, the others with "显示学生所有信息".
const char* const kColumns[][2] = {
    {"BNBH", "班内编号"},    {"XM", "姓名"},           {"XBSM", "性别"},         {"CSRQ", "出生日期"},
    {"MZSM", "民族"},        {"XJFH", "学籍辅号"},     {"SFZ", "身份证号"},      {"BJMC", "班级"},
    {"HKLBSM", "户口类别"},  {"HKSXSM", "户口所在县"}, {"XZSM", "户口所在乡镇"}, {"HKSZDSM", "户口所在地"},
    {"HKBZ", "户口备注"},    {"GATQSM", "港澳台侨"},   {"ZZMMSM", "政治面貌"},   {"FQ", "父亲"},
    {"FQDW", "父亲单位"},    {"MQ", "母亲"},           {"MQDW", "母亲单位"},     {"JHR", "监护人"},
    {"JHRSJ", "监护人手机"}, {"JHRGXSM", "监护关系"},  {"XNBH", "义教卡号"},     {"YBYXX", "原毕业学校"},
    {"RXFSSM", "入学方式"},  {"RXNF", "入学年份"},     {"SXZF", "入学总分"},     {"TJSM", "体检"},
    {"CYM", "曾用名"},       {"JTDZ", "家庭地址"},     {"JTDH", "家庭电话"},     {"JTYM", "家庭邮编"},
    {"JTXZSM", "家庭乡镇"},  {"JTHKSZDSM", "家庭户口所在地"}, {"TC", "特长"},    {"SXSM", "籍贯"},
    {"SFXQJY", "学前教育"},  {"SFZS", "住宿生"},       {"BZ", "备注"},           {"BZ2", "备注2"},
};

} // namespace

const QStringList& TXsJbxxClassForm::FixedColumns()
{
    // Built once and used for membership tests, so the order here does not affect the grid's
    // column order.
    static const QStringList fixed{"BNBH", "XM", "XBSM", "CSRQ", "MZSM", "XJFH"};
    return fixed;
}

TXsJbxxClassForm::TXsJbxxClassForm(TClientDataSet& DataSet, const QString& AStudentNo, const QString& ASchoolCode,
                                   const QString& AVocationalFlag, const QString& AClassName,
                                   const QString& AClassCode, const QString& AGradeCode, QWidget* parent)
    : TDialogForm(parent), StudentNo(AStudentNo), SchoolCode(ASchoolCode), VocationalFlag(AVocationalFlag),
      ClassName(AClassName), ClassCode(AClassCode), GradeCode(AGradeCode)
{
    resize(760, 520);
    cdsRoster.SetData(DataSet.Data());
    int total = 0, male = 0, female = 0;
    if (cdsRoster.Active()) {
        TField* sex = cdsRoster.FindField(QStringLiteral("XBM"));
        // Counting moves the cursor of the form's own dataset rather than the caller's. A row
        // whose code is neither "0" nor "1", or a roster without the field, counts in the total
        // alone: codes "0", "1" and empty give 3 in all, 1 male, 1 female.
        for (cdsRoster.First(); !cdsRoster.Eof(); cdsRoster.Next()) {
            ++total;
            const QString code = sex ? sex->AsString() : QString();
            male += code == QLatin1String("0");
            female += code == QLatin1String("1");
        }
        // Puts the cursor back on the first student, as the loop ends past the last.
        cdsRoster.First();
    }
    setWindowTitle(U("%1(共%2位在校生,男%3,女%4)").arg(ClassName).arg(total).arg(male).arg(female));

    dbgRoster = new TDBGridEhVorendEx(Body());
    dbgRoster->setObjectName(QStringLiteral("dbgRoster"));
    dbgRoster->SetReadOnly(true);
    dbgRoster->SetDataSource(&dsRoster);
    for (const auto& c : kColumns) {
        // Columns follow the table's order, and a field the roster lacks gets no column instead of
        // an unbound one.
        if (cdsRoster.FindField(QLatin1String(c[0])))
            dbgRoster->AddColumn(QLatin1String(c[0]), U(c[1]));
    }
    dbgRoster->Loaded();
    BodyLayout()->addWidget(dbgRoster, 1);

    auto* tools = new QHBoxLayout;
    ckbAll = new QCheckBox(U("显示学生所有信息"), Body());
    ckbAll->setObjectName(QStringLiteral("ckbAll"));
    connect(ckbAll, &QCheckBox::toggled, this, [this] { ckbAllClick(); });
    tools->addWidget(ckbAll);
    tools->addStretch(1);

    // Takes the member pointer by reference and fills it, so each action must pass through here
    // before the menu, buttons and rules below use it.
    auto action = [this](QAction*& a, const char* name, const char* caption) {
        a = new QAction(U(caption), this);
        a->setObjectName(QLatin1String(name));
    };
    action(actList, "actList", "1 学生列表");
    action(actXXK, "actXXK", "2 学生信息卡");
    action(actJBXX, "actJBXX", "3 学生基本信息");
    action(actXJK, "actXJK", "4 学籍卡");
    action(actCJD, "actCJD", "5 成绩单");
    action(actYJK, "actYJK", "6 义务教育卡");
    action(actHMC, "actHMC", "打印花名册");
    action(actField, "actField", "设置字段显示");
    pmPrint = new QMenu(this);
    for (QAction* a : {actList, actXXK, actJBXX, actXJK, actCJD, actYJK})
        pmPrint->addAction(a);
    btnPrint = new QPushButton(U("打印"), Body());
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    // The menu drops below the button.
    connect(btnPrint, &QPushButton::clicked, this,
            [this] { pmPrint->popup(btnPrint->mapToGlobal(QPoint(0, btnPrint->height()))); });
    tools->addWidget(btnPrint);
    tools->addWidget(ActionButton(actHMC, Body()));
    tools->addWidget(ActionButton(actField, Body()));
    BodyLayout()->addLayout(tools);

    // The inner lambda holds its own copy of the function, which therefore stays valid after the
    // constructor returns.
    auto guarded = [this](QAction* a, std::function<void()> f) {
        connect(a, &QAction::triggered, this, [f] { UiSeams::Guard(f); });
    };
    guarded(actList, [this] {
        // Prints from the grid itself, with the window title, counts included, as the heading.
        TPrintDBGridEh print;
        print.DBGridEh = dbgRoster;
        print.Title = windowTitle();
        print.Preview();
    });
    guarded(actXXK, [this] { PrintCard(0, U("学生信息卡")); });
    guarded(actJBXX, [this] { PrintCard(1, U("学生基本信息")); });
    guarded(actYJK, [this] { PrintCard(7, U("义务教育卡")); });
    guarded(actXJK, [this] {
        // Passes the first character of the grade code: "31" gives "3", and an empty code gives an
        // empty string. The report card below does the same.
        ShowPrintTjConfig(2, U("学籍卡"), SchoolCode, GradeCode.left(1), VocationalFlag, 20, FormImeName,
                          QStringLiteral("01"), StudentNo, ClassCode, ClassName);
    });
    guarded(actCJD, [this] {
        ShowPrintCjdConfig(4, U("成绩单"), SchoolCode, GradeCode.left(1), VocationalFlag, 20, FormImeName,
                           QStringLiteral("01"), StudentNo, ClassCode, ClassName);
    });
    guarded(actHMC, [this] { actHMCExecute(); });
    guarded(actField, [this] { ShowSetGridField(dbgRoster); });
    // Action and button are both hidden, since this window has nothing to confirm.
    actOk->setVisible(false);
    bbtnOk->setVisible(false);
    // The box starts unticked and so has sent no toggle; this direct call applies the reduced
    // column set before the first display.
    ckbAllClick();
    // Printing and column setup need at least one student; the Active test comes first, so an
    // unopened roster is not asked whether it is empty.
    const auto any = [this] { return cdsRoster.Active() && !cdsRoster.IsEmpty(); };
    EnableWhen({actList, actXXK, actJBXX, actXJK, actCJD, actHMC, actField}, any);
    EnableWhen(btnPrint, any);
    // This card also depends on the grade: with students present, "21" enables it and "31" does
    // not.
    EnableWhen(actYJK, [this, any] { return any() && !GradeCode.startsWith(QLatin1Char('3')); });
    FollowRules();
}

TXsJbxxClassForm::~TXsJbxxClassForm() = default;

// Shared by the three card printouts, which differ in kind and title. It passes "%" in the
// position where the two other config dialogs receive the vocational flag.
void TXsJbxxClassForm::PrintCard(int Kind, const QString& Title)
{
    ShowPrintXxkConfig(Kind, Title, SchoolCode, GradeCode.left(1), QStringLiteral("%"), 20, FormImeName,
                       QStringLiteral("01"), StudentNo, ClassCode, ClassName);
}

// Sets the visibility of every column from the check box, so toggling it replaces whatever was
// chosen in the column chooser. Matching is by field name, not by position.
void TXsJbxxClassForm::ckbAllClick()
{
    const bool all = ckbAll->isChecked();
    for (int i = 0; i < dbgRoster->ColumnCount(); ++i) {
        TColumnEh* c = dbgRoster->Column(i);
        c->Visible = all || FixedColumns().contains(c->FieldName);
    }
    dbgRoster->ColumnsChanged();
}

// Prints for the session's current year and term, whatever period the roster rows were loaded for.
void TXsJbxxClassForm::actHMCExecute()
{
    PrintClassRoster(23, VocationalFlag, SchoolCode, GradeCode, SysInfo.XN, SysInfo.XQ, ClassCode, ClassName,
                     QStringLiteral("否"));
}

void ShowXsJbxxClass(TClientDataSet& DataSet, const QString& StudentNo, const QString& SchoolCode,
                     const QString& VocationalFlag, const QString& ClassName, const QString& ClassCode,
                     const QString& GradeCode)
{
    // The dataset is read during construction and not kept by the form, which lives on the stack
    // until the modal run ends.
    TXsJbxxClassForm form(DataSet, StudentNo, SchoolCode, VocationalFlag, ClassName, ClassCode, GradeCode);
    UiSeams::ExecModal(form);
}
