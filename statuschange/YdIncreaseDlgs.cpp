/*
 * Builds two modal dialogs on client data sets that live only as long as the dialog. Each
 * constructor declares the lookup fields, lays out notes and grid, then fills the code tables
 * those lookups read, so server rows that arrive later can show names instead of codes. The
 * duplicate dialog gets its rows from LoadHolders before it is shown; the search dialog gets them
 * when the user searches, and its OK checks the current row before closing. The free functions at
 * the end of each half construct the form, run it and return the modal result, the second also
 * copying the chosen row out.
 */
#include "statuschange/YdIncreaseDlgs.h"
#include "platform/grid/LineLimit.h"
#include "statuschange/YdListUtils.h"

#include "core/CcClientDataSet.h"
#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/InputMethodUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "protocol/StatusChange.h"
#include "protocol/Values.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace {

// Leaves the data set as it is when there is no MBDataModule, so a dialog can still be built
// without one; its lookup columns then have no table to read from.
void LoadCodes(TClientDataSet& ds, const char* code)
{
    if (MBDataModule)
        MBDataModule->LoadShownCodeTable(ds, QLatin1String(code));
}

} // namespace

// ---- The duplicate dialog

TShowMultiSfzForm::TShowMultiSfzForm(bool ALocalServer, const QString& AGradeCode, const QString& ANumber, QWidget* parent)
    : TDialogForm(parent), GradeCode(AGradeCode), cdsMbXB(NewCodeTableDataSet(QStringLiteral("XB"))),
      cdsMbSX(NewCodeTableDataSet(QStringLiteral("SX"))), cdsMbXSZT(NewCodeTableDataSet(QStringLiteral("XSZT"))),
      cdsMulti(std::make_unique<TClientDataSet>()), dsMulti(std::make_unique<TDataSource>(cdsMulti.get()))
{
    setWindowTitle(QStringLiteral("重复身份证号码"));
    setSizeGripEnabled(true);
    cdsMulti->SetName(QStringLiteral("cdsMulti"));
    // A lookup field matches a code in the row against a key in a code table and shows the text
    // beside it: XBLook takes the row's XBM, finds the same XBM in cdsMbXB and yields XBSM.
    teqa::addLookup(*cdsMulti, "XBLook", "XBM", cdsMbXB.get(), "XBM", "XBSM");
    teqa::addLookup(*cdsMulti, "XSZTLook", "XSZT", cdsMbXSZT.get(), "XSZTM", "XSZTSM");
    // Three lookups share cdsMbSX under different row fields, so loading SX once serves the study,
    // first registration and household columns.
    teqa::addLookup(*cdsMulti, "JYJSXLook", "JYJSXM", cdsMbSX.get(), "SXM", "SXSM");
    teqa::addLookup(*cdsMulti, "ZCSXLook", "ZCSXM", cdsMbSX.get(), "SXM", "SXSM");
    teqa::addLookup(*cdsMulti, "HKSXLook", "HKSXM", cdsMbSX.get(), "SXM", "SXSM");

    auto* notes = new QGroupBox(Body());
    auto* noteLayout = new QVBoxLayout(notes);
    for (const char* note : {"提示：",
                             "在全省范围内，每个学生只能在小学一年级时注册一次，只能通过升学、转学等学籍变更方法迁移或恢复档案。",
                             "如果学生已在省内其他学校就读，请联系对方学校使用转学方案迁移档案。如果是休学学生，请使用复学恢复。"
                             "如果是在本县区退学、其他减少、转往省外的学生，请使用恢复档案功能。"}) {
        auto* label = new QLabel(U(note), notes);
        // Without wrapping, the longest note would dictate the minimum width of the whole dialog.
        label->setWordWrap(true);
        noteLayout->addWidget(label);
    }
    BodyLayout()->addWidget(notes);
    lblError = new QLabel(QStringLiteral("错误：身份证号(%1)重复注册").arg(ANumber), Body());
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setStyleSheet(QStringLiteral("color: red"));
    BodyLayout()->addWidget(lblError);
    // ALocalServer changes only this wording; LoadHolders sends the same request whichever way it
    // is set.
    lblHint = new QLabel(QStringLiteral("目前在%1上已存在的有重复的身份证号如下：")
                             .arg(ALocalServer ? QStringLiteral("本县区服务器") : QStringLiteral("省内其他服务器")),
                         Body());
    lblHint->setObjectName(QStringLiteral("lblHint"));
    BodyLayout()->addWidget(lblHint);
    // The names ending in Look are the lookup fields declared above, so a renamed lookup must be
    // renamed here too; the other names are read straight from the server's rows.
    dbgResult = teqa::newListGrid("dbgResult", {{"SFZ", "身份证"}, {"XM", "姓名"}, {"XBLook", "性别"}, {"XSZTLook", "目前状态"}, {"BJMC", "最后就读班级"},
                                 {"XXMC", "就读学校"}, {"JYJSXLook", "就读省县"}, {"RXNF", "最后学段入学年份"}, {"ZCSXLook", "最早注册省县"},
                                 {"ZCXXMC", "注册学校"}, {"ZCNF", "注册年份"}, {"HKSXLook", "户籍省县"}, {"XZSM", "户籍乡镇"},
                                 {"XJFH", "学籍辅号"}, {"XNBH", "义教卡号"}, {"XJGLY_XM", "学籍管理员姓名"},
                                 {"XJGLY_DZYJ", "学籍管理员电子邮件"}, {"XJGLY_LXFS", "学籍管理员联系电话"}, {"JTDZ", "家庭地址"},
                                 {"JTDH", "家庭电话"}, {"FQ", "父亲"}, {"MQ", "母亲"}, {"JHR", "监护人"}, {"JHRSJ", "监护人手机"}},
                         dsMulti.get());
    dbgResult->SetShowRecNo(false);
    BodyLayout()->addWidget(dbgResult, 1);
    // Only "关闭": nothing here is chosen.
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));
    resize(900, 480);
    // The tables are loaded within the constructor, which puts them in place before
    // ShowMultiSfzForm calls LoadHolders.
    LoadCodes(*cdsMbXB, "XB");
    LoadCodes(*cdsMbSX, "SX");
    LoadCodes(*cdsMbXSZT, "XSZT");
}

