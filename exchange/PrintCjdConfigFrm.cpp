/*
 * Builds the report card print dialog, which adds a term choice to each student page and a tab of
 * school settings to the shared selection form. The constructor creates the controls, then
 * restores the stored options and loads the current term's settings; the term lists are filled on
 * first show. After a student query the class's head teacher and fees are filled in. On OK the
 * term is checked against the student's grade, the edited settings (current term) or the server's
 * (past term) go to PrintCjd, and a school user's current-term settings are saved. Server replies
 * share cdsWork, so values are copied out before the next request.
 */
#include "exchange/PrintCjdConfigFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "protocol/Print.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcMaskEdit.h"
#include "platform/dataset/AppError.h"
#include "shell/SelectDateFrm.h"
#include "protocol/Values.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Keys of the stored print options. FormCreate and FormDestroy address the items by these same
// names, so a key added or renamed here must be changed there too.
const char* const kOptions[] = {"IsSM", "IsTD", "Is16K"};

// Adds a labelled row under the page's existing grid, across all its columns. The combo is created
// as the row's child but not yet placed in its layout: the caller adds it, which lets the first
// page put its radio buttons between label and combo. The page must already have a grid layout.
QComboBox* TermCombo(QWidget* page, const char* name)
{
    auto* row = new QWidget(page);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(U("选择要打印的学期"), row));
    auto* combo = new QComboBox(row);
    combo->setObjectName(QLatin1String(name));
    combo->setMaxVisibleItems(20);
    auto* grid = static_cast<QGridLayout*>(page->layout());
    grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());
    return combo;
}

} // namespace

