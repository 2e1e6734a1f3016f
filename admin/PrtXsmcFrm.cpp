/*
 * Lets the user pick one grade of a current or past term and prints its roster. FormShow fills the
 * past terms and checks the current-term button, whose signal loads the grades; a later change of
 * term or school also ends in LoadGrades, which refills cdsNJ. ChosenXN and ChosenXQ are the one
 * source of the term for both the list and the printing, so the two agree. actOkExecute accepts
 * exactly one ticked grade and passes it on.
 */
#include "admin/PrtXsmcFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "exchange/PrintData.h"
#include "platform/dataset/AppError.h"
#include "protocol/Exchange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace {

// The oldest school year the records reach.
const char* const kFirstSchoolYear = "2003/2004";

} // namespace

QList<QPair<QString, QString>> PastTerms(const QString& XN, const QString& XQ)
{
    QList<QPair<QString, QString>> terms;
    // In 下 the same year's 上 is already past; in 上 the current year offers nothing. From 2004/2005
    // 下 the list is 2004/2005上, 2003/2004下, 2003/2004上.
    if (XQ == QStringLiteral("下"))
        terms.append({XN + QStringLiteral("年上学期"), XN + QStringLiteral("上")});
    // Years are compared as text, which follows time because they have the fixed form "2003/2004".
    // An empty previous year also ends the walk.
    for (QString xn = PreviousSchoolYear(XN); !xn.isEmpty() && xn >= QLatin1String(kFirstSchoolYear); xn = PreviousSchoolYear(xn)) {
        terms.append({xn + QStringLiteral("学年下"), xn + QStringLiteral("下")});
        terms.append({xn + QStringLiteral("学年上"), xn + QStringLiteral("上")});
    }
    return terms;
}

void FillPastTerms(const QString& XN, const QString& XQ, QComboBox* ComboBox)
{
    ComboBox->clear();
    for (const auto& [text, value] : PastTerms(XN, XQ))
        ComboBox->addItem(text, value);
    // Qt selects the first item added to an empty combo box; undoing that makes the user choose a
    // past term explicitly.
    ComboBox->setCurrentIndex(-1);
}

// cdsNJ is only another name for the base's cdsSelection, so loading or ticking through either
// works on the same rows.
TPrintXsmcConfigForm::TPrintXsmcConfigForm(QWidget* Owner, int Kind, const QString& Title, const QString& SchoolCode,
                                           const QString& Stage, const QString& Vocational, int NavId)
    : TPrintGraduatesBaseForm(Owner, Kind, Title, SchoolCode, Stage, Vocational, NavId, "提示：一次只能选择一个年级进行打印。",
                              "选择要打印的年级",
                              {{"SELECT", "选择"}, {"NJSM", "年级名称"}, {"NJZZ", "年级组长"}, {"ZRS", "总人数"}}),
      cdsNJ(cdsSelection)
{
    setSizeGripEnabled(true);
    // No graduation year here: the term row stands in its place.
    cobXN->hide();
    if (QLayoutItem* label = GeneralLayout->itemAtPosition(2, 0))
        label->widget()->hide();
    rabCurr = new QRadioButton(QStringLiteral("当前学期"), tabGeneral);
    rabCurr->setObjectName(QStringLiteral("rabCurr"));
    rabHis = new QRadioButton(QStringLiteral("以前学期"), tabGeneral);
    rabHis->setObjectName(QStringLiteral("rabHis"));
    cobXNXQ = new QComboBox(tabGeneral);
    cobXNXQ->setObjectName(QStringLiteral("cobXNXQ"));
    auto* row = new QHBoxLayout;
    row->addWidget(rabCurr);
    row->addWidget(rabHis);
    row->addWidget(cobXNXQ, 1);
    GeneralLayout->addLayout(row, 3, 0, 1, 3);
    ckbKB = new QCheckBox(QStringLiteral("打印空表"), ButtonRow());
    ckbKB->setObjectName(QStringLiteral("ckbKB"));
    // The cast is unchecked and relies on the button row being laid out by a QHBoxLayout.
    static_cast<QHBoxLayout*>(ButtonRow()->layout())->addWidget(ckbKB);
    // The grades open with none ticked: one grade is printed at a time.
    cdsNJ.AfterOpen = [](TClientDataSet& d) { TickAll(d, false); };

    // LoadGrades can throw, and an exception must not leave a Qt slot, hence the Guard around it.
    const auto reload = [this] {
        UiSeams::Guard([this] {
            cobXNXQ->setEnabled(rabHis->isChecked());
            cobXNXQ->setStyleSheet(rabHis->isChecked() ? QString() : QStringLiteral("background: palette(button);"));
            LoadGrades();
        });
        UpdateActions();
    };
    // The two buttons share a parent and so exclude each other: one click toggles both. Reacting
    // only to the one switched on loads the grades once.
    connect(rabCurr, &QRadioButton::toggled, this, [reload](bool on) {
        if (on)
            reload();
    });
    connect(rabHis, &QRadioButton::toggled, this, [reload](bool on) {
        if (on)
            reload();
    });
    // activated comes only from a user's choice, so clearing and filling the box in FillPastTerms
    // causes no load.
    connect(cobXNXQ, QOverload<int>::of(&QComboBox::activated), this, [reload](int) { reload(); });
}