// Members are destroyed before the base class deletes the child widgets, so the grid outlives
// dsMulti for a moment. Detaching it here keeps it from reaching a data source that is already
// gone.
TShowMultiSfzForm::~TShowMultiSfzForm() { dbgResult->SetDataSource(nullptr); }

// The values go by position: grade, number, then two that are sent empty. The result replaces
// whatever cdsMulti held.
void TShowMultiSfzForm::LoadHolders(const QString& ANumber)
{
    cdsMulti->SetData(teqa::openProc(protocol::pub_open_stu_multisfz::Proc, protocol::pub_open_stu_multisfz::Holders, {GradeCode, ANumber, QString(), QString()}));
}

// The number is passed twice for two uses: the constructor puts it in the red error line,
// LoadHolders sends it to the server. The rows are fetched before the dialog opens, so it never
// appears with a list still to be filled.
int ShowMultiSfzForm(bool LocalServer, const QString& GradeCode, const QString& Number)
{
    TShowMultiSfzForm form(LocalServer, GradeCode, Number);
    form.LoadHolders(Number);
    return UiSeams::ExecModal(form);
}

// ---- The archive search

TYdQtzjSearchForm::TYdQtzjSearchForm(const QString& AGradeCode, const QString& ASchoolCode, QWidget* parent)
    : TDialogForm(parent), GradeCode(AGradeCode), SchoolCode(ASchoolCode), cdsMbSX(NewCodeTableDataSet(QStringLiteral("SX"))),
      cdsMbXB(NewCodeTableDataSet(QStringLiteral("XB"))), cdsMbXX(NewCodeTableDataSet(QStringLiteral("XX"))),
      cdsXS(std::make_unique<TClientDataSet>()), dsXS(std::make_unique<TDataSource>(cdsXS.get()))
{
    setWindowTitle(QStringLiteral("查找本县区退学、学籍其他减少和转往省外的学生"));
    setSizeGripEnabled(true);
    cdsXS->SetName(QStringLiteral("cdsXS"));
    teqa::addLookup(*cdsXS, "XBLook", "XBM", cdsMbXB.get(), "XBM", "XBSM");
    // XXDMLook is more than a display column: ShowYdQtzjSearchForm reads it to build the class
    // text it returns.
    teqa::addLookup(*cdsXS, "XXDMLook", "XXDM", cdsMbXX.get(), "XXDM", "XXMC");
    teqa::addLookup(*cdsXS, "HKSXLook", "HKSXM", cdsMbSX.get(), "SXM", "SXSM");

    for (const char* note : {"提示：请按条件找到学生后按“恢复学籍”返回。",
                             "提示：如果学生以前曾经在本县区办理过退学、其他减少或转往省外登记，您可以按照学籍主号或姓名查找。"
                             "找到后可以恢复以前的学籍档案并可编到同年级的班里。"}) {
        auto* label = new QLabel(U(note), Body());
        label->setWordWrap(true);
        BodyLayout()->addWidget(label);
    }
    auto* box = new QGroupBox(QStringLiteral("查找条件"), Body());
    auto* grid = new QGridLayout(box);
    rabSFZ = new QRadioButton(QStringLiteral("按学籍主号查找"), box);
    rabSFZ->setObjectName(QStringLiteral("rabSFZ"));
    rabXM = new QRadioButton(QStringLiteral("按姓名查找"), box);
    rabXM->setObjectName(QStringLiteral("rabXM"));
    cedtSFZ = new QLineEdit(box);
    cedtSFZ->setObjectName(QStringLiteral("cedtSFZ"));
    cedtSFZ->setMaxLength(18);
    // The pattern lets letters through as well as digits and accepts an empty field, so emptiness
    // has to be caught by the search rule and by actSearchExecute.
    cedtSFZ->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]{0,18}")), cedtSFZ));
    cedtXM = new QLineEdit(box);
    cedtXM->setObjectName(QStringLiteral("cedtXM"));
    TLineLimit::Install(cedtXM, 20);
    MarkEditInput(cedtSFZ, eiCode);
    MarkEditInput(cedtXM, eiChinese);
    actSearch = new QAction(QStringLiteral("查找学生"), this);
    auto* search = new QPushButton(actSearch->text(), box);
    search->setObjectName(QStringLiteral("btnSearch"));
    // A QPushButton does not follow a QAction by itself. The click is forwarded to the action and
    // the action's enabled state is copied back, so EnableWhen on actSearch also governs the
    // button.
    connect(search, &QPushButton::clicked, actSearch, &QAction::trigger);
    connect(actSearch, &QAction::changed, search, [this, search] { search->setEnabled(actSearch->isEnabled()); });
    grid->addWidget(rabSFZ, 0, 0);
    grid->addWidget(cedtSFZ, 0, 1);
    grid->addWidget(rabXM, 1, 0);
    grid->addWidget(cedtXM, 1, 1);
    grid->addWidget(search, 0, 2, 2, 1);
    BodyLayout()->addWidget(box);
    dbgResult = teqa::newListGrid("dbgResult", {{"XM", "姓名"}, {"XBLook", "性别"}, {"XXDMLook", "原学校"}, {"BJMC", "原班级"}, {"SFZ", "学籍主号"},
                                 {"YDRQ", "变更日期"}, {"YDYY", "变更原因"}, {"YDSM", "变更方式"}, {"XJFH", "学籍辅号"},
                                 {"LRR", "录入人"}, {"XN", "变更学年"}, {"XQ", "变更学期"}, {"JHR", "监护人"}, {"JTDZ", "家庭地址"},
                                 {"HKSXLook", "户籍所在省县"}},
                         dsXS.get());
    dbgResult->SetShowRecNo(false);
    BodyLayout()->addWidget(dbgResult, 1);
    actOk->setText(QStringLiteral("恢复档案"));
    bbtnOk->setText(actOk->text());
    resize(860, 460);

    // Checked before the signal is connected, so rabChange does not run while the rules are still
    // missing; the explicit call further down sets the first state.
    rabSFZ->setChecked(true);
    // One connection is enough: the two radio buttons share a parent and exclude each other, so
    // choosing either one toggles rabSFZ.
    connect(rabSFZ, &QRadioButton::toggled, this, [this] { rabChange(); });
    connect(actSearch, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actSearchExecute(); }); });
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    for (QLineEdit* e : {cedtSFZ, cedtXM})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    // Only the field of the chosen radio button counts. With the number search chosen, a typed
    // name and an empty number leave the search disabled, and so does a number of blanks.
    EnableWhen(actSearch, [this] { return !(rabSFZ->isChecked() ? cedtSFZ : cedtXM)->text().trimmed().isEmpty(); });
    // Before the first search cdsXS is not active; testing that first keeps RecordCount from being
    // asked of a closed data set.
    EnableWhen(actOk, [this] { return cdsXS->Active() && cdsXS->RecordCount() > 0; });
    FollowRules();
    rabChange();
    LoadCodes(*cdsMbSX, "SX");
    LoadCodes(*cdsMbXB, "XB");
    LoadCodes(*cdsMbXX, "XX");
}

