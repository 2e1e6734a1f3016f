/*
 * Edits one site of the make-up exam for a subject: its name and the schools that sit there. Two
 * datasets share the work: cdsKD holds the site's stored rows and is the one saved, while cdsXX is
 * a local list of all offered schools with a tick column. LoadSchools fills both, CheckTick guards
 * each post of a tick, and actOkExecute carries ticks and name over into cdsKD and sends the
 * difference. Closing without saving goes through reject, which asks first when Unsaved finds a
 * change. EditMakeupSite runs the dialog and reports whether it saved.
 */
#include "exam/HkBkAddKdFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "exam/HKBKUtils.h"
#include "platform/grid/LineLimit.h"
#include "protocol/ExamMakeup.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace sc = protocol::open_hk_bksc;

namespace {

const char* const kSeated = "该学科已编排了试场，不能再对考点设置进行修改.\r\n如果修改必须先清空试场信息!";

} // namespace

// For a new site the name passed in is ignored and the field starts empty. The site number comes
// from the caller in both cases and cannot be typed.
THkBkAddKdForm::THkBkAddKdForm(const QString& ASubjectCode, const QString& ASchoolYear, const QString& ATerm, const QString& ASiteNumber,
                               const QString& ASiteName, bool AIsNew, bool AEditable, QWidget* parent)
    : TDialogForm(parent), dsXX(&cdsXX), m_subject(ASubjectCode), m_year(ASchoolYear), m_term(ATerm), m_site(ASiteNumber),
      m_name(AIsNew ? QString() : ASiteName), m_editable(AEditable)
{
    setWindowTitle(AIsNew ? QStringLiteral("增加考点信息") : QStringLiteral("修改考点信息"));
    resize(600, 520);
    auto* form = new QFormLayout;
    BodyLayout()->addLayout(form);
    edtKDBH = new QLineEdit(m_site, Body());
    edtKDBH->setObjectName(QStringLiteral("edtKDBH"));
    edtKDBH->setReadOnly(true);
    SetControlColor(edtKDBH, BtnFaceColor());
    form->addRow(QStringLiteral("考点编号"), edtKDBH);
    edtKD = new QLineEdit(m_name, Body());
    edtKD->setObjectName(QStringLiteral("edtKD"));
    // The limit is the same figure as the size of the KD field that LoadSchools defines.
    TLineLimit::Install(edtKD, 40);
    form->addRow(QStringLiteral("*考点名称"), edtKD);
    memKSXX = new QPlainTextEdit(Body());
    memKSXX->setObjectName(QStringLiteral("memKSXX"));
    memKSXX->setReadOnly(true);
    memKSXX->setMaximumHeight(80);
    form->addRow(QStringLiteral("该考点考试学校"), memKSXX);

    auto* choose = new QHBoxLayout;
    choose->addWidget(new QLabel(QStringLiteral("该考点考试学校选择"), Body()), 1);
    const auto button = [&](const char* name, const char* caption, void (THkBkAddKdForm::*handler)()) {
        auto* b = new QPushButton(QString::fromUtf8(caption), Body());
        b->setObjectName(QLatin1String(name));
        // The click lambda copies the handler, because the parameters of the button helper are
        // gone by the time of a click. Guard surrounds the call since the handlers throw, and Qt
        // does not support exceptions leaving a slot.
        connect(b, &QPushButton::clicked, this, [this, handler] { UiSeams::Guard([this, handler] { (this->*handler)(); }); });
        choose->addWidget(b);
        return b;
    };
    btnSelectAll = button("btnSelectAll", "全选", &THkBkAddKdForm::btnSelectAllClick);
    btnSelectNone = button("btnSelectNone", "全不选", &THkBkAddKdForm::btnSelectNoneClick);
    BodyLayout()->addLayout(choose);

    dbgXX = new TDBGridEhVorendEx(Body());
    dbgXX->setObjectName(QStringLiteral("dbgXX"));
    dbgXX->SetDataSource(&dsXX);
    // Only the tick is the user's: the school and its present site are what the server gave.
    using teqa::ColumnKind;
    teqa::buildColumns(dbgXX, {{"select", "选择", 40},
                               {"XXMC", "学校名称", 200, ColumnKind::ReadOnly},
                               {"KDBH", "考点编号", 70, ColumnKind::ReadOnly},
                               {"KD", "考点", 200, ColumnKind::ReadOnly}});
    if (!m_editable) {
        dbgXX->SetReadOnly(true);
        dbgXX->SetColor(BtnFaceColor());
    }
    BodyLayout()->addWidget(dbgXX, 1);

    // Runs for every post of cdsXX, including those of LoadSchools and TickAll, so it is not
    // limited to ticks made in the grid.
    cdsXX.BeforePost = [this](TClientDataSet&) { CheckTick(); };
    connect(edtKD, &QLineEdit::textChanged, this, [this](const QString& text) { actOk->setEnabled(!text.trimmed().isEmpty()); });
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    // The field got its text before textChanged was connected, so the first state of the button
    // has to be set by hand.
    actOk->setEnabled(!m_name.trimmed().isEmpty());
    LoadSchools();
    dbgXX->setFocus();
}

