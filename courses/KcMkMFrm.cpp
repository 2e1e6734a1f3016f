/*
 * Maintains the modules of one course of a school. The index tree's second level is a course here,
 * so Level2Code and Level2Name of the node are the course's code and name. LoadNode loads the
 * modules into cdsMK and then guards the province's rows against changes of credits or type, while
 * DataSetBeforePost checks the type of each row before it is stored. Adding and deleting both tell
 * the server through OpenModules before cdsMK changes.
 */
#include "courses/KcMkMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/Modules.h"
#include "protocol/UserKind.h"
#include "protocol/Values.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"
#include "shell/SelectCodeFrm.h"

#include "platform/dataset/AppError.h"
#include "protocol/SchoolCode.h"

#include <QDialog>
#include <QMessageBox>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;
namespace mk = protocol::open_xx_kc_mk;

// Arg::Class sits where OpenModules sends "course": the node's second level supplies the course
// code. LRR and LRRQ come from auditFields.
const teqa::PageDesc kModules = {
    .DataSet = "cdsMK",
    .TableName = "XX_KC_MK",
    .Fields = teqa::auditFields({{"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
                                 {"XKM", "", ftString, 3, ffHidden},
                                 {"MKM", "模块码", ftString, 3},
                                 {"MKSM", "模块名称", ftString, 30},
                                 {"KCLXM", "课程类型码", ftString, 2, ffHidden},
                                 {"KCLXLook", "课程类型", ftString, 20, ffLookup, -1, "KCLX"},
                                 {"XF", "学分", ftInteger},
                                 {"SFJYJ", "全省统一设置", ftString, 2},
                                 {"BZ", "备注", ftString, 200},
                                 {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden},
                                 {"GUID_ID", "", ftString, 36, ffHidden}}),
    // Row 0 holds the node's course.
    .Edits = {{"cdbeMKM", "MKM", "模块代码", EditKind::Text, "", 1, 0},
              {"cdbeMKSM", "MKSM", "模块名称", EditKind::Text, "", 1, 1},
              {"cdbeKCLX", "KCLXM", "课程类型", EditKind::Code, "KCLX", 2, 0},
              {"cdbeXF", "XF", "模块学分", EditKind::Text, "", 2, 1},
              {"dmoBZ", "BZ", "备注", EditKind::Memo, "", 3, 0, 2}},
    .Columns = {{"MKM"}, {"MKSM"}, {"KCLXLook"}, {"XF"}, {"SFJYJ"}, {"BZ"}, {"LRR"}, {"LRRQ"}},
    .Open = {&mk::Proc, {Arg::School, Arg::SchoolYear, Arg::Term, Arg::Empty, Arg::Empty, Arg::Class, Arg::Empty, Arg::Empty}},
    .IndexLevels = {108, 208, 316, 0, 0},
    .Info = "提示: 操作前请先在左边索引栏里选择课程。",
};
const teqa::DescribedPageEntry kModulesPage("TKcMkManForm", kModules, {mk::Modules});

const QString kProvinceLock = QStringLiteral("该模块的课程类型和学分全省统一设置，不能修改!");

bool Yes(const QString& s) { return s == QStringLiteral("是"); }

} // namespace

TKcMkManForm::TKcMkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TKcSetupForm(AControlForm, AIndex, ASheet, &kModules), cdsMK(*DescribedData())
{
    UsesIndex = true;
    DataLevels = nlClass;
    // These two edits show the node, not a field of cdsMK, so they are made by hand and filled by
    // NodePanelCaption.
    const auto plain = [this](TCcEdit*& edit, const char* name, const char* caption, int column) {
        edit = new TCcEdit(pnlData);
        edit->setObjectName(QLatin1String(name));
        edit->EditLabel()->SetCaption(U(caption));
        edit->setGeometry(teqa::cellRect(0, column));
        edit->setReadOnly(true);
    };
    plain(cedtXKM, "cedtXKM", "课程码", 0);
    plain(cedtXKSM, "cedtXKSM", "课程名称", 1);

    const auto editable = [this] { return cdsMK.Active() && !IsModified(); };
    EnableWhen(actInsert, editable);
    EnableWhen(actDelete, [this, editable] { return editable() && !cdsMK.IsEmpty(); });
    AddReturnAction();
}

QByteArray TKcMkManForm::OpenModules(int AOp, const QString& AMkm, const QString& AMksm)
{
    return teqa::openProc(mk::Proc, AOp,
                          protocol::Values<mk::Proc>{{"school", CurNode.Level1Code}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                     {"name", SysInfo.UserName}, {"date", SysInfo.ServerDate},
                                                     {"course", CurNode.Level2Code}, {"module", AMkm}, {"moduleName", AMksm}});
}

