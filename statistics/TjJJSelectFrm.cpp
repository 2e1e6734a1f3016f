/*
 * Collects the choice of a report and its options and passes it to the report page as one record.
 * AfterOpen builds the radio buttons from the JJFUNC rows of the navigation id, leaving out
 * reports that StageOffered rejects, and loads the grades. Checking a button runs ReportChosen,
 * which narrows the grade list to the report's stage. actNextExecute validates the input, writes
 * m_data and switches pages with a pointer to it, so the record has to be a member rather than a
 * local.
 */
#include "statistics/TjJJSelectFrm.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/FormMessages.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "exchange/ExchangeUi.h"
#include "platform/dataset/AppError.h"
#include "protocol/Statistics.h"
#include "shell/ControlFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The report page compares HideZero with this same text, so the two must agree.
const QString kFlagYes = QStringLiteral("是");
const QString kFlagNo = QStringLiteral("否");
constexpr int kGradeNode = protocol::statistics::kGradeFunction;

// Whether a report counts a school the user sees (the report number's second digit names its
// stage; the migrant children's reports 6x and 7x count by origin, not stage). A bureau is offered
// every report; a school the reports of its own stages and a central school those of the schools
// it oversees, as the server's index of the report lists them.
bool StageOffered(const QString& number)
{
    if (!SysInfo.IsSchoolUser && !SysInfo.IsCentralSchool) return true;
    // The length is tested first, so number[0] is not read from an empty string. Such numbers are
    // offered without asking the server.
    if (number.size() != 2 || number[0] == QLatin1Char('6') || number[0] == QLatin1Char('7')) return true;
    TClientDataSet index;
    // Costs one server call per report for school users; a report whose index has no rows for the
    // user is not offered.
    index.SetData(teqa::openProc(protocol::open_tj_index::Proc, protocol::open_tj_index::Schools, {number}));
    return index.RecordCount() > 0;
}

} // namespace

TTjJJSelectForm::TTjJJSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet)
{
    auto* layout = new QVBoxLayout(this);
    grpReport = new QGroupBox(QStringLiteral("报表类型"), this);
    grpReport->setObjectName(QStringLiteral("grpReport"));
    // Left empty here; AfterOpen reaches this layout through grpReport->layout() and adds the
    // buttons.
    new QVBoxLayout(grpReport);
    layout->addWidget(grpReport, 1);

    auto* mode = new QGroupBox(QStringLiteral("统计方式"), this);
    auto* modeLayout = new QHBoxLayout(mode);
    rbLatest = new QRadioButton(QStringLiteral("最新统计"), mode);
    rbLatest->setObjectName(QStringLiteral("rbLatest"));
    rbByYear = new QRadioButton(QStringLiteral("按学年统计"), mode);
    rbByYear->setObjectName(QStringLiteral("rbByYear"));
    cobXN = new QComboBox(mode);
    cobXN->setObjectName(QStringLiteral("cobXN"));
    // Filled after the page is first shown: sized to its items, not to the empty box.
    cobXN->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    rbLatest->setChecked(true);
    // Set by hand because the toggled signal is connected further down, after rbLatest has been
    // checked.
    cobXN->setEnabled(false);
    modeLayout->addWidget(rbLatest);
    modeLayout->addWidget(rbByYear);
    modeLayout->addWidget(cobXN);
    modeLayout->addStretch(1);
    layout->addWidget(mode);
    // The two radio buttons exclude each other, so watching one of them covers both directions.
    connect(rbLatest, &QRadioButton::toggled, this, [this](bool latest) { cobXN->setEnabled(!latest); });

    auto* options = new QHBoxLayout();
    lblNJ = new QLabel(QStringLiteral("统计年级"), this);
    cobNJ = new QComboBox(this);
    cobNJ->setObjectName(QStringLiteral("cobNJ"));
    ckbShortName = new QCheckBox(QStringLiteral("采用学校简称"), this);
    ckbShortName->setObjectName(QStringLiteral("ckbShortName"));
    ckbHideZero = new QCheckBox(QStringLiteral("统计数为零时不显示"), this);
    ckbHideZero->setObjectName(QStringLiteral("ckbHideZero"));
    for (QWidget* w : std::initializer_list<QWidget*>{lblNJ, cobNJ, ckbShortName, ckbHideZero})
        options->addWidget(w);
    options->addStretch(1);
    layout->addLayout(options);

    actNext = new QAction(QStringLiteral("开始统计"), this);
    actNext->setObjectName(QStringLiteral("actNext"));
    // actNextExecute reports missing input by throwing, and an exception must not travel through
    // Qt's signal delivery; Guard stops it here.
    connect(actNext, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actNextExecute(); }); });
    // A school that counts no report of the function has nothing to start.
    EnableWhen(actNext, [this] { return !Reports.isEmpty(); });
    actClose->setObjectName(QStringLiteral("actClose"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(ActionButton(actNext, this));
    buttons->addWidget(ActionButton(actClose, this));
    layout->addLayout(buttons);
}

void TTjJJSelectForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    UsesIndex = false;
    // The function's own caption: the panel's title is not set yet while the page opens.
    m_caption = NodeCaption + QStringLiteral("-统计参数设置");
    setWindowTitle(m_caption);
    SetPanelCaption(m_caption);
    FillSchoolYearCombo(SysInfo.XN, cobXN);

    MBDataModule->LoadCodeTable(cdsJJFUNC, QStringLiteral("JJFUNC"));
    cdsJJFUNC.SetFilter(QStringLiteral("FuncId=%1").arg(NodeId));
    cdsJJFUNC.SetFiltered(true);
    auto* group = grpReport->layout();
    for (cdsJJFUNC.First(); !cdsJJFUNC.Eof(); cdsJJFUNC.Next()) {
        TReportButton r;
        r.Number = cdsJJFUNC.FieldByName(QStringLiteral("FuncBH"))->AsString();
        // Tested before the button is created, so a rejected report leaves no widget behind.
        if (!StageOffered(r.Number)) continue;
        r.Name = cdsJJFUNC.FieldByName(QStringLiteral("FuncName"))->AsString();
        r.IsList = cdsJJFUNC.FieldByName(QStringLiteral("IsList"))->AsString() == QLatin1String("1");
        r.Button = new QRadioButton(r.Name, grpReport);
        r.Button->setObjectName(QStringLiteral("rbReport") + r.Number);
        // The buttons share the group's height evenly.
        group->addWidget(r.Button);
        // The button losing its check emits toggled too; acting on "on" alone avoids filling the
        // grades twice per choice.
        connect(r.Button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                UiSeams::Guard([this] { ReportChosen(); });
        });
        Reports.append(r);
    }
    cdsJJFUNC.SetFiltered(false);

    const bool grades = NodeId == kGradeNode;
    lblNJ->setVisible(grades);
    cobNJ->setVisible(grades);
    MBDataModule->LoadCodeTable(cdsNJ, QStringLiteral("NJ"));
    // A starting list for reports whose second digit FilterGrades doesn't know, as it then leaves
    // the list alone.
    cdsNJ.SetFilter(QStringLiteral("NJM LIKE '1%'"));
    cdsNJ.SetFiltered(true);
    FillGrades();
    // Fires toggled and so runs FilterGrades, which needs cdsNJ; this must stay below the loading
    // of the grades.
    if (!Reports.isEmpty())
        Reports.first().Button->setChecked(true);
    UpdateActions();
    SendToMainWindow(WM_FORM_READY);
}