TPrintCjdConfigForm::TPrintCjdConfigForm(QWidget* Owner, int Kind, const QString& Title, const QString& SchoolCode,
                                         const QString& Stage, const QString& Vocational, int NavId,
                                         const QString& ImeName, const QString& StudentState,
                                         const QString& StudentXH, const QString& ClassCode,
                                         const QString& ClassName)
    : TPrintConfigBaseForm(Owner, Kind, Title, SchoolCode, Stage, Vocational, NavId, ImeName, StudentState, StudentXH,
                           ClassCode, ClassName)
{
    // Term choice on each page
    cobXN = TermCombo(tabZX, "cobXN");
    // TermCombo returns the combo alone; its parent is the row that holds the label.
    auto* row = cobXN->parentWidget();
    rabCurr = new QRadioButton(U("当前学期"), row);
    rabCurr->setObjectName(QStringLiteral("rabCurr"));
    rabHis = new QRadioButton(U("以前学期"), row);
    rabHis->setObjectName(QStringLiteral("rabHis"));
    auto* rowLayout = static_cast<QHBoxLayout*>(row->layout());
    rowLayout->addWidget(rabCurr);
    rowLayout->addWidget(rabHis);
    rowLayout->addWidget(cobXN);
    rowLayout->addStretch(1);
    rabCurr->setChecked(true);
    // setChecked does not emit clicked, so the handler is called directly to give the combo its
    // disabled look from the start.
    rabCurrClick();
    connect(rabCurr, &QRadioButton::clicked, this, [this] { rabCurrClick(); });
    connect(rabHis, &QRadioButton::clicked, this, [this] { rabHisClick(); });
    cobXN2 = TermCombo(tabLX, "cobXN2");
    static_cast<QHBoxLayout*>(cobXN2->parentWidget()->layout())->addWidget(cobXN2);
    cobXN3 = TermCombo(tabBY, "cobXN3");
    static_cast<QHBoxLayout*>(cobXN3->parentWidget()->layout())->addWidget(cobXN3);

    // 其他设置
    tabOther = new QWidget;
    tabOther->setObjectName(QStringLiteral("tabOther"));
    auto* other = new QVBoxLayout(tabOther);
    other->addWidget(new QLabel(
        U("注：本设置只对打印当前学期数据有效，如果素质评价和成绩显示不正常，请调整项目数设置直到正常显示。"), tabOther));
    // Returns the grid rather than the box; callers get the box back through parentWidget() to use
    // as the parent of their controls.
    auto group = [&](const char* caption) {
        auto* g = new QGroupBox(U(caption), tabOther);
        g->setLayout(new QGridLayout);
        other->addWidget(g);
        return static_cast<QGridLayout*>(g->layout());
    };
    auto lineEdit = [this](const char* name, QWidget* parent) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    QGridLayout* jw = group("教务设置");
    QWidget* jwBox = jw->parentWidget();
    sedtXQZTS = new QSpinBox(jwBox);
    sedtXQZTS->setObjectName(QStringLiteral("sedtXQZTS"));
    sedtXQZTS->setRange(1, 200);
    sedtXQZTS->setValue(95);
    cedtJWZR = lineEdit("cedtJWZR", jwBox);
    cedtXZXM = lineEdit("cedtXZXM", jwBox);
    cedtBZRM = lineEdit("cedtBZRM", jwBox);
    jw->addWidget(new QLabel(U("当前学期共"), jwBox), 0, 0);
    jw->addWidget(sedtXQZTS, 0, 1);
    jw->addWidget(new QLabel(U("天"), jwBox), 0, 2);
    jw->addWidget(new QLabel(U("教务(导)主任"), jwBox), 0, 3);
    jw->addWidget(cedtJWZR, 0, 4);
    jw->addWidget(new QLabel(U("校长"), jwBox), 1, 0);
    jw->addWidget(cedtXZXM, 1, 1, 1, 2);
    jw->addWidget(new QLabel(U("班主任"), jwBox), 1, 3);
    jw->addWidget(cedtBZRM, 1, 4);

    QGridLayout* fj = group("放假与开学设置");
    QWidget* fjBox = fj->parentWidget();
    // Each call fills three grid columns: caption, date box and button. Starting at column 0 or 3,
    // two dates share a row in columns 0 to 2 and 3 to 5.
    auto dateEdit = [this, fj, fjBox](const char* name, const char* button, const char* caption, int row, int col) {
        auto* e = new TCcDateEdit(fjBox);
        e->setObjectName(QLatin1String(name));
        auto* b = new QPushButton(U("选择"), fjBox);
        b->setObjectName(QLatin1String(button));
        if (caption)
            fj->addWidget(new QLabel(U(caption), fjBox), row, col);
        fj->addWidget(e, row, col + 1);
        fj->addWidget(b, row, col + 2);
        // The box is captured by value because the local pointer is gone by the time of the click.
        // A cancelled date choice leaves the text as it was.
        connect(b, &QPushButton::clicked, this, [e] {
            UiSeams::Guard([e] {
                QString date = e->Text();
                if (SelectDate(date) == QDialog::Accepted)
                    e->SetText(date);
            });
        });
        return e;
    };
    cdatFJSRQ = dateEdit("cdatFJSRQ", "bbtnFJSRQ", "本学期放假日期", 0, 0);
    cdatFJERQ = dateEdit("cdatFJERQ", "bbtnFJERQ", "～", 0, 3);
    cdatBDSRQ = dateEdit("cdatBDSRQ", "bbtnBDSRQ", "下学期报到日期", 1, 0);
    cdatBDERQ = dateEdit("cdatBDERQ", "bbtnBDERQ", "～", 1, 3);
    cdatSKRQ = dateEdit("cdatSKRQ", "bbtnSKRQ", "下学期上课日期", 2, 0);
    cdatBKRQ = dateEdit("cdatBKRQ", "bbtnBKRQ", "补考日期", 2, 3);

    QGridLayout* fees = group("学杂费(元)");
    QWidget* feeBox = fees->parentWidget();
    // Amounts: digits with an optional decimal part.
    auto* feeValidator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*(\\.[0-9]*)?")), this);
    int col = 0;
    // Each tuple carries the address of a member pointer, so the loop can store the new edit in
    // the form. Caption and edit take two columns per fee: the first pair lands in 0 and 1, the
    // fifth in 8 and 9.
    for (auto [edit, name, caption] : {std::tuple{&cedtXF, "cedtXF", "学费"}, std::tuple{&cedtZF, "cedtZF", "杂费"},
                                       std::tuple{&cedtDGF, "cedtDGF", "代管费"}, std::tuple{&cedtDBF, "cedtDBF", "代办费"},
                                       std::tuple{&cedtZSF, "cedtZSF", "住宿费"}}) {
        *edit = lineEdit(name, feeBox);
        (*edit)->setValidator(feeValidator);
        fees->addWidget(new QLabel(U(caption), feeBox), 0, col++);
        fees->addWidget(*edit, 0, col++);
    }
    QGridLayout* counts = group("成绩单项目数设置");
    QWidget* countBox = counts->parentWidget();
    sedtCJ = new QSpinBox(countBox);
    sedtCJ->setObjectName(QStringLiteral("sedtCJ"));
    sedtCJ->setRange(8, 30);
    sedtCJ->setValue(10);
    sedtSZ = new QSpinBox(countBox);
    sedtSZ->setObjectName(QStringLiteral("sedtSZ"));
    sedtSZ->setRange(10, 30);
    sedtSZ->setValue(15);
    counts->addWidget(new QLabel(U("学科成绩"), countBox), 0, 0);
    counts->addWidget(sedtCJ, 0, 1);
    counts->addWidget(new QLabel(U("综合素质"), countBox), 0, 2);
    counts->addWidget(sedtSZ, 0, 3);
    other->addStretch(1);
    pgcConfig->addTab(tabOther, U("其他设置"));

    ckbSM = new QCheckBox(U("双面模板"), pnlOptions);
    ckbSM->setObjectName(QStringLiteral("ckbSM"));
    static_cast<QHBoxLayout*>(pnlOptions->layout())->insertWidget(0, ckbSM);
    // These base form options are not offered here. actOkExecute tests isHidden(), which reflects
    // this explicit hiding whatever tab is showing, and sends "no" for them.
    ckbTD->setVisible(false);
    ckbKB->setVisible(false);

    // File, section and the items with their defaults must be in place before FormCreate calls
    // LoadItems.
    CcRegIni.FileName = ClientIniFile(SysInfo.AppId);
    CcRegIni.Section = ClientRegistryKey(SysInfo.AppId) + QStringLiteral("\\PrintCjd");
    for (const char* key : kOptions)
        CcRegIni.RegItems().AddString(QLatin1String(key), QStringLiteral("0"));
    // Comes last because FormCreate writes into controls built above.
    UiSeams::Guard([this] { FormCreate(); });
}

