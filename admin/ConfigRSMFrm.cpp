/*
 * Edits the school limits of the selected grade in a grid and holds them against the county's
 * limits for that grade. Selecting a grade runs LoadNode, which fetches the county figures into
 * CountyLimit and CountyLimitZG and then the school rows into cdsSysZS. Those two figures are
 * shared state: the save and the "-1" action both judge against them, so they must belong to the
 * grade on show. The initialising actions change rows in cdsSysZS, and SaveData checks each row,
 * then the totals, then asks about limits below the present pupil counts before the base class
 * saves.
 */
#include "admin/ConfigRSMFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "protocol/Admin.h"
#include "shell/GridEnter.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

using teqa::ffHidden;
using teqa::ffReadOnly;
namespace zs = protocol::open_xs_jbxx_config_zs;

// The user can edit two columns, MaxStu and MAXZG; the others are read-only. Grade and school year
// are hidden because Values() fixes them for the whole page. The MaxStu caption given here suits
// junior grades, and ShowGradeColumns replaces it for senior ones.
const teqa::PageDesc kLimits = {
    .DataSet = "cdsSysZS",
    .TableName = "XS_JBXX_CONFIG_ZS",
    .Fields = {{"XXDM", "学校代码", ftString, protocol::kSchoolCodeWidth, ffHidden | ffReadOnly},
               {"NJM", "年级码", ftString, 2, ffHidden},
               {"XN", "学年", ftString, 9, ffHidden},
               {"MaxStu", "最大人数", ftInteger},
               {"MAXZG", "职高人数", ftInteger},
               // Stamped on every post: only the grid keeps them from the user.
               {"XGR", "最后修改", ftString, 30},
               {"XGRQ", "修改日期", ftDate, 10},
               {"LRR", "录入人", ftString, 30},
               {"LRRQ", "录入日期", ftDate, 10}},
    .Columns = {{"XXDMLook", "学校", -1, teqa::ColumnKind::ReadOnly}, {"MaxStu"}, {"MAXZG"}, {"XGR", "", -1, teqa::ColumnKind::ReadOnly},
                {"XGRQ", "", -1, teqa::ColumnKind::ReadOnly}, {"LRR", "", -1, teqa::ColumnKind::ReadOnly},
                {"LRRQ", "", -1, teqa::ColumnKind::ReadOnly}},
    .IndexLevels = {118, 218, 0, 0, 0},
    .Info = "提示:  教育局可以设置每个学校当前学年最大人数，-1表示不限制，0表示暂时禁止录入，学生总人数不得超过市教育局设置的本年级总人数。"
            "学年升级时自动保留设置。",
};

// Turns a limit into label text: a negative number gives AUnlimited, zero gives AZero, and a
// positive one the number with ASuffix, so 1200 with " (普高)" reads "1200 (普高)".
QString LimitText(int AValue, const QString& AUnlimited, const QString& AZero, const QString& ASuffix)
{
    if (AValue < 0)
        return AUnlimited;
    if (AValue == 0)
        return AZero;
    return QString::number(AValue) + ASuffix;
}

} // namespace

TConfigRSManForm::TConfigRSManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kLimits), cdsSysZS(*DescribedData())
{
    TakesHandOver(CfgData);
    UsesIndex = true;
    DataLevels = nlSchool; // a grade of the county
    pnlData->hide();
    // The rows are the schools the server returns for the grade, so inserting and deleting are
    // both hidden and kept disabled; the user changes numbers in existing rows.
    HideBaseActions({actInsert, actDelete}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete}, [] { return false; });
    // XXDMLook shows the school name XXMC found through the code XXDM. The code table behind it is
    // still unloaded here; DatumTaken fills it. The grid and the warning in AskLimitsBelowPupils
    // both use this field.
    teqa::addLookup(cdsSysZS, "XXDMLook", "XXDM", &cdsMbXX, "XXDM", "XXMC", 60);
    auto* status = new QWidget(tabMain);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(4, 2, 4, 2);
    lblHint = new QLabel(QStringLiteral("全县区总学生数："), status);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblCount = new QLabel(QStringLiteral("请先选择年级"), status);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    statusLayout->addWidget(lblHint);
    statusLayout->addWidget(lblCount, 1);
    tabMain->layout()->addWidget(status);
    dbgResult->installEventFilter(this);
    EnterMovesToNextRow(dbgResult);

    // Both initialising actions depend on rows being present, and SetColumn relies on that when it
    // goes back to the row it started from.
    const auto filled = [this] { return teqa::hasRows(cdsSysZS); };
    actInit0 = AddPageAction(QStringLiteral("初始化为 0"), QStringLiteral("0 表示禁止该年级录入或转入"), &TConfigRSManForm::actInit0Execute,
                             filled, OnFuncPanel);
    actInit1 = AddPageAction(QStringLiteral("初始化为 -1 "), QStringLiteral("-1 表示不限制该年级人数"), &TConfigRSManForm::actInit1Execute,
                             filled, OnFuncPanel);
    AddReturnAction();
}

