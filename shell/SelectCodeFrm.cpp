/*
 * Shows the rows of a packet in a dialog, lets the user search, pick and, if allowed, add or
 * delete them, and hands the picked pair back through SelectCode. Column 0 is treated as the code
 * and column 1 as its text throughout. Scrolling fills the text box, and data changes switch the
 * OK action. Adding and deleting keep one order: the server if requested, then the dialog's own
 * list, then the cached code table and the caller's dataset. An exception from the server call
 * therefore leaves the lists as they were.
 */
#include "shell/SelectCodeFrm.h"

#include "core/widgets/StdCtrlUtils.h"
#include "core/ProcCall.h"
#include "protocol/Core.h"
#include "protocol/Values.h"

#include "core/widgets/CcEdit.h"
#include "shell/CodeAddFrm.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"

#include "platform/grid/DBGridEh.h"
#include "core/MBDataIntf.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TSelectCodeForm::TSelectCodeForm(const QByteArray& Packet, const TSelectCodeOptions& Options, QWidget* parent)
    : TDialogForm(parent), dsCode(&cdsCode), m_options(Options)
{
    setWindowTitle(QStringLiteral("代码选择") + QLatin1Char('-') + Options.Title);
    resize(420, 480);
    dbgCode = new TDBGridEh(Body());
    dbgCode->SetReadOnly(true);
    dbgCode->SetShowRecNo(true);
    dbgCode->SetDataSource(&dsCode);
    edtCodeSM = new QLineEdit(Body());
    edtCodeSM->setObjectName(QStringLiteral("edtCodeSM"));
    edtCodeSM->setReadOnly(true);
    rabDM = new QRadioButton(QStringLiteral("代码"), Body());
    rabSM = new QRadioButton(QStringLiteral("说明"), Body());
    edtDM = new TCcEdit(Body());
    edtDM->setObjectName(QStringLiteral("edtDM"));
    edtDM->SetKeySet(ksNumber);
    edtSM = new QLineEdit(Body());
    edtSM->setObjectName(QStringLiteral("edtSM"));
    bbtnSearch = new QPushButton(QStringLiteral("查找"), Body());
    btnAdd = new QPushButton(QStringLiteral("增加"), Body());
    btnDel = new QPushButton(QStringLiteral("删除"), Body());

    auto* search = new QGridLayout;
    search->addWidget(rabDM, 0, 0);
    search->addWidget(edtDM, 0, 1);
    search->addWidget(rabSM, 1, 0);
    search->addWidget(edtSM, 1, 1);
    search->addWidget(bbtnSearch, 0, 2, 2, 1);
    auto* edits = new QHBoxLayout;
    edits->addWidget(new QLabel(QStringLiteral("说明："), Body()));
    edits->addWidget(edtCodeSM, 1);
    edits->addWidget(btnAdd);
    edits->addWidget(btnDel);
    BodyLayout()->addLayout(search);
    BodyLayout()->addWidget(dbgCode, 1);
    BodyLayout()->addLayout(edits);

    connect(rabDM, &QRadioButton::clicked, this, [this] { UiSeams::Guard([this] { rabDMClick(); }); });
    connect(rabSM, &QRadioButton::clicked, this, [this] { UiSeams::Guard([this] { rabSMClick(); }); });
    connect(bbtnSearch, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { bbtnSearchClick(); }); });
    SearchOnEnter(edtDM, bbtnSearch);
    SearchOnEnter(edtSM, bbtnSearch);
    connect(btnAdd, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actAddExecute(); }); });
    connect(btnDel, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actDelExecute(); }); });
    // A double click picks the row as OK does; in an empty list it does nothing.
    connect(dbgCode, &QAbstractItemView::doubleClicked, this, [this] {
        if (cdsCode.Active() && !cdsCode.IsEmpty())
            UiSeams::Guard([this] { actOkExecute(); });
    });
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });

    // The packet is loaded before AfterScroll and OnDataChange are assigned, so loading triggers
    // neither. That is why cdsCodeAfterScroll and actOkUpdate are called by hand further down.
    cdsCode.SetData(Packet);
    // Columns are labelled by position, not by name. Those after the second are hidden but stay in
    // the dataset, where actAddExecute may fill them.
    for (int i = 0; i < cdsCode.FieldCount(); ++i) {
        TField* f = cdsCode.Fields(i);
        if (i == 0)
            f->SetDisplayLabel(QStringLiteral("码"));
        else if (i == 1)
            f->SetDisplayLabel(QStringLiteral("说明"));
        else
            f->SetVisible(false);
    }
    cdsCode.AfterScroll = [this](TClientDataSet&) { cdsCodeAfterScroll(); };
    dsCode.OnDataChange = [this](TDataSource&, TField*) { actOkUpdate(); };
    cdsCode.First();
    // Called directly so that the text box is filled even if First() did not move the row.
    cdsCodeAfterScroll();

    btnAdd->setVisible(Options.AllowEdit);
    btnDel->setVisible(Options.AllowEdit);
    SetFormIme(Options.ImeName);
    // setChecked does not emit clicked, so the handler has to be called for the two edits to start
    // in the matching state.
    rabDM->setChecked(true);
    rabDMClick();
    actOkUpdate();
}