void THkBkAddKdForm::LoadSchools()
{
    cdsKD.SetData(hkbk::OpenSites(m_subject, sc::SiteRows, m_site));
    TClientDataSet schools;
    schools.SetData(hkbk::OpenSites(m_subject, sc::Schools));
    QStringList here;
    // Schools are matched by their exam school code, the same key that actOkExecute uses when it
    // compares ticks with stored rows.
    for (cdsKD.First(); !cdsKD.Eof(); cdsKD.Next())
        here << FieldText(cdsKD, "HKXXDM");
    cdsXX.Close();
    // The list is built locally because it needs a tick column beside the server's fields.
    // Clearing the definitions first allows the method to run again.
    cdsXX.FieldDefs().Clear();
    cdsXX.FieldDefs().Add(QStringLiteral("select"), ftInteger, 0);
    for (const auto& [name, size] : {std::pair{"XXDM", 20}, {"XXMC", 60}, {"HKXXDM", 6}, {"KD", 40}, {"KDBH", 2}})
        cdsXX.FieldDefs().Add(QLatin1String(name), ftString, size);
    cdsXX.CreateDataSet();
    QStringList names;
    for (schools.First(); !schools.Eof(); schools.Next()) {
        const bool atThisSite = here.contains(FieldText(schools, "HKXXDM"));
        cdsXX.Append();
        SetFieldValues(cdsXX, {QStringLiteral("select"), QStringLiteral("XXDM"), QStringLiteral("XXMC"), QStringLiteral("HKXXDM"), QStringLiteral("KD"),
                               QStringLiteral("KDBH")},
                       {atThisSite ? 1 : 0, FieldText(schools, "XXDM"), FieldText(schools, "XXMC"), FieldText(schools, "HKXXDM"), FieldText(schools, "KD"),
                        FieldText(schools, "KDBH")});
        cdsXX.Post();
        if (atThisSite)
            names << FieldText(schools, "XXMC");
    }
    // The rows just loaded become the base state instead of counting as insertions.
    cdsXX.MergeChangeLog();
    cdsXX.First();
    // The memo is more than display: Unsaved compares the ticks with these names, one to a line.
    // It must keep showing the stored schools while the user changes ticks.
    memKSXX->setPlainText(names.join(QLatin1Char('\n')));
}

// A school that sits at another site keeps its place there.
void THkBkAddKdForm::CheckTick()
{
    const QString kdbh = FieldText(cdsXX, "KDBH");
    // A post passes when the row is unticked, has no site yet, or belongs to this one. At site
    // "02", ticking a school whose KDBH is "01" resets the tick and raises the message, which
    // stops the post.
    if (!Ticked(cdsXX) || kdbh.isEmpty() || kdbh == m_site)
        return;
    cdsXX.FieldByName(QStringLiteral("select"))->SetAsInteger(0);
    throw AppError(QStringLiteral("%1,已在%2进行考试").arg(FieldText(cdsXX, "XXMC"), FieldText(cdsXX, "KD")));
}

void THkBkAddKdForm::RequireEditable() const
{
    if (!m_editable)
        throw AppError(QString::fromUtf8(kSeated));
}

void THkBkAddKdForm::TickAll(bool ATicked)
{
    RequireEditable();
    // Finishes a tick still being edited, so CheckTick sees it before the loop moves the cursor.
    if (cdsXX.State() != dsBrowse)
        cdsXX.Post();
    const TBookmark current = cdsXX.GetBookmark();
    for (cdsXX.First(); !cdsXX.Eof(); cdsXX.Next()) {
        const QString kdbh = FieldText(cdsXX, "KDBH");
        // Schools of another site are passed over, so 全选 does not run into CheckTick's error. At
        // site "02" rows with an empty KDBH or "02" are ticked and a row with "01" is not.
        // Clearing gives false for all rows.
        const bool tick = ATicked && (kdbh.isEmpty() || kdbh == m_site);
        if (Ticked(cdsXX) == tick)
            continue;
        cdsXX.Edit();
        cdsXX.FieldByName(QStringLiteral("select"))->SetAsInteger(tick ? 1 : 0);
        cdsXX.Post();
    }
    if (cdsXX.BookmarkValid(current))
        cdsXX.GotoBookmark(current);
}

