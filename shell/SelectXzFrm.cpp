/*
 * Lists the townships of one county in a grid and returns the name of the chosen one.
 * LoadTownships must run before the dialog is shown; after that the scroll handler keeps edtXZ in
 * step with the current row. The text in that box is the answer that SelectXz copies out.
 */
#include "shell/SelectXzFrm.h"

#include "shell/PickTree.h"
#include "core/forms/UiSeams.h"

#include "platform/grid/DBGridEh.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TSelectXzForm::TSelectXzForm(const QString& Address, const QString& AppId, QWidget* parent)
    : TDialogForm(parent), dsXZ(&cdsXZ), m_address(Address), m_appId(AppId)
{
    resize(360, 420);
    lblNote = new QLabel(QStringLiteral("请选中一个乡镇/街道，选中后双击或按确定返回。当前所选乡镇/街道如下："), Body());
    lblNote->setWordWrap(true);
    edtXZ = new QLineEdit(Body());
    edtXZ->setObjectName(QStringLiteral("edtXZ"));
    edtXZ->setReadOnly(true);
    dbgXZ = new TDBGridEh(Body());
    dbgXZ->SetReadOnly(true);
    dbgXZ->SetShowRecNo(true);
    dbgXZ->SetDataSource(&dsXZ);
    BodyLayout()->addWidget(lblNote);
    BodyLayout()->addWidget(edtXZ);
    BodyLayout()->addWidget(dbgXZ, 1);

    connect(dbgXZ, &QAbstractItemView::doubleClicked, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
    // The check for rows guards the field access, since scrolling may also be reported while the
    // dataset is closed or empty.
    cdsXZ.AfterScroll = [this](TClientDataSet& ds) {
        if (ds.Active() && !ds.IsEmpty())
            edtXZ->setText(ds.FieldByName(QStringLiteral("XZSM"))->AsString());
    };
}

QByteArray TSelectXzForm::CallQueryTree(int Op, const QString& Code1, const QString& Code2)
{
    return CallQueryTreeProc(m_address, m_appId, Op, Code1, Code2);
}

void TSelectXzForm::LoadTownships(const QString& CountyCode)
{
    // The labels below can be set only after this, because the packet brings the fields.
    cdsXZ.SetData(CallQueryTree(41, CountyCode, QString()));
    cdsXZ.FieldByName(QStringLiteral("XZM"))->SetDisplayLabel(QStringLiteral("乡镇码"));
    cdsXZ.FieldByName(QStringLiteral("XZSM"))->SetDisplayLabel(QStringLiteral("乡镇说明"));
    cdsXZ.First();
    // Shows the first township at once, so OK works without a click in the grid.
    if (!cdsXZ.IsEmpty())
        edtXZ->setText(cdsXZ.FieldByName(QStringLiteral("XZSM"))->AsString());
}

void TSelectXzForm::actOkExecute()
{
    // With no townships there is nothing to choose: OK does nothing and the dialog stays open
    // until it is cancelled.
    if (!cdsXZ.Active() || cdsXZ.IsEmpty())
        return;
    CheckAndRaise(edtXZ->text().isEmpty(), QStringLiteral("请先选中一个乡镇/街道"), nullptr);
    accept();
}

int SelectXz(const QString& Address, const QString& AppId, const QString& Caption, QString& TownshipName,
             const QString& CountyCode)
{
    TSelectXzForm form(Address, AppId);
    form.setWindowTitle(Caption);
    form.LoadTownships(CountyCode);
    const int result = UiSeams::ExecModal(form);
    // Only the name is handed back, not the code; a cancel leaves TownshipName alone.
    if (result == QDialog::Accepted)
        TownshipName = form.edtXZ->text();
    return result;
}