void TSelectCodeForm::cdsCodeAfterScroll()
{
    // A closed or empty dataset, or one with a single column, clears the box.
    edtCodeSM->setText(cdsCode.Active() && !cdsCode.IsEmpty() && cdsCode.FieldCount() > 1 ? cdsCode.Fields(1)->AsString()
                                                                                            : QString());
}

void TSelectCodeForm::actOkUpdate() { actOk->setEnabled(cdsCode.Active() && !cdsCode.IsEmpty()); }

// The row is checked again here because SelectCode reads the current row after an accepted dialog.
void TSelectCodeForm::actOkExecute()
{
    if (!cdsCode.Active() || cdsCode.IsEmpty())
        return;
    accept();
}

void TSelectCodeForm::rabDMClick()
{
    // The edit not searched by becomes read-only but keeps its text, which actAddExecute still
    // reads.
    edtDM->setReadOnly(false);
    edtSM->setReadOnly(true);
}

void TSelectCodeForm::rabSMClick()
{
    edtDM->setReadOnly(true);
    edtSM->setReadOnly(false);
}

void TSelectCodeForm::bbtnSearchClick()
{
    const bool byText = rabSM->isChecked();
    const QString wanted = byText ? edtSM->text() : edtDM->text();
    // Every string contains the empty one, so an empty search text would simply match the first
    // row; hence the check ahead of the loop.
    CheckAndRaise(wanted.isEmpty(), QStringLiteral("请先输入要查找的内容!"), byText ? static_cast<QWidget*>(edtSM) : edtDM);
    if (!cdsCode.Active())
        return;
    const int column = byText ? 1 : 0;
    // The search starts at the top and takes the first row that contains the text anywhere. Rows
    // count from 0 here and records from 1, so a match in row 4 selects record 5.
    for (int row = 0; row < cdsCode.RowCount(); ++row) {
        if (cdsCode.TextAt(row, column).contains(wanted)) {
            cdsCode.SetRecNo(row + 1);
            return;
        }
    }
    // Nothing found: the current row stays.
}