// The parameters shared by every zs::Proc call here: the grade code, then the current school year.
// The order matters, as they are passed by position.
QVariantList TConfigRSManForm::Values() const
{
    return {CurNode.Level1Code, SysInfo.XN};
}

void TConfigRSManForm::DatumTaken()
{
    // The school table does not depend on the grade, so it is loaded once and kept while the
    // dataset is active.
    if (!cdsMbXX.Active())
        MBDataModule->LoadCodeTable(cdsMbXX, QStringLiteral("XX"));
}

// The label may still show the limits of a grade loaded earlier, so the prompt to choose one is
// put back.
void TConfigRSManForm::HandedOver() { lblCount->setText(QStringLiteral("请先选择年级")); }

QString TConfigRSManForm::NodePanelCaption() const
{
    // Level 1 is a grade. On another node no limits apply, so besides returning the plain caption
    // this also resets the count label.
    if (CurNode.Level == 1)
        return CfgData.Caption + QStringLiteral("-") + CurNode.Level1Name;
    lblCount->setText(QStringLiteral("请先选择年级"));
    return CfgData.Caption;
}

// Fits the grid to the stage of the grade: senior grades show MAXZG and call MaxStu the general
// number, other grades hide MAXZG. The columns are changed directly, so ColumnsChanged is called
// once at the end.
void TConfigRSManForm::ShowGradeColumns()
{
    for (int i = 0; i < dbgResult->ColumnCount(); ++i) {
        TColumnEh* c = dbgResult->Column(i);
        if (c->FieldName == QLatin1String("MAXZG"))
            c->Visible = Senior();
        if (c->FieldName == QLatin1String("MaxStu"))
            c->Title.Caption = Senior() ? QStringLiteral("普高人数") : QStringLiteral("最大人数");
    }
    dbgResult->ColumnsChanged();
}

void TConfigRSManForm::LoadNode()
{
    TClientDataSet county;
    county.SetData(teqa::openProc(zs::Proc, zs::CountyLimits, Values()));
    CountyLimit = county.FieldByName(QStringLiteral("MaxStu"))->AsInteger();
    // Outside the senior stage the vocational limit becomes -1, so no figure from a senior grade
    // loaded before stays in force.
    CountyLimitZG = Senior() ? county.FieldByName(QStringLiteral("MaxZG"))->AsInteger() : -1;
    // A senior grade shows both limits in one line: 1200 and -1 give "1200 (普高)，职高不限制".
    if (Senior())
        lblCount->setText(LimitText(CountyLimit, QStringLiteral("普高不限制"), QStringLiteral("0 (普高限制录入)"), QStringLiteral(" (普高)"))
                          + QStringLiteral("，")
                          + LimitText(CountyLimitZG, QStringLiteral("职高不限制"), QStringLiteral("0 (职高限制录入)"), QStringLiteral(" (职高)")));
    else
        lblCount->setText(LimitText(CountyLimit, QStringLiteral("不限制"), QStringLiteral("0 (限制录入和转入)"), QString()));
    cdsSysZS.SetData(teqa::openProc(zs::Proc, zs::Schools, Values()));
    teqa::applyFieldDesc(kLimits, cdsSysZS);
    SetDataSource(DescribedSource());
    ShowGradeColumns();
    lblHint->setText(CurNode.Level1Name + QStringLiteral("总学生数："));
}