void TTjJJSelectForm::PageActivated(const void*, int)
{
    // The report page puts its own title on the panel, so it is set again on the way back.
    SetPanelCaption(m_caption);
    ShowReadOnlyState(ControlPanel);
}

// Shows the grade's name and keeps its code as item data, which actNextExecute sends. Refilling
// drops the earlier selection, and Qt selects the first item added to an empty combo box.
void TTjJJSelectForm::FillGrades()
{
    cobNJ->clear();
    for (cdsNJ.First(); !cdsNJ.Eof(); cdsNJ.Next())
        cobNJ->addItem(cdsNJ.FieldByName(QStringLiteral("NJSM"))->AsString(), cdsNJ.FieldByName(QStringLiteral("NJM"))->AsString());
}

void TTjJJSelectForm::FilterGrades(const QString& ReportNo)
{
    QString filter;
    // Report "32" gives 2 and so the grade codes 2x. Digits 3 and 4 both use 3x, but only 4 admits
    // code 34. A missing or non-numeric digit converts to 0 and keeps the current list.
    switch (ReportNo.mid(1, 1).toInt()) {
    case 1: filter = QStringLiteral("NJM LIKE '1%'"); break;
    case 2: filter = QStringLiteral("NJM LIKE '2%'"); break;
    case 3: filter = QStringLiteral("NJM LIKE '3%' AND NJM <> '34'"); break;
    case 4: filter = QStringLiteral("NJM LIKE '3%'"); break;
    default: return;
    }
    cdsNJ.SetFilter(filter);
    cdsNJ.SetFiltered(true);
    FillGrades();
}

void TTjJJSelectForm::ReportChosen()
{
    for (const TReportButton& r : Reports)
        if (r.Button->isChecked())
            FilterGrades(r.Number);
}

// Both checks come before m_data is touched, so a refused start leaves the record and the page as
// they were.
void TTjJJSelectForm::actNextExecute()
{
    if (rbByYear->isChecked() && cobXN->currentText().trimmed().isEmpty())
        throw AppError(protocol::statistics::NoYearMessage());
    // isVisibleTo asks whether the combo would show within this form, so the answer doesn't depend
    // on the form itself being on screen.
    if (cobNJ->isVisibleTo(this) && cobNJ->currentIndex() < 0)
        throw AppError(protocol::statistics::NoGradeMessage());
    for (const TReportButton& r : Reports) {
        if (!r.Button->isChecked())
            continue;
        m_data.ReportNo = r.Number;
        m_data.ReportName = r.Name;
        m_data.IsList = r.IsList;
    }
    m_data.Latest = rbLatest->isChecked();
    m_data.ReportMode = QStringLiteral("2");
    // A pick of 2024/2025 is stored as 2023/2024, and the report page's caption reverses the step.
    // When counting now the field keeps its earlier value, so readers must look at Latest first.
    if (!m_data.Latest)
        m_data.SchoolYear = PreviousSchoolYear(cobXN->currentText());
    m_data.ShortNames = ckbShortName->isChecked() ? kFlagYes : kFlagNo;
    m_data.HideZero = ckbHideZero->isChecked() ? kFlagYes : kFlagNo;
    if (cobNJ->isVisibleTo(this))
        m_data.GradeCode = cobNJ->currentData().toString();
    TargetPage = 1;
    PageParam = &m_data;
    SwitchPage();
}