// Saves the options however the dialog was closed, cancelling included. The check boxes can still
// be read here, since Qt deletes child widgets later, in the base destructor.
TPrintCjdConfigForm::~TPrintCjdConfigForm()
{
    UiSeams::Guard([this] { FormDestroy(); });
}

// A form can receive several show events, and refilling would drop a term already chosen. The flag
// is set before the fill, so a fill that fails is not repeated at the next show.
void TPrintCjdConfigForm::showEvent(QShowEvent* event)
{
    TPrintConfigBaseForm::showEvent(event);
    if (m_termsFilled)
        return;
    m_termsFilled = true;
    UiSeams::Guard([this] {
        for (QComboBox* c : {cobXN, cobXN2, cobXN3})
            FillGradeTermCombo(c);
    });
}

// Restores the three options, the hidden overprint box among them, then shows the current term's
// settings.
void TPrintCjdConfigForm::FormCreate()
{
    CcRegIni.LoadItems();
    ckbSM->setChecked(CcRegIni.Item(QStringLiteral("IsSM")).GetStringValue() == YesText);
    ckbTD->setChecked(CcRegIni.Item(QStringLiteral("IsTD")).GetStringValue() == YesText);
    ckb16K->setChecked(CcRegIni.Item(QStringLiteral("Is16K")).GetStringValue() == YesText);
    TCjdSettings settings;
    LoadSchoolSettings(SysInfo.XN, SysInfo.XQ, settings);
    ShowSchoolSettings(settings);
}

// The overprint box is hidden but still written, so its stored choice survives the use of this
// dialog.
void TPrintCjdConfigForm::FormDestroy()
{
    CcRegIni.Item(QStringLiteral("IsTD")).SetStringValue(BoolToYesNo(ckbTD->isChecked()));
    CcRegIni.Item(QStringLiteral("IsSM")).SetStringValue(BoolToYesNo(ckbSM->isChecked()));
    CcRegIni.Item(QStringLiteral("Is16K")).SetStringValue(BoolToYesNo(ckb16K->isChecked()));
    CcRegIni.SaveItems();
}

// Only disables the combo; an earlier choice stays in it and is ignored while the current term is
// chosen.
void TPrintCjdConfigForm::rabCurrClick()
{
    cobXN->setEnabled(false);
    cobXN->setStyleSheet(QStringLiteral("background: palette(button);"));
}

void TPrintCjdConfigForm::rabHisClick()
{
    cobXN->setEnabled(true);
    cobXN->setStyleSheet(QString());
}

// ---- Server

