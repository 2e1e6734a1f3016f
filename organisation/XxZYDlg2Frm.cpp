/*
 * Lets a school tick majors in the province's list and adds those it does not teach yet to its own
 * list. ShowMajorPicker fills the dialog through LoadMajors before showing it. cdsMbZY carries the
 * province's majors with their ticks, while cdsXxZY, the school's rows, is opened at the first OK.
 * Adding or deleting a major of the province goes to the server at once and stands even if the
 * dialog is then cancelled; ticks take effect at OK.
 */
#include "organisation/XxZYDlg2Frm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "organisation/XxZYDlg3Frm.h"
#include "organisation/XxZYDlgFrm.h"
#include "platform/grid/DBGridEh.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

TXxZYDlg2Form::TXxZYDlg2Form(const QString& ASchoolCode, QWidget* parent) : TDialogForm(parent), m_school(ASchoolCode)
{
    setWindowTitle(QStringLiteral("专业选择"));
    resize(640, 480);
    // The tick column is the client's own: never sent with a new major.
    AddTickField(cdsMbZY);
    BodyLayout()->addWidget(new QLabel(QStringLiteral("请从下表选择本校所开设的专业，选中后双击或按确定返回。"), Body()));
    dbgMbZY = new TDBGridEh(Body());
    dbgMbZY->setObjectName(QStringLiteral("dbgMbZY"));
    dbgMbZY->SetDataSource(&dsMbZY);
    teqa::buildColumns(dbgMbZY, {teqa::tickColumn(), {"ZYM", "专业码"}, {"ZYSM", "专业名称"}, {"ZYKLLook", "专业科类"}});
    BodyLayout()->addWidget(dbgMbZY, 1);
    actInsert = new QAction(QStringLiteral("新专业"), this);
    actDelete = new QAction(QStringLiteral("删除专业"), this);
    actDelete->setToolTip(QStringLiteral("删除没有被使用的专业"));
    AddMajorButtons(*this, dbgMbZY, actInsert, actDelete, [this] { actInsertExecute(); }, [this] { actDeleteExecute(); },
                    [this] { actOkExecute(); });
    // OK needs a filled list, not a tick: with nothing ticked, actOkExecute appends no row and
    // still accepts.
    EnableWhen({actDelete, actOk}, [this] { return cdsMbZY.Active() && !cdsMbZY.IsEmpty(); });
    FollowRules();
}

QByteArray TXxZYDlg2Form::OpenMajors(int AOp, const QString& AZym)
{
    return OpenMajorProc(AOp, m_school, AZym);
}

void TXxZYDlg2Form::LoadMajors()
{
    // The lookup column is added before the data is loaded, and the FindField test keeps a second
    // LoadMajors from adding it twice. Without the code table's source the lookup gets a null
    // dataset.
    if (MBDataModule && !cdsMbZY.FindField(QStringLiteral("ZYKLLook"))) {
        TDataSource* classes = MBDataModule->CodeTableSource(QStringLiteral("dsZYKL"));
        teqa::addLookup(cdsMbZY, "ZYKLLook", "ZYKLM", classes ? classes->DataSet() : nullptr, "ZYKLM", "ZYKLSM", 30);
    }
    cdsMbZY.SetData(OpenMajors(21));
    for (const char* hidden : {"PY", "CANM", "ZYKLM", "GUID_ID", "BS", "LRR", "LRRQ", "LRRID"})
        if (TField* f = cdsMbZY.FindField(QLatin1String(hidden)))
            f->SetVisible(false);
    // Ticks are cleared first and the change log merged after, so that clearing them does not
    // count as a change when actInsertExecute saves this dataset.
    TickAll(cdsMbZY, false);
    cdsMbZY.MergeChangeLog();
    cdsMbZY.First();
    UpdateActions();
}

void TXxZYDlg2Form::actInsertExecute()
{
    QString zykl, zym, zysm, py;
    if (ShowNewMajorDialog(cdsMbZY, FormImeName, zykl, zym, zysm, py) != QDialog::Accepted)
        return;
    cdsMbZY.Append();
    // SELECT is set to 1, so the new major is already ticked and OK takes it into the school's
    // list without a further click.
    SetFieldValues(cdsMbZY,
                   {QStringLiteral("ZYM"), QStringLiteral("ZYSM"), QStringLiteral("ZYKLM"), QStringLiteral("PY"), QStringLiteral("LRR"),
                    QStringLiteral("LRRID"), QStringLiteral("LRRQ"), QStringLiteral("BS"), QStringLiteral("CANM"),
                    QStringLiteral("GUID_ID"), QStringLiteral("SELECT")},
                   {zym, zysm, zykl, py, SysInfo.UserName, SysInfo.UserId, SysInfo.ServerDate, QStringLiteral("1"),
                    QStringLiteral("1"), NewGuidString(), 1});
    cdsMbZY.Post();
    RemoteServerDataModule->SaveClientData(QStringLiteral("MB_ZY"), cdsMbZY, SysInfo.AppId, false, QString());
    if (MBDataModule)
        MBDataModule->RefreshCodeTable(QStringLiteral("ZY"), true);
    UpdateActions();
    UiSeams::MessageDlg(QStringLiteral("操作成功!\r\n\r\n已在代码表中新增专业'%1'").arg(zysm), CcUi::mtInformation);
}

