/*
 * Keeps the list of exam sites of one make-up subject in a modal dialog, with each change followed
 * by a reload through LoadSites. The button handlers work on the current row of cdsKD and go to
 * the server through OpenSites, the site editor or SaveClientData. The m_editable flag given at
 * construction gates adding and deleting, and is passed on to the site editor. Sites are made
 * either one at a time or all at once from the subject's schools.
 */
#include "exam/HKBKKdDFrm.h"

#include "core/DataUtils.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exam/HKBKUtils.h"
#include "exam/HkBkAddKdFrm.h"
#include "exam/SelAutoDFrm.h"
#include "protocol/ExamMakeup.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace sc = protocol::open_hk_bksc;

using hkbk::OpenSites;

THKBKKdDForm::THKBKKdDForm(const QString& ASubjectCode, const QString& ASubjectName, const QString& ASchoolYear, const QString& ATerm,
                           bool AEditable, QWidget* parent)
    : TDialogForm(parent), dsKD(&cdsKD), m_subject(ASubjectCode), m_year(ASchoolYear), m_term(ATerm), m_editable(AEditable)
{
    setWindowTitle(QStringLiteral("补考考点设置-") + ASubjectName);
    resize(560, 400);
    auto* hint = new QLabel(QStringLiteral("如果已排了试场，必须清空试场才能增加或删除或修改考点信息"), Body());
    hint->setWordWrap(true);
    BodyLayout()->addWidget(hint);
    dbgKD = new TDBGridEhVorendEx(Body());
    dbgKD->setObjectName(QStringLiteral("dbgKD"));
    dbgKD->SetReadOnly(true);
    dbgKD->SetDataSource(&dsKD);
    BodyLayout()->addWidget(dbgKD, 1);
    auto* buttons = new QHBoxLayout;
    // Each handler runs inside UiSeams::Guard, so an AppError such as the one thrown by
    // MakeSitesAutomatically is raised within the guard, not straight into Qt's signal delivery.
    const auto button = [&](const char* name, const char* caption, void (THKBKKdDForm::*handler)()) {
        auto* b = new QPushButton(QString::fromUtf8(caption), Body());
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { UiSeams::Guard([this, handler] { (this->*handler)(); }); });
        buttons->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", "增加", &THKBKKdDForm::btnAddClick);
    btnEdit = button("btnEdit", "修改", &THKBKKdDForm::btnEditClick);
    btnDelete = button("btnDelete", "删除", &THKBKKdDForm::btnDeleteClick);
    btnDeleteAll = button("btnDeleteAll", "全部删除", &THKBKKdDForm::btnDeleteAllClick);
    BodyLayout()->addLayout(buttons);
    // Goes through the button instead of calling btnEditClick, so a double click obeys the same
    // enabling rule and runs under the same guard.
    connect(dbgKD, &QAbstractItemView::doubleClicked, this, [this] {
        if (btnEdit->isEnabled())
            btnEdit->click();
    });
    // Deletions and automatic sites are already written when their handlers return, so there is
    // nothing for a cancel to undo and the remaining action just closes.
    bbtnCancel->hide();
    actOk->setText(QStringLiteral("关闭"));
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
    const auto rows = [this] { return cdsKD.Active() && !cdsKD.IsEmpty(); };
    EnableWhen(btnAdd, [this] { return cdsKD.Active() && m_editable; });
    // Needs a row but not m_editable: a site can still be opened when the list may not be changed.
    EnableWhen(btnEdit, rows);
    EnableWhen(btnDelete, [this, rows] { return rows() && m_editable; });
    EnableWhen(btnDeleteAll, [this, rows] { return rows() && m_editable; });
    LoadSites();
    FollowRules();
}