void TPrintCjdConfigForm::OpenPrintCjd(int Operation, const QString& XH, const QString& NJM,
                                       const QString& AClassCode, const QString& XQ, const QString& XN,
                                       const QString& ASchoolCode, TClientDataSet& Data)
{
    // The operations used here are 1 for a term's school settings, 2 for a class's head teacher
    // and fees, and 3 for the school year in which a student attended a grade. Callers pass empty
    // strings for values their operation does not take.
    Data.SetData(teqa::openProc(protocol::pub_open_print_cjd::Proc, Operation,
                                protocol::Values<protocol::pub_open_print_cjd::Proc>{
                                    {"student", XH}, {"grade", NJM}, {"class", AClassCode}, {"date", SysInfo.ServerDate},
                                    {"school", ASchoolCode}, {"year", XN}, {"term", XQ}, {"vocational", Vocational}}));
}

// Fills the school-wide settings only; the head teacher and the fees in the struct are left as the
// caller had them. It asks for the dialog's own SchoolCode, not for the school of the active page.
void TPrintCjdConfigForm::LoadSchoolSettings(const QString& XN, const QString& XQ, TCjdSettings& s)
{
    OpenPrintCjd(1, QString(), QString(), QString(), XQ, XN, SchoolCode, cdsWork);
    // A missing column or an empty reply gives an empty string instead of an error.
    auto text = [this](const char* f) {
        TField* field = cdsWork.FindField(QLatin1String(f));
        return field && !cdsWork.IsEmpty() ? field->AsString() : QString();
    };
    // Only text that is not an integer falls back to 95: " 88 " gives 88 and "0" stays 0, while an
    // empty value gives 95.
    bool ok = false;
    const int days = text("XQZTS").trimmed().toInt(&ok);
    s.XQZTS = QString::number(ok ? days : 95);
    s.XZXM = text("XZXM");
    s.JWZR = text("JWZR");
    s.FJSRQ = text("FJSRQ");
    s.FJERQ = text("FJERQ");
    s.BDSRQ = text("BDSRQ");
    s.BDERQ = text("BDERQ");
    s.SKRQ = text("SKRQ");
    s.BKRQ = text("BKRQ");
}

void TPrintCjdConfigForm::ShowSchoolSettings(const TCjdSettings& s)
{
    cedtXZXM->setText(s.XZXM);
    cedtJWZR->setText(s.JWZR);
    // The spin box limits the value to its range of 1 to 200, so a stored 250 shows, and would be
    // saved again, as 200.
    sedtXQZTS->setValue(s.XQZTS.toInt());
    cdatFJSRQ->SetText(s.FJSRQ);
    cdatFJERQ->SetText(s.FJERQ);
    cdatBDSRQ->SetText(s.BDSRQ);
    cdatBDERQ->SetText(s.BDERQ);
    cdatSKRQ->SetText(s.SKRQ);
    cdatBKRQ->SetText(s.BKRQ);
}

// Counterpart of ShowSchoolSettings that also collects the head teacher and the fees, which
// AfterQuery or the user fills in.
TCjdSettings TPrintCjdConfigForm::EditedSettings() const
{
    TCjdSettings s;
    s.FJSRQ = cdatFJSRQ->Text();
    s.FJERQ = cdatFJERQ->Text();
    s.BDSRQ = cdatBDSRQ->Text();
    s.BDERQ = cdatBDERQ->Text();
    s.SKRQ = cdatSKRQ->Text();
    s.BKRQ = cdatBKRQ->Text();
    s.XZXM = cedtXZXM->text();
    s.JWZR = cedtJWZR->text();
    s.XQZTS = QString::number(sedtXQZTS->value());
    s.BZRM = cedtBZRM->text();
    s.XF = cedtXF->text();
    s.ZF = cedtZF->text();
    s.DGF = cedtDGF->text();
    s.DBF = cedtDBF->text();
    s.ZSF = cedtZSF->text();
    return s;
}