void TXxZYDlg2Form::actDeleteExecute()
{
    // The server decides by the account that entered the major; the page says so first.
    if (!SysInfo.IsBureauUser && cdsMbZY.FieldByName(QStringLiteral("LRRID"))->AsString() != SysInfo.UserId)
        CheckAndRaise(true, QStringLiteral("学校用户只能删除自己录入的专业!"), nullptr);
    const QString zysm = cdsMbZY.FieldByName(QStringLiteral("ZYSM"))->AsString();
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1专业吗?\r\n\r\n删除前请确认该专业没有被使用，\r\n删除后数据将不可恢复!").arg(zysm),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The server deletes first. If it refuses with an exception, the lines below are skipped and
    // the row stays in the list.
    OpenMajors(22, cdsMbZY.FieldByName(QStringLiteral("ZYM"))->AsString());
    cdsMbZY.Delete();
    // The deletion is already done on the server; merging the log keeps it out of the next
    // SaveClientData of this dataset.
    cdsMbZY.MergeChangeLog();
    if (MBDataModule)
        MBDataModule->RefreshCodeTable(QStringLiteral("ZY"), true);
    UpdateActions();
    UiSeams::MessageDlg(QStringLiteral("操作成功!"), CcUi::mtInformation);
}

void TXxZYDlg2Form::AppendSchoolMajor()
{
    cdsXxZY.Append();
    SetFieldValues(cdsXxZY,
                   {QStringLiteral("XXDM"), QStringLiteral("ZYM"), QStringLiteral("LRR"), QStringLiteral("XGR"), QStringLiteral("LRRQ"),
                    QStringLiteral("XGRQ"), QStringLiteral("BS"), QStringLiteral("GUID_ID")},
                   {m_school, cdsMbZY.FieldByName(QStringLiteral("ZYM"))->AsString(), SysInfo.UserName, SysInfo.UserName,
                    SysInfo.ServerDate, SysInfo.ServerDate, QStringLiteral("1"), NewGuidString()});
    cdsXxZY.Post();
}

void TXxZYDlg2Form::actOkExecute()
{
    // A double click on the list calls this handler directly, past the action, so the enabled
    // state has to be tested here too.
    if (!actOk->isEnabled())
        return;
    // A row still in edit may hold the latest tick; it is posted before the loop reads the ticks.
    if (cdsMbZY.State() == dsEdit)
        cdsMbZY.Post();
    // Opened once per dialog. If saving fails and OK is pressed again, the rows appended before
    // are still here and count as taught, so they are not appended twice.
    if (!cdsXxZY.Active())
        cdsXxZY.SetData(OpenMajors(23));
    QStringList taught;
    for (cdsXxZY.First(); !cdsXxZY.Eof(); cdsXxZY.Next())
        taught << cdsXxZY.FieldByName(QStringLiteral("ZYM"))->AsString();
    setEnabled(false);
    const TBookmark at = cdsMbZY.GetBookmark();
    for (cdsMbZY.First(); !cdsMbZY.Eof(); cdsMbZY.Next()) {
        const QString zym = cdsMbZY.FieldByName(QStringLiteral("ZYM"))->AsString();
        // With 050201 taught and both 050201 and 060201 ticked, only 060201 is appended. Adding
        // the code to the list at once also keeps a code that occurs twice from being appended
        // twice.
        if (Ticked(cdsMbZY) && !taught.contains(zym)) {
            AppendSchoolMajor();
            taught << zym;
        }
    }
    cdsMbZY.GotoBookmark(at);
    setEnabled(true);
    // Saving comes before accept, so an exception here leaves the dialog open.
    RemoteServerDataModule->SaveClientData(QStringLiteral("XX_ZY"), cdsXxZY, SysInfo.AppId, false, QString());
    accept();
}

int ShowMajorPicker(const QString& AIme, const QString& ASchoolCode)
{
    TXxZYDlg2Form form(ASchoolCode);
    form.SetFormIme(AIme);
    form.LoadMajors();
    return UiSeams::ExecModal(form);
}