QString TKcMkManForm::NodePanelCaption() const
{
    // Besides returning the heading this fills the two course edits, so they follow the node
    // whenever the heading is asked for. Above course level they are cleared, lest they keep the
    // previous course.
    const bool course = CurNode.Level == 2;
    cedtXKM->setText(course ? CurNode.Level2Code : QString());
    cedtXKSM->setText(course ? CurNode.Level2Name : QString());
    return course ? QStringLiteral("%1(%2)-%3").arg(KcData.Caption, CurNode.Level2Name, CurNode.Level1Name) : KcData.Caption;
}

void TKcMkManForm::LoadNode()
{
    TManBase3Form::LoadNode();
    // A province module's type and credits are the province's: a change is undone at once.
    for (const char* name : {"XF", "KCLXM"}) {
        // Assigned after each load, replacing any earlier handler. Only dsEdit is guarded, so
        // actInsertExecute can set both fields on a new row. On a row with SFJYJ "是", changing XF
        // from 2 to 3 is refused, while setting it to 2 again passes.
        cdsMK.FieldByName(QLatin1String(name))->OnChange = [this](TField& field) {
            if (cdsMK.State() != dsEdit || !Yes(FieldText(cdsMK, "SFJYJ")) || field.Value() == field.OldValue())
                return;
            // Cancel drops the whole pending edit of the row, remarks included, and comes before
            // the throw so that the row is already restored when the error is reported.
            cdsMK.Cancel();
            throw AppError(kProvinceLock);
        };
    }
}

void TKcMkManForm::UpdatePanelState()
{
    // The panel is set as a whole first, then the code and name are locked again: they are fixed
    // when the module is added.
    SetContainerReadOnly(pnlData, !teqa::hasRows(cdsMK), BtnFaceColor());
    if (teqa::hasRows(cdsMK))
        SetControlsReadOnly({cedtXKM, cedtXKSM, Edit("cdbeMKM"), Edit("cdbeMKSM")}, true);
}

void TKcMkManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforePost(DataSet);
    const QString kclxm = FieldText(DataSet, "KCLXM"), xkm = FieldText(DataSet, "XKM");
    // The province sets the types of its own modules; the local and school courses are elective
    // II whoever set them.
    if (!Yes(FieldText(DataSet, "SFJYJ")))
        Check(kclxm == QLatin1String("1") || kclxm == QLatin1String("2"),
              QStringLiteral("用户只能登记选修IB、IC和选修II模块，其他课程类型由省里设置"), Edit("cdbeKCLX"));
    // Applies to province rows too: course "210" with type "3" is refused, with "5" it passes.
    Check((xkm == QLatin1String("200") || xkm == QLatin1String("210")) && kclxm != QLatin1String("5"),
          QStringLiteral("地方课程和校本课程只能是选修II类型"), Edit("cdbeKCLX"));
}

void TKcMkManForm::actInsertExecute()
{
    QString text, code;
    // The list offers the county's modules of the course the school lacks; "增加" there types a
    // new one, which the server hears of before the row is made.
    if (SelectCode(OpenModules(mk::Addable), nullptr, QString(), text, code, false, true, false, CurNode.Level1Code, QString(), QString(),
                   QStringLiteral("模块"))
            != QDialog::Accepted
        || code.isEmpty() || cdsMK.Locate(QStringLiteral("MKM"), code))
        return;
    // Comes before Append, so an exception here leaves no half-made row behind.
    OpenModules(mk::AnnounceNew, code, text);
    cdsMK.Append();
    // Type "5" is the default because it passes both checks of DataSetBeforePost whatever the
    // course.
    const auto set = [this](const char* f, const QVariant& v) { cdsMK.FieldByName(QLatin1String(f))->SetValue(v); };
    set("XKM", CurNode.Level2Code);
    set("XF", 2);
    set("KCLXM", QStringLiteral("5"));
    set("XXDM", CurNode.Level1Code);
    set("SFJYJ", QStringLiteral("否"));
    set("MKM", code);
    set("MKSM", text);
    // A course without modules had its panel read-only; it must be opened before the type can be
    // edited.
    UpdatePanelState();
    Edit("cdbeKCLX")->setFocus();
}

void TKcMkManForm::actDeleteExecute()
{
    const QString mksm = FieldText(cdsMK, "MKSM");
    // The server hears of the deletion before the user is asked, so an exception here ends the
    // action with no question shown. Answering no leaves cdsMK untouched.
    OpenModules(mk::AnnounceDelete, FieldText(cdsMK, "MKM"), mksm);
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1模块吗?，删除前请确认该模块不再被使用，删除后不可恢复 ").arg(mksm), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    TManBase3Form::actDeleteExecute();
    // Saves at once, whereas an added module waits for the user to save.
    SaveData();
}