void THKBKKdDForm::LoadSites()
{
    // The data is replaced as a whole, so the column captions are set again after every load.
    // UpdateActions comes last because the buttons' rules look at the rows just loaded.
    cdsKD.SetData(OpenSites(m_subject, sc::SiteList));
    for (const auto& [name, label] : {std::pair{"KDBH", "考点编号"}, {"KD", "考点名称"}, {"KSXX", "考试学校"}})
        if (TField* f = cdsKD.FindField(QLatin1String(name)))
            f->SetDisplayLabel(QString::fromUtf8(label));
    // The titles whole beside the values (a two-character code column cut "考点编号").
    dbgKD->FitColumnsToContents();
    UpdateActions();
}

void THKBKKdDForm::btnAddClick()
{
    // Dismissing the question leaves the sites untouched. The automatic way reloads
    // unconditionally, the manual way only if the editor reports a save.
    bool automatic = false;
    if (AskAutoSites(automatic) != QDialog::Accepted)
        return;
    if (automatic) {
        MakeSitesAutomatically();
        LoadSites();
        return;
    }
    TClientDataSet next;
    // The server proposes the number of the new site in maxkdbh; the name starts empty.
    next.SetData(OpenSites(m_subject, sc::NextSite));
    bool saved = false;
    EditMakeupSite(m_subject, m_year, m_term, FieldText(next, "maxkdbh"), QString(), true, m_editable, saved);
    if (saved)
        LoadSites();
}

void THKBKKdDForm::btnEditClick()
{
    bool saved = false;
    EditMakeupSite(m_subject, m_year, m_term, FieldText(cdsKD, "KDBH"), FieldText(cdsKD, "KD"), false, m_editable, saved);
    if (saved)
        LoadSites();
}

void THKBKKdDForm::MakeSitesAutomatically()
{
    TClientDataSet schools;
    schools.SetData(OpenSites(m_subject, sc::Schools));
    // Counted before anything is deleted: a failure leaves the subject's sites as they were.
    if (schools.RecordCount() > 99)
        throw AppError(QStringLiteral("考点编号出错，请联系软件开发商！"));
    // The old sites go before SiteRows is opened, so the set that receives the new rows is read
    // after the deletion. With no schools the old sites are still deleted and nothing is saved.
    OpenSites(m_subject, sc::DeleteSites);
    TClientDataSet rows;
    rows.SetData(OpenSites(m_subject, sc::SiteRows));
    int number = 0;
    // Numbers are padded to two digits: the first school gets "01", the tenth "10", the last
    // possible "99". A hundredth would need three digits, which the count check above rules out.
    for (schools.First(); !schools.Eof(); schools.Next())
        hkbk::AppendSiteRow(rows, QStringLiteral("%1").arg(++number, 2, 10, QLatin1Char('0')), FieldText(schools, "XXMC"),
                            FieldText(schools, "HKXXDM"), m_subject, m_year, m_term);
    if (rows.ChangeCount() > 0)
        RemoteServerDataModule->SaveClientData(QStringLiteral("HK_SC_BKKD"), rows, SysInfo.AppId, true, QString());
}

void THKBKKdDForm::btnDeleteClick() { DeleteSites(false); }

void THKBKKdDForm::btnDeleteAllClick() { DeleteSites(true); }

// Any answer but Yes leaves the sites alone. The current KDBH is passed in both cases; the
// operation chosen by the flag decides between one site and all of them.
void THKBKKdDForm::DeleteSites(bool all)
{
    if (UiSeams::MessageDlg(all ? QStringLiteral("确实要清空考点信息吗？") : QStringLiteral("确实要删除此记录吗？"), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // "全部删除" deletes every site of the subject, as its caption says.
    OpenSites(m_subject, all ? sc::DeleteSites : sc::DeleteSite, FieldText(cdsKD, "KDBH"));
    LoadSites();
}

int EditMakeupSites(const QString& ASubjectCode, const QString& ASubjectName, const QString& ASchoolYear, const QString& ATerm,
                    bool AEditable)
{
    THKBKKdDForm form(ASubjectCode, ASubjectName, ASchoolYear, ATerm, AEditable);
    return UiSeams::ExecModal(form);
}