bool TConfigRSManForm::eventFilter(QObject* watched, QEvent* event)
{
    // The limit cells take numbers only: digits, "-", Backspace and Enter.
    if (watched == dbgResult && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys that produce no text, such as the arrows, pass so the grid can still be navigated.
        // The filter judges single keystrokes, so "3-1" can still be typed; CheckLimitField judges
        // the whole text at save time.
        const bool allowed = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                             || text == QLatin1String("-") || (text.size() == 1 && text.at(0).isDigit()) || text.isEmpty();
        if (!allowed)
            return true;
    }
    return TManBase3Form::eventFilter(watched, event);
}

// Checks one cell of the current row; the condition given to Check is the one that refuses. Empty
// text comes first to get its own message. After that, text that is no int, such as "-" or a
// number too large, is refused, as is anything below -1: "-1" and "0" pass, "-2" does not.
void TConfigRSManForm::CheckLimitField(const char* AField, const QString& ACaption)
{
    const QString text = FieldText(cdsSysZS, AField).trimmed();
    Check(text.isEmpty(), QStringLiteral("%1不能为空！").arg(ACaption), nullptr);
    bool ok = false;
    const int value = text.toInt(&ok);
    Check(!ok || value < -1, QStringLiteral("%1必须为-1或其他有效整数！").arg(ACaption), nullptr);
}

void TConfigRSManForm::AskLimitsBelowPupils()
{
    TClientDataSet pupils;
    pupils.SetData(teqa::openProc(zs::Proc, zs::Pupils, Values()));
    // Pupil counts by school code. A school absent from the result counts as 0 below, so no limit
    // of 0 or more can fall under it.
    QHash<QString, int> now;
    for (pupils.First(); !pupils.Eof(); pupils.Next())
        now.insert(FieldText(pupils, "XXDM"), pupils.FieldByName(QStringLiteral("XSRS"))->AsInteger());
    QStringList below;
    const int position = cdsSysZS.RecNo();
    for (cdsSysZS.First(); !cdsSysZS.Eof(); cdsSysZS.Next()) {
        int limit = FieldText(cdsSysZS, "MaxStu").toInt();
        // A senior school's pupils count against both of its numbers; either unlimited limits nothing.
        if (Senior() && limit >= 0)
            limit = FieldText(cdsSysZS, "MAXZG").toInt() < 0 ? -1 : limit + FieldText(cdsSysZS, "MAXZG").toInt();
        const int count = now.value(FieldText(cdsSysZS, "XXDM"));
        if (limit >= 0 && limit < count)
            below << QStringLiteral("%1：最大人数%2，现有学生%3人").arg(FieldText(cdsSysZS, "XXDMLook")).arg(limit).arg(count);
    }
    if (position > 0)
        cdsSysZS.SetRecNo(position);
    if (below.isEmpty())
        return;
    // Any answer but Yes throws, which leaves SaveData before zs::BeforeSave and the base class
    // save have run.
    if (UiSeams::MessageDlg(QStringLiteral("以下学校设置的最大人数小于本年级现有学生数：\r\n%1\r\n确实要保存吗?").arg(below.join(QStringLiteral("\r\n"))),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        throw SilentAbort();
}

void TConfigRSManForm::SaveData()
{
    // A row still being edited is posted first, so the walk below checks and sums the number the
    // user has just typed.
    if (cdsSysZS.State() == dsEdit)
        cdsSysZS.Post();
    const int position = cdsSysZS.RecNo();
    const QString grade = CurNode.Level1Name;
    const auto unlimited = [&](const QString& who) {
        return QStringLiteral("市教育局限制了本县区%1%2的总人数，各学校必须限制人数，不能设置为\"-1\" ！").arg(grade, who);
    };
    int total = 0, totalZG = 0;
    for (cdsSysZS.First(); !cdsSysZS.Eof(); cdsSysZS.Next()) {
        const bool senior = Senior();
        CheckLimitField("MaxStu", senior ? QStringLiteral("普高人数") : QStringLiteral("最大人数"));
        const int general = FieldText(cdsSysZS, "MaxStu").trimmed().toInt();
        // Under a county limit, 0 included, no school may be unlimited; otherwise the sum compared
        // with that limit would leave a school out.
        Check(CountyLimit >= 0 && general == -1, unlimited(senior ? QStringLiteral("普高学生") : QStringLiteral("学生")), nullptr);
        // -1 is a marker and not a number of pupils: schools with 100, -1 and 200 sum to 300, not
        // 299.
        if (general != -1)
            total += general;
        if (senior) {
            CheckLimitField("MAXZG", QStringLiteral("职高人数"));
            const int vocational = FieldText(cdsSysZS, "MAXZG").trimmed().toInt();
            Check(CountyLimitZG >= 0 && vocational == -1, unlimited(QStringLiteral("职高学生")), nullptr);
            if (vocational != -1)
                totalZG += vocational;
        }
    }
    if (position > 0)
        cdsSysZS.SetRecNo(position);
    // A county limit of 0 accepts only a sum of 0, a positive one a sum up to and including
    // itself, and a negative one any sum. With a limit of 1000, schools of 600 and 400 pass, while
    // 600 and 401 are refused.
    const auto checkTotal = [this](int county, int sum, const QString& name) {
        Check(county == 0 && sum != 0,
              QStringLiteral("保存失败！市教育局还未设置本县区%1的最大学生数或禁止各校录入! 请与市教育局学籍管理员联系解决。").arg(name), nullptr);
        Check(county > 0 && county < sum, QStringLiteral("保存失败！您设置的%1学生各校总人数已超过市教育局设置的最大人数限制。").arg(name), nullptr);
    };
    checkTotal(CountyLimit, total, Senior() ? grade + QStringLiteral("普高") : grade);
    if (Senior())
        checkTotal(CountyLimitZG, totalZG, grade + QStringLiteral("职高"));
    // The question comes after the hard checks, so the user is not asked to confirm numbers that
    // would be refused anyway. zs::BeforeSave must stay after it, since the user can still stop
    // the save here.
    AskLimitsBelowPupils();
    teqa::execProc(zs::Proc, zs::BeforeSave, Values());
    TManBase3Form::SaveData();
}

const char* TConfigRSManForm::NextColumn() const
{
    return Senior() && VocationalNext ? "MAXZG" : "MaxStu";
}

// Writes one value into AField of every school row in cdsSysZS and returns to the row the user was
// on. For a senior grade it also passes the turn, so callers must fetch NextColumn() before
// calling. Both actions share the turn: after 0 is set for the vocational column, the next action,
// whichever it is, sets the general one.
void TConfigRSManForm::SetColumn(const char* AField, int AValue)
{
    if (Senior())
        VocationalNext = !VocationalNext;
    const int position = cdsSysZS.RecNo();
    for (cdsSysZS.First(); !cdsSysZS.Eof(); cdsSysZS.Next()) {
        cdsSysZS.Edit();
        cdsSysZS.FieldByName(QLatin1String(AField))->SetAsInteger(AValue);
        cdsSysZS.Post();
    }
    cdsSysZS.SetRecNo(position);
}

// Needs no look at the county limit, unlike the "-1" action, because a column of zeros sums to 0
// and passes the total check under any limit. Cancelling leaves both the rows and the column turn
// as they were.
void TConfigRSManForm::actInit0Execute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要设置%1所有学校的人数为0吗? 最大人数为0将禁止该年级学生录入或转入。").arg(CurNode.Level1Name),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::Cancel)
        != QMessageBox::Yes)
        return;
    SetColumn(NextColumn(), 0);
}

