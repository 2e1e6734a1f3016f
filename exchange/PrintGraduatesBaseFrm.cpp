/*
 * Lays out and drives the common part of a dialog that selects what to print for graduates. The
 * constructor creates the controls and connects the actions; the first show event runs FormShow,
 * which loads the school list and the years. Both the school list and the selection list are
 * fetched through OpenPrintSelect, into cdsXX and cdsSelection. A change of the selection's state
 * refreshes the actions, so the buttons follow the data. A derived dialog supplies actOkExecute
 * and can react to another school in SchoolChanged.
 */
#include "exchange/PrintGraduatesBaseFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdTypes.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "exchange/ExchangeUi.h"
#include "exchange/PrintConfigBaseFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Exchange.h"
#include "protocol/Values.h"
#include "shell/SelectOneFrm.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

// Takes the four characters after the slash: "2008/2009" gives "2009", so 2009. A string too short
// for that gives 0, as toInt does for text that is no number.
int NewestGraduationYear() { return SysInfo.XN.mid(5, 4).toInt(); }

// cdsSelection is declared before dsSelection, so the dataset is already constructed when the
// source takes its address, and it is destroyed after the source.
TPrintGraduatesBaseForm::TPrintGraduatesBaseForm(QWidget* Owner, int Kind, const QString& Title,
                                                 const QString& ASchoolCode, const QString& AStage,
                                                 const QString& AVocational, int ANavId, const char* Hint,
                                                 const char* GridCaption, const std::vector<teqa::ColumnDesc>& Columns)
    : TDialogForm(Owner), PrintKind(Kind), SchoolCode(ASchoolCode), Stage(AStage), Vocational(AVocational),
      NavId(ANavId), dsSelection(&cdsSelection)
{
    // Shows the school type's text: the row's XXLXM is looked up in cdsMbXXLX and XXLXSM is
    // displayed. The field is defined here, before FormShow fills either dataset.
    teqa::addLookup(cdsXX, "XXLXLook", "XXLXM", &cdsMbXXLX, "XXLXM", "XXLXSM", 20)->SetDisplayLabel(U("学校类型"));
    // The input method named by the caller has no meaning on this platform.
    setWindowTitle(Title + U("打印选择"));
    resize(680, 520);

    auto* hint = new QLabel(U(Hint), Body());
    hint->setObjectName(QStringLiteral("lblHint"));
    BodyLayout()->addWidget(hint);
    actAll = new QAction(U("全选"), this);
    actAll->setObjectName(QStringLiteral("actAll"));
    actAll->setToolTip(U("全选所有"));
    actNotAll = new QAction(U("全不选"), this);
    actNotAll->setObjectName(QStringLiteral("actNotAll"));
    actCancel = new QAction(U("取消"), this);
    actCancel->setObjectName(QStringLiteral("actCancel"));
    actSelectXX = new QAction(U("选择"), this);
    actSelectXX->setObjectName(QStringLiteral("actSelectXX"));
    actOk->setText(U("预览并打印"));
    bbtnOk->setText(actOk->text());
    m_buttons = new QWidget(Body());
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(ActionButton(actAll, m_buttons));
    buttons->addWidget(ActionButton(actNotAll, m_buttons));
    buttons->addStretch(1);
    BodyLayout()->addWidget(m_buttons);

    // The stretch of 1 gives the tabs the spare height; the hint and the buttons above keep their
    // own.
    pgcConfig = new QTabWidget(Body());
    pgcConfig->setObjectName(QStringLiteral("pgcConfig"));
    BodyLayout()->addWidget(pgcConfig, 1);
    tabGeneral = new QWidget;
    tabGeneral->setObjectName(QStringLiteral("tabGeneral"));
    GeneralLayout = new QGridLayout(tabGeneral);
    GeneralLayout->addWidget(new QLabel(U(GridCaption), tabGeneral), 0, 0, 1, 3);
    cedtXX = new QLineEdit(tabGeneral);
    cedtXX->setObjectName(QStringLiteral("cedtXX"));
    // The name can't be typed, since a school is known by its code: the text and ChosenSchool are
    // both taken from a row of cdsXX.
    cedtXX->setReadOnly(true);
    cedtXX->setStyleSheet(QStringLiteral("background: palette(button);"));
    GeneralLayout->addWidget(new QLabel(U("学校"), tabGeneral), 1, 0);
    GeneralLayout->addWidget(cedtXX, 1, 1);
    GeneralLayout->addWidget(ActionButton(actSelectXX, tabGeneral), 1, 2);
    cobXN = new QComboBox(tabGeneral);
    cobXN->setObjectName(QStringLiteral("cobXN"));
    GeneralLayout->addWidget(new QLabel(U("毕业年份"), tabGeneral), 2, 0);
    GeneralLayout->addWidget(cobXN, 2, 1);
    dbgBY = new TDBGridEhVorendEx(tabGeneral);
    dbgBY->setObjectName(QStringLiteral("dbgBY"));
    dbgBY->SetDataSource(&dsSelection);
    teqa::buildColumns(dbgBY, Columns);
    dbgBY->Loaded();
    GeneralLayout->addWidget(dbgBY, 10, 0, 1, 3);
    // Rows 3 to 9 stay empty here, and the stretch on row 10 still lets the grid take the spare
    // height whatever a derived dialog puts in them.
    GeneralLayout->setRowStretch(10, 1);
    pgcConfig->addTab(tabGeneral, U("常规"));
    tabOther = new QWidget;
    tabOther->setObjectName(QStringLiteral("tabOther"));
    // Constructed with tabOther as parent, the layout installs itself there and belongs to it; a
    // derived dialog reaches it through tabOther->layout().
    new QVBoxLayout(tabOther);
    pgcConfig->addTab(tabOther, U("其他设置"));

    // The rule given to actAll and actNotAll below does not look at the dataset, so the handlers
    // check for themselves that a list is open before ticking.
    Guarded(actAll, [this] {
        if (cdsSelection.Active())
            TickAll(cdsSelection, true);
    });
    Guarded(actNotAll, [this] {
        if (cdsSelection.Active())
            TickAll(cdsSelection, false);
    });
    Guarded(actSelectXX, [this] { actSelectXXExecute(); });
    Guarded(actOk, [this] { actOkExecute(); });
    connect(actCancel, &QAction::triggered, this, &QDialog::reject);
    // Every list opens with all its rows ticked.
    cdsSelection.AfterOpen = [](TClientDataSet& d) { TickAll(d, true); };
    dsSelection.OnStateChange = [this](TDataSource&) { UpdateActions(); };
    // The rule counts rows, not ticks: actOkExecute can be reached with a filled list in which
    // nothing is ticked.
    EnableWhen(actOk, [this] { return cdsSelection.Active() && !cdsSelection.IsEmpty(); });
    // With exactly one school there is nothing to pick, as FormShow has already chosen it.
    EnableWhen(actSelectXX, [this] { return cdsXX.Active() && cdsXX.RecordCount() != 1; });
    EnableWhen({actAll, actNotAll, actCancel}, {});
    FollowRules();
}