// Applies to the page of current students alone, and only when the query found someone. The class
// is taken from the current row of cdsZX.
void TPrintCjdConfigForm::AfterQuery()
{
    if (ActivePage() != PageZX || !cdsZX.Active() || cdsZX.IsEmpty())
        return;
    OpenPrintCjd(2, QString(), QString(), cdsZX.FieldByName(QStringLiteral("BJBH"))->AsString(), SysInfo.XQ,
                 SysInfo.XN, PageSchoolCode(), cdsWork);
    if (cdsWork.IsEmpty())
        return;
    // An empty value leaves what the user typed.
    for (auto [field, edit] : {std::pair{"BZRM", cedtBZRM}, std::pair{"ZF", cedtZF}, std::pair{"DGF", cedtDGF},
                               std::pair{"DBF", cedtDBF}, std::pair{"ZSF", cedtZSF}, std::pair{"XF", cedtXF}}) {
        TField* f = cdsWork.FindField(QLatin1String(field));
        if (f && !f->AsString().isEmpty())
            edit->setText(f->AsString());
    }
}

// ---- The term

void TPrintCjdConfigForm::FillGradeTermCombo(QComboBox* Combo)
{
    // The grade table is loaded on first need and then shared with GradeName. Without MBDataModule
    // it stays closed and the combo ends up empty.
    if (!m_grades.Active() && MBDataModule)
        MBDataModule->LoadCodeTable(m_grades, QStringLiteral("NJ"));
    Combo->clear();
    if (m_grades.Active()) {
        // Walks from the last row to the first and adds the second term before the first, so with
        // grades stored in ascending order the latest term heads the list. The item data joins
        // code and term: "07" gives "07下" and "07上", which ChosenTerm splits again.
        for (m_grades.Last(); !m_grades.Bof(); m_grades.Prior()) {
            const QString code = m_grades.FieldByName(QStringLiteral("NJM"))->AsString();
            const QString name = m_grades.FieldByName(QStringLiteral("NJSM"))->AsString();
            Combo->addItem(name + U("下"), code + U("下"));
            Combo->addItem(name + U("上"), code + U("上"));
            // Stops once the first row has been added, without relying on Prior() to report the
            // beginning of the table.
            if (m_grades.RecNo() == 1)
                break;
        }
    }
    // No term is preselected, so the user has to pick one or ChosenTerm raises an error.
    Combo->setCurrentIndex(-1);
}

// Returns an empty string for an unknown grade code. The lookup moves the cursor of m_grades.
QString TPrintCjdConfigForm::GradeName(const QString& NJM)
{
    if (!m_grades.Active() && MBDataModule)
        MBDataModule->LoadCodeTable(m_grades, QStringLiteral("NJ"));
    if (m_grades.Active() && m_grades.Locate(QStringLiteral("NJM"), NJM))
        return m_grades.FieldByName(QStringLiteral("NJSM"))->AsString();
    return QString();
}

// The page is tested as well, because rabCurr stays checked while another tab is active.
bool TPrintCjdConfigForm::CurrentTermChosen() const { return ActivePage() == PageZX && rabCurr->isChecked(); }

QComboBox* TPrintCjdConfigForm::PageTermCombo() const
{
    // cobXN also serves as the fallback for any page other than the two tested.
    return ActivePage() == PageLX ? cobXN2 : ActivePage() == PageBY ? cobXN3 : cobXN;
}

// For the current term the grade is that of the selected students; otherwise both values come from
// the active page's combo.
void TPrintCjdConfigForm::ChosenTerm(QString& NJM, QString& XQ)
{
    if (CurrentTermChosen()) {
        NJM = FirstSelectedGrade();
        XQ = SysInfo.XQ;
        return;
    }
    QComboBox* combo = PageTermCombo();
    CheckAndRaise(combo->currentIndex() < 0, U("请先选择要打印的学期"), combo);
    const QString key = combo->currentData().toString();
    // Relies on two-character grade codes: "07下" splits into "07" and "下". A code of another
    // length would be cut in the wrong place.
    NJM = key.left(2);
    XQ = key.mid(2);
}

// A past term is labelled with its grade's name instead of the class shown in the dialog.
QString TPrintCjdConfigForm::ChosenClassName()
{
    if (CurrentTermChosen())
        return cedtBJ->text();
    QString njm, xq;
    ChosenTerm(njm, xq);
    return GradeName(njm);
}