// The grid is released from dsXS for the same reason as in the duplicate dialog: the data source
// goes before the child widgets do.
TYdQtzjSearchForm::~TYdQtzjSearchForm() { dbgResult->SetDataSource(nullptr); }

// The field not chosen becomes read-only but keeps its text, so switching back and forth loses
// nothing. The rules are then run again because the search condition looks at the other field.
void TYdQtzjSearchForm::rabChange()
{
    cedtSFZ->setReadOnly(!rabSFZ->isChecked());
    cedtXM->setReadOnly(rabSFZ->isChecked());
    UpdateActions();
}

void TYdQtzjSearchForm::actSearchExecute()
{
    const bool byNumber = rabSFZ->isChecked();
    const QString text = (byNumber ? cedtSFZ : cedtXM)->text().trimmed();
    // Repeats the enabling rule for calls that do not come through the button, and names the field
    // that is empty.
    CheckAndRaise(text.isEmpty(), QStringLiteral("%1不能为空").arg(byNumber ? QStringLiteral("学籍主号") : QStringLiteral("姓名")),
                  byNumber ? cedtSFZ : cedtXM);
    // Both searches send the same set of values; the op alone, 111 for a number or 112 for a name,
    // tells the server how to read "extra".
    cdsXS->SetData(teqa::openProc(protocol::open_xs_yd::Proc, byNumber ? 111 : 112,
                                  protocol::Values<protocol::open_xs_yd::Proc>{
                                      {"school", SchoolCode}, {"grade", GradeCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                      {"extra", text}}));
    // The row count has just changed, and the OK rule depends on it.
    UpdateActions();
}

// Tests the grid's current row against the grade the dialog was opened for. If NJM is 04 and
// GradeCode is 03, the message is raised, accept is not reached and the dialog stays open for
// another choice.
void TYdQtzjSearchForm::actOkExecute()
{
    CheckAndRaise(FieldText(*cdsXS, "NJM") != GradeCode,
                  QStringLiteral("学生%1以前就读过的年级与当前要编入的班级不符，只能恢复到同年级的班里！").arg(FieldText(*cdsXS, "XM")), nullptr);
    accept();
}

// The three output strings are written only after an accepted dialog; on any other result the
// caller's values stay untouched. ClassText is joined without a separator, so a school 实验小学 and a
// class 三年级1班 give 实验小学三年级1班.
int ShowYdQtzjSearchForm(const QString& ImeName, const QString& GradeCode, const QString& SchoolCode, QString& ClassText,
                         QString& Name, QString& StudentNo)
{
    TYdQtzjSearchForm form(GradeCode, SchoolCode);
    form.SetFormIme(ImeName);
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted) {
        StudentNo = FieldText(*form.cdsXS, "XH");
        Name = FieldText(*form.cdsXS, "XM");
        ClassText = FieldText(*form.cdsXS, "XXDMLook") + FieldText(*form.cdsXS, "BJMC");
    }
    return result;
}