// The callback captures this. Members are destroyed after this body has run, so a state change
// during their destruction would otherwise call UpdateActions on a half-destroyed form.
TPrintGraduatesBaseForm::~TPrintGraduatesBaseForm() { dsSelection.OnStateChange = nullptr; }

// The handler is captured by value, because the lambdas passed in by the constructor are gone by
// the time an action fires.
void TPrintGraduatesBaseForm::Guarded(QAction* action, const std::function<void()>& handler)
{
    connect(action, &QAction::triggered, this, [this, handler] {
        UiSeams::Guard([&] { handler(); });
        UpdateActions();
    });
}

// FormShow is started from here and not from the constructor because it is virtual: during base
// construction a derived override would not be reached.
void TPrintGraduatesBaseForm::showEvent(QShowEvent* event)
{
    TDialogForm::showEvent(event);
    if (m_shown)
        return;
    // Set before FormShow runs, so that hiding and showing the dialog again, or a failed first
    // load, does not start it a second time.
    m_shown = true;
    UiSeams::Guard([this] { FormShow(); });
    UpdateActions();
}

QString TPrintGraduatesBaseForm::SchoolYearRange() const
{
    if (cobXN->currentIndex() < 0)
        return QString();
    // The year is read from the item's data, not its text: 2009 gives "2008/2009".
    const int year = cobXN->currentData().toInt();
    return QStringLiteral("%1/%2").arg(year - 1).arg(year);
}