// For a past term the server is asked in which school year the first ticked student was in that
// grade, and that answer is used for the whole print. The result is empty if the server finds
// none.
QString TPrintCjdConfigForm::ChosenSchoolYear(const QString& NJM)
{
    if (CurrentTermChosen())
        return SysInfo.XN;
    QString xh;
    TClientDataSet& sel = *SelectionDataSet;
    for (sel.First(); !sel.Eof(); sel.Next()) {
        if (Ticked(sel)) {
            xh = sel.FieldByName(QStringLiteral("XH"))->AsString();
            break;
        }
    }
    // The search stops on the ticked row, so the cursor is set back to the first row.
    sel.First();
    OpenPrintCjd(3, xh, NJM, QString(), QString(), QString(), SchoolCode, cdsWork);
    return cdsWork.IsEmpty() ? QString() : cdsWork.FieldByName(QStringLiteral("XN"))->AsString();
}

// Refuses a term the student has not reached. Grade codes are compared as text, which orders them
// correctly while they have equal length. For a student in grade "08" during the first term, "08上"
// passes, while "08下" and "09上" are refused.
void TPrintCjdConfigForm::CheckChosenTerm()
{
    if (CurrentTermChosen())
        return;
    QString njm, xq;
    ChosenTerm(njm, xq);
    const QString student = FirstSelectedGrade();
    if (njm > student || (njm == student && SysInfo.XQ == U("上") && xq == U("下")))
        throw AppError(U("请正确选择要打印的学期！所选学期的年级不能比学生的年级高"));
}

// The base form's own handling runs first, and an error there or in the term check stops
// everything before printing.
void TPrintCjdConfigForm::actOkExecute()
{
    TPrintConfigBaseForm::actOkExecute();
    CheckChosenTerm();
    QString njm, xq;
    ChosenTerm(njm, xq);
    const QString xn = ChosenSchoolYear(njm);
    const bool current = CurrentTermChosen();
    TCjdSettings settings;
    if (current) {
        settings = EditedSettings();
    } else {
        // A past term prints its school settings, without head teacher and fees.
        LoadSchoolSettings(xn, xq, settings);
    }
    // The overprint option is hidden here, so a stored choice must not take effect unseen.
    const QString overprint = ckbTD->isHidden() ? NoText : BoolToYesNo(ckbTD->isChecked());
    PrintCjd(*SelectionDataSet, PrintKind, Vocational, GraduatedPage(), PageSchoolCode(), PageSchoolName(),
             ChosenClassName(), njm, xn, xq, BoolToYesNo(ckb16K->isChecked()), overprint,
             BoolToYesNo(ckbKB->isChecked() && !ckbKB->isHidden()), settings, BoolToYesNo(ckbSM->isChecked()),
             sedtSZ->value(), sedtCJ->value());
    // Settings are stored only after PrintCjd has returned, and only when they came from the edit
    // page. Dropping the test for the current term would write a past term's values over the
    // current one, since the save uses the current year and term.
    if (!(SysInfo.IsSchoolUser && current))
        return;
    const TCjdSettings& s = settings;
    namespace save = protocol::pub_open_print_cjd_save;
    // The class is that of the selection's current row. The two item counts are saved along with
    // the settings although they are not part of TCjdSettings.
    teqa::execProc(save::Proc, save::Save,
                   protocol::Values<save::Proc>{{"school", PageSchoolCode()},
                                                {"class", SelectionDataSet->FieldByName(QStringLiteral("BJBH"))->AsString()},
                                                {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"XZXM", s.XZXM}, {"JWZR", s.JWZR},
                                                {"XQZTS", s.XQZTS}, {"FJSRQ", s.FJSRQ}, {"FJERQ", s.FJERQ}, {"BDSRQ", s.BDSRQ},
                                                {"BDERQ", s.BDERQ}, {"SKRQ", s.SKRQ}, {"BKRQ", s.BKRQ}, {"BZRM", s.BZRM},
                                                {"ZF", s.ZF}, {"DGF", s.DGF}, {"DBF", s.DBF}, {"ZSF", s.ZSF}, {"XF", s.XF},
                                                {"evaluations", QString::number(sedtSZ->value())},
                                                {"subjects", QString::number(sedtCJ->value())}});
}

// Runs the dialog as a local object, so its destructor, which saves the print options, runs before
// this function returns.
void ShowPrintCjdConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                        const QString& Vocational, int NavId, const QString& ImeName, const QString& StudentState,
                        const QString& StudentXH, const QString& ClassCode, const QString& ClassName)
{
    TPrintCjdConfigForm form(QApplication::activeWindow(), Kind, Title, SchoolCode, Stage, Vocational, NavId, ImeName,
                             StudentState, StudentXH, ClassCode, ClassName);
    UiSeams::ExecModal(form);
}