void TConfigRSManForm::actInit1Execute()
{
    // A column the city limits takes no "-1", as its save would refuse it: a senior grade's general
    // and vocational columns each under their own limit.
    const char* field = NextColumn();
    const bool vocational = qstrcmp(field, "MAXZG") == 0;
    // A county limit of 0 also counts as a limit here, matching the per-school check in SaveData.
    // Returning before SetColumn keeps the turn, so the next action still addresses the same
    // column.
    if ((vocational ? CountyLimitZG : CountyLimit) >= 0) {
        const QString who = !Senior() ? QStringLiteral("学生") : vocational ? QStringLiteral("职高学生") : QStringLiteral("普高学生");
        UiSeams::MessageDlg(QStringLiteral("市教育局限制了本县区%1%2的总人数，各学校必须限制人数，不能设置为\"-1\" ！").arg(CurNode.Level1Name, who),
                            CcUi::mtWarning, QMessageBox::Ok);
        return;
    }
    if (UiSeams::MessageDlg(QStringLiteral("确实要设置%1所有学校的人数为 \"-1\" 吗? 设置为 \"-1\" 将不限制该年级学生的录入或转入。")
                                .arg(CurNode.Level1Name),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::Cancel)
        != QMessageBox::Yes)
        return;
    SetColumn(field, -1);
}