void TPrintGraduatesBaseForm::OpenPrintSelect(int Operation, const QString& School, const QString& ClassCode,
                                              const QString& Year, const QString& AStage, const QString& Key,
                                              TClientDataSet& Data, const QString& Term)
{
    // PrintKind indexes ReportNames without a range check, so the caller has to pass a valid kind.
    // The vocational flag and NavId come from the form, the other values from the arguments.
    Data.SetData(teqa::openProc(protocol::pub_open_print_select::Proc, Operation,
                                protocol::Values<protocol::pub_open_print_select::Proc>{
                                    {"school", School}, {"class", ClassCode}, {"year", Year}, {"term", Term}, {"stage", AStage},
                                    {"vocational", Vocational}, {"report", QString::fromLatin1(ReportNames[PrintKind])},
                                    {"node", NavId}, {"key", Key}}));
    // The address tells which list was loaded; the flag is true for the school list alone.
    LabelPrintPicks(Data, &Data == &cdsXX);
    // Sized by what the rows show: the fields' widths pushed 班主任 and 毕业学年 off the dialog.
    if (&Data == &cdsSelection)
        dbgBY->FitColumnsToContents();
}

void TPrintGraduatesBaseForm::FormShow()
{
    // The school type only shows a text: a county without the code table keeps the dialog usable.
    if (MBDataModule) {
        // The table is loaded before the schools so that their lookup finds its texts. Only
        // AppError is swallowed; another exception leaves FormShow for the guard in showEvent, and
        // the schools and years are then not loaded.
        try {
            MBDataModule->LoadCodeTable(cdsMbXXLX, QStringLiteral("XXLX"));
        } catch (const AppError&) {
        }
    }
    OpenPrintSelect(1, SchoolCode, QString(), QString(), Stage, QString(), cdsXX);
    // With no school or several, ChosenSchool stays empty until the user picks one. SchoolChanged
    // is not called for the single school, so a derived dialog that needs its data at once has to
    // load it in its own FormShow.
    if (cdsXX.RecordCount() == 1) {
        cdsXX.First();
        ChosenSchool = FieldText(cdsXX, "XXDM");
        cedtXX->setText(FieldText(cdsXX, "XXMC"));
    }
    // Blocks the combo's signals to the end of the method, so neither filling it nor clearing the
    // choice reaches a handler as if the user had picked a year.
    const QSignalBlocker quiet(cobXN);
    FillYearCombo(cobXN, NewestGraduationYear(), 2004);
    cobXN->setCurrentIndex(-1);
    pgcConfig->setCurrentWidget(tabGeneral);
}

// Cancelling the pick leaves the chosen school, the shown name and the loaded lists as they were.
void TPrintGraduatesBaseForm::actSelectXXExecute()
{
    QString name, code;
    if (SelectOne(&cdsXX, U("学校选择"), U("请选中要打印的学校"), true, name, code, QStringLiteral("XXMC"),
                  QStringLiteral("XXDM")) != QDialog::Accepted)
        return;
    ChosenSchool = code;
    if (name == cedtXX->text())
        return;
    cedtXX->setText(name);
    // Comes last, so that an override already finds the new school in ChosenSchool and cedtXX.
    SchoolChanged();
}
