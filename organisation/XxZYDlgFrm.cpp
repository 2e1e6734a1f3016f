/*
 * Shows the majors a school teaches and returns the one on the current row. LoadMajors fills the
 * list from the server, and it is read again after the picker has added majors. The procedure call
 * and the button row are free functions, which the picker dialog uses as well, so a change to
 * either affects both dialogs.
 */
#include "organisation/XxZYDlgFrm.h"

#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "organisation/XxZYDlg2Frm.h"
#include "platform/grid/DBGridEh.h"
#include "protocol/Organisation.h"
#include "protocol/Values.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// All operations send the same set of values; the list calls leave the major empty, and the
// deletions 12 and 22 name it. Year and term come from the session, not from the caller.
QByteArray OpenMajorProc(int AOp, const QString& ASchoolCode, const QString& AZym)
{
    return teqa::openProc(protocol::open_xx_bj::Proc, AOp,
                          protocol::Values<protocol::open_xx_bj::Proc>{
                              {"school", ASchoolCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"major", AZym},
                              {"user", SysInfo.UserName}});
}

TXxZYDlgForm::TXxZYDlgForm(const QString& ASchoolCode, QWidget* parent) : TDialogForm(parent), m_school(ASchoolCode)
{
    setWindowTitle(QStringLiteral("学校专业设置"));
    resize(480, 400);
    dbgXxZY = new TDBGridEh(Body());
    dbgXxZY->setObjectName(QStringLiteral("dbgXxZY"));
    dbgXxZY->SetDataSource(&dsXxZY);
    dbgXxZY->SetReadOnly(true);
    dbgXxZY->AddColumn(QStringLiteral("ZYM"), QStringLiteral("专业码"));
    dbgXxZY->AddColumn(QStringLiteral("ZYSM"), QStringLiteral("专业名称"));
    BodyLayout()->addWidget(dbgXxZY, 1);
    actInsert = new QAction(QStringLiteral("增加"), this);
    actDelete = new QAction(QStringLiteral("删除"), this);
    // The buttons are connected before the enabling rules are set up, since a button learns its
    // state from its action's change signal alone.
    AddMajorButtons(*this, dbgXxZY, actInsert, actDelete, [this] { actInsertExecute(); }, [this] { actDeleteExecute(); },
                    [this] { actOkExecute(); });
    EnableWhen({actDelete, actOk}, [this] { return cdsXxZY.Active() && !cdsXxZY.IsEmpty(); });
    FollowRules();
}

void AddMajorButtons(TDialogForm& ADialog, TDBGridEh* AList, QAction* AInsert, QAction* ADelete,
                     const std::function<void()>& AOnInsert, const std::function<void()>& AOnDelete,
                     const std::function<void()>& AOnOk)
{
    // The inner lambda copies the handler. The parameters are references to temporaries of the
    // calling constructor, so a captured reference would dangle by the time of the first click.
    const auto guarded = [](const std::function<void()>& AHandler) { return [AHandler] { UiSeams::Guard(AHandler); }; };
    // The double click goes straight to the OK handler, not through actOk, so a disabled action
    // does not stop it; each handler passed here has to test for itself whether there is something
    // to choose.
    QObject::connect(AList, &QAbstractItemView::doubleClicked, &ADialog, guarded(AOnOk));
    auto* buttons = new QHBoxLayout;
    for (QAction* a : {AInsert, ADelete}) {
        auto* b = new QPushButton(a->text(), ADialog.Body());
        b->setToolTip(a->toolTip());
        QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
        QObject::connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    ADialog.BodyLayout()->addLayout(buttons);
    QObject::connect(AInsert, &QAction::triggered, &ADialog, guarded(AOnInsert));
    QObject::connect(ADelete, &QAction::triggered, &ADialog, guarded(AOnDelete));
    QObject::connect(ADialog.actOk, &QAction::triggered, &ADialog, guarded(AOnOk));
}

QByteArray TXxZYDlgForm::OpenMajors(int AOp, const QString& AZym)
{
    return OpenMajorProc(AOp, m_school, AZym);
}

void TXxZYDlgForm::LoadMajors()
{
    cdsXxZY.SetData(OpenMajors(11));
    cdsXxZY.First();
    UpdateActions();
}

void TXxZYDlgForm::actDeleteExecute()
{
    const QString zysm = cdsXxZY.FieldByName(QStringLiteral("ZYSM"))->AsString();
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1专业吗?\r\n\r\n删除前请确认开设该专业的班级已经全部毕业，\r\n删除后数据将不可恢复!").arg(zysm),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // As the server call comes first, an exception from it leaves the row in place. Once it
    // succeeds, the local row is removed and the log merged, as nothing remains to be sent.
    OpenMajors(12, cdsXxZY.FieldByName(QStringLiteral("ZYM"))->AsString());
    cdsXxZY.Delete();
    cdsXxZY.MergeChangeLog();
    UpdateActions();
    UiSeams::MessageDlg(QStringLiteral("操作成功!"), CcUi::mtInformation);
}

void TXxZYDlgForm::actInsertExecute()
{
    // The picker appends to its own dataset and saves that, so this list sees the new rows only by
    // loading again. A cancelled picker leaves list and cursor untouched.
    if (ShowMajorPicker(FormImeName, m_school) == QDialog::Accepted)
        LoadMajors();
}

void TXxZYDlgForm::actOkExecute()
{
    // Repeats the enabling rule of OK for the double click, so that an empty list cannot be
    // accepted without a current row to return.
    if (cdsXxZY.Active() && !cdsXxZY.IsEmpty())
        accept();
}

int ShowSchoolMajors(const QString& ASchoolCode, const QString& ASchoolName, const QString& AIme, QString& AZym,
                     QString& AZysm)
{
    TXxZYDlgForm form(ASchoolCode);
    // The school's name is put after the title, for example 学校专业设置(name).
    form.setWindowTitle(QStringLiteral("%1(%2)").arg(form.windowTitle(), ASchoolName));
    form.SetFormIme(AIme);
    form.LoadMajors();
    const int result = UiSeams::ExecModal(form);
    // The dataset lives in the local form, so code and name are copied out before it goes. On
    // cancel both arguments keep their old values.
    if (result == QDialog::Accepted) {
        AZym = form.cdsXxZY.FieldByName(QStringLiteral("ZYM"))->AsString();
        AZysm = form.cdsXxZY.FieldByName(QStringLiteral("ZYSM"))->AsString();
    }
    return result;
}