// Op is 11 when a code is added and 12 when one is deleted; a deletion passes Py and ShortName
// empty. The school and table come from the options, the year and term from the session.
void TSelectCodeForm::ExecMbData(int Op, const QString& Code, const QString& Text, const QString& Py,
                                 const QString& ShortName)
{
    if (RemoteServerDataModule == nullptr)
        throw AppError(QStringLiteral("服务器数据模块不存在"));
    teqa::execProc(protocol::pub_open_mb_data::Proc, Op,
                   protocol::Values<protocol::pub_open_mb_data::Proc>{
                       {"school", m_options.SchoolCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                       {"table", m_options.TableName}, {"code", Code}, {"text", Text}, {"pinyin", Py}, {"shortName", ShortName}});
}

void TSelectCodeForm::actAddExecute()
{
    // What was typed to look for a code the list lacks is what the user means to add.
    QString text = edtSM->text().trimmed(), code = edtDM->text().trimmed(), shortName;
    // The typed values go in as a start, and what the variables hold after the dialog is what gets
    // stored. Any result but Accepted ends here, before the server or a list is touched.
    if (AddCode(&cdsCode, m_options.Title, FormImeName, text, code, m_options.CodeTable, &shortName) != QDialog::Accepted)
        return;
    const QString py = PinyinInitials(text, 6);
    // The server comes first: if the call throws, the row is not added to a list that would then
    // show a code the server lacks.
    if (m_options.ServerWrite)
        ExecMbData(11, code, text, py, shortName);
    cdsCode.Append();
    cdsCode.Fields(0)->SetAsString(code);
    cdsCode.Fields(1)->SetAsString(text);
    // PY and XKJC are optional columns: a list without them takes the new row all the same. XKJC
    // is left unset when no short name was given.
    if (TField* f = cdsCode.FindField(QStringLiteral("PY")))
        f->SetAsString(py);
    if (TField* f = cdsCode.FindField(QStringLiteral("XKJC")); f && !shortName.isEmpty())
        f->SetAsString(shortName);
    cdsCode.Post();
    // Makes the row part of the base data, leaving no pending change; where the server is to be
    // written, ExecMbData has already done so.
    cdsCode.MergeChangeLog();
    // The box is otherwise filled by cdsCodeAfterScroll, but the new row received its text only
    // after Append.
    edtCodeSM->setText(text);
    SyncCodeChange(true, code, text);
}

void TSelectCodeForm::actDelExecute()
{
    CheckAndRaise(!cdsCode.Active() || cdsCode.IsEmpty(), QStringLiteral("不能删除空记录"), nullptr);
    // Both values are read before the deletion, since afterwards the current row is a different
    // one and SyncCodeChange still needs them.
    const QString code = cdsCode.Fields(0)->AsString();
    const QString text = cdsCode.Fields(1)->AsString();
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除'%1'这条记录吗?").arg(text), UiSeams::TMsgDlgType::mtWarning,
                            QMessageBox::Yes | QMessageBox::No, QString(), this)
        != QMessageBox::Yes)
        return;
    // As in actAddExecute, a failing server call leaves the row in the list.
    if (m_options.ServerWrite)
        ExecMbData(12, code, text, QString(), QString());
    cdsCode.Delete();
    cdsCode.MergeChangeLog();
    SyncCodeChange(false, code, text);
}

void TSelectCodeForm::SyncCodeChange(bool Added, const QString& Code, const QString& Text)
{
    // The cache is reloaded independently of the caller's dataset below, which may be absent;
    // without a code table module this step is skipped.
    if (m_options.RefreshCache) {
        if (IMBDataModule* module = CodeTableModule())
            module->RefreshCodeTable(m_options.CodeTable, false);
    }
    TClientDataSet* sync = m_options.SyncDataSet;
    // The caller's dataset is optional. It is left alone when closed or when it has fewer than two
    // columns, because the code goes to column 0 and the text to column 1.
    if (sync == nullptr || !sync->Active() || sync->FieldCount() < 2)
        return;
    // A deleted code is located by the name of the dataset's own first column, so that column need
    // not be called the same as in this dialog. A code not found there changes nothing.
    if (Added) {
        sync->Append();
        sync->Fields(0)->SetAsString(Code);
        sync->Fields(1)->SetAsString(Text);
        sync->Post();
    } else if (sync->Locate(sync->Fields(0)->FieldName(), Code)) {
        // The caller's list must not keep offering a code that is gone.
        sync->Delete();
    }
}

// Runs the dialog modally and returns its result. Text and Code are outputs only: their previous
// contents are not used to preselect a row, and they stay unchanged unless the dialog is accepted.
int SelectCode(const QByteArray& Packet, TClientDataSet* SyncDataSet, const QString& TableName, QString& Text,
               QString& Code, bool ServerWrite, bool AllowEdit, bool RefreshCache, const QString& SchoolCode,
               const QString& ImeName, const QString& CodeTable, const QString& Title)
{
    TSelectCodeOptions options;
    options.SyncDataSet = SyncDataSet;
    options.TableName = TableName;
    options.ServerWrite = ServerWrite;
    options.AllowEdit = AllowEdit;
    options.RefreshCache = RefreshCache;
    options.SchoolCode = SchoolCode;
    options.ImeName = ImeName;
    options.CodeTable = CodeTable;
    options.Title = Title;
    TSelectCodeForm form(Packet, options);
    const int result = UiSeams::ExecModal(form);
    // The pair is read from the current row while the form, which owns the dataset, still exists.
    if (result == QDialog::Accepted) {
        Code = form.cdsCode.Fields(0)->AsString();
        Text = form.cdsCode.Fields(1)->AsString();
    }
    return result;
}