QString TPrintXsmcConfigForm::ChosenXN() const
{
    if (rabCurr->isChecked())
        return SysInfo.XN;
    // The item's value is the year's nine characters followed by the term: "2004/2005下" gives
    // "2004/2005" here and "下" in ChosenXQ.
    return cobXNXQ->currentIndex() < 0 ? QString() : cobXNXQ->currentData().toString().left(9);
}

QString TPrintXsmcConfigForm::ChosenXQ() const
{
    if (rabCurr->isChecked())
        return SysInfo.XQ;
    return cobXNXQ->currentIndex() < 0 ? QString() : cobXNXQ->currentData().toString().mid(9);
}

void TPrintXsmcConfigForm::LoadGrades()
{
    // With a past term still to be chosen this is a normal state, so the list is closed without an
    // error; only a query that returns no grades throws.
    if (ChosenSchool.isEmpty() || ChosenXN().isEmpty()) {
        cdsNJ.Close();
        return;
    }
    OpenPrintSelect(protocol::pub_open_print_select::Grades, ChosenSchool, QString(), ChosenXN(), Stage, QString(), cdsNJ,
                    ChosenXQ());
    if (cdsNJ.IsEmpty())
        throw AppError(QStringLiteral("无法获得要打印的年级信息！"));
}

void TPrintXsmcConfigForm::FormShow()
{
    TPrintGraduatesBaseForm::FormShow();
    FillPastTerms(SysInfo.XN, SysInfo.XQ, cobXNXQ);
    // Checking the button loads through its signal, which is why the terms are filled first. A
    // button already checked sends no signal, so the grades are then loaded directly.
    if (rabCurr->isChecked())
        LoadGrades();
    else
        rabCurr->setChecked(true);
}

void TPrintXsmcConfigForm::actOkExecute()
{
    // The closed and empty cases are tested before the ticks are counted, since cdsNJ is closed
    // while no term is chosen.
    if (!cdsNJ.Active() || cdsNJ.IsEmpty() || CountSelected(cdsNJ) == 0)
        throw AppError(QStringLiteral("请先选择年级!"));
    if (CountSelected(cdsNJ) > 1)
        throw AppError(QStringLiteral("只能选择一个年级进行打印!"));
    QString njm;
    // Stopping at the ticked row also leaves cdsNJ positioned on it when the dataset is handed to
    // the printing.
    for (cdsNJ.First(); !cdsNJ.Eof(); cdsNJ.Next())
        if (Ticked(cdsNJ)) {
            njm = FieldText(cdsNJ, "NJM");
            break;
        }
    PrintStudentListData(&cdsNJ, PrintKind, Vocational, QStringLiteral("否"), ChosenSchool, cedtXX->text(), njm, ChosenXN(),
                         ChosenXQ(), QStringLiteral("否"), QStringLiteral("否"),
                         ckbKB->isChecked() ? QStringLiteral("是") : QStringLiteral("否"));
}

void ShowPrintXsmcConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                         const QString& Vocational, int NavId, const QString& ImeName)
{
    TPrintXsmcConfigForm form(nullptr, Kind, Title, SchoolCode, Stage, Vocational, NavId);
    form.SetFormIme(ImeName);
    UiSeams::ExecModal(form);
}