void THkBkAddKdForm::btnSelectAllClick() { TickAll(true); }

void THkBkAddKdForm::btnSelectNoneClick() { TickAll(false); }

void THkBkAddKdForm::actOkExecute()
{
    // Ends without saving and leaves the dialog open when the site may not be changed.
    if (!m_editable)
        throw SilentAbort();
    const QString name = edtKD->text().trimmed();
    if (m_site.isEmpty() || name.isEmpty())
        return;
    // CheckTick can throw here, which is before cdsKD has been touched.
    if (cdsXX.State() != dsBrowse)
        cdsXX.Post();
    QStringList ticked;
    for (cdsXX.First(); !cdsXX.Eof(); cdsXX.Next())
        if (Ticked(cdsXX))
            ticked << FieldText(cdsXX, "HKXXDM");
    // The site's rows: a school still ticked takes the name, the others leave the site.
    cdsKD.First();
    // Delete brings the following row into the current position, so the loop calls Next only for
    // rows it keeps.
    while (!cdsKD.Eof()) {
        const QString code = FieldText(cdsKD, "HKXXDM");
        // removeOne both tests the tick and strikes the code off the list, so what remains
        // afterwards are the schools to add. With A and B stored and B and C ticked, A is deleted,
        // B stays and C is appended below.
        if (!ticked.removeOne(code)) {
            cdsKD.Delete();
            continue;
        }
        // Rows that already carry the name are left alone, so that ChangeCount stays 0 when
        // nothing differs.
        if (FieldText(cdsKD, "KD") != name) {
            cdsKD.Edit();
            cdsKD.FieldByName(QStringLiteral("KD"))->SetAsString(name);
            cdsKD.Post();
        }
        cdsKD.Next();
    }
    for (const QString& code : ticked)
        hkbk::AppendSiteRow(cdsKD, m_site, name, code, m_subject, m_year, m_term);
    if (cdsKD.ChangeCount() > 0)
        RemoteServerDataModule->SaveClientData(QStringLiteral("HK_SC_BKKD"), cdsKD, SysInfo.AppId, true, QString());
    // Reached also when there was nothing to send. An exception from the save skips it, so the
    // dialog stays open and still counts as unsaved.
    Saved = true;
    accept();
}

// Unsaved: a name typed, a tick being made, or ticks other than the site's stored schools.
bool THkBkAddKdForm::Unsaved() const
{
    // Walking the rows needs a mutable dataset although the method is const; the bookmark puts the
    // cursor back afterwards.
    auto& ds = const_cast<TClientDataSet&>(cdsXX);
    // A row in edit answers the question at once, before the loop below could move the cursor away
    // from it.
    if (edtKD->text() != m_name || (ds.Active() && ds.State() != dsBrowse))
        return true;
    if (!ds.Active())
        return false;
    QStringList here = memKSXX->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList ticked;
    const TBookmark current = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next())
        if (Ticked(ds))
            ticked << FieldText(ds, "XXMC");
    if (ds.BookmarkValid(current))
        ds.GotoBookmark(current);
    // Sorted because the order of the names carries no meaning; only a different set of schools
    // counts as a change.
    here.sort();
    ticked.sort();
    return ticked != here;
}

void THkBkAddKdForm::reject()
{
    UiSeams::Guard([this] {
        if (!Saved && Unsaved()) {
            QApplication::beep();
            // Any answer but Yes keeps the dialog open with its input.
            if (UiSeams::MessageDlg(QStringLiteral("信息尚未保存，确实要退出吗?"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::Cancel,
                                    QString(), this)
                != QMessageBox::Yes)
                return;
        }
        TDialogForm::reject();
    });
}

int EditMakeupSite(const QString& ASubjectCode, const QString& ASchoolYear, const QString& ATerm, const QString& ASiteNumber,
                   const QString& ASiteName, bool AIsNew, bool AEditable, bool& ASaved)
{
    THkBkAddKdForm form(ASubjectCode, ASchoolYear, ATerm, ASiteNumber, ASiteName, AIsNew, AEditable);
    const int result = UiSeams::ExecModal(form);
    // Read while the form still exists. It is true after a completed OK even if no row had
    // changed.
    ASaved = form.Saved;
    return result;
}
