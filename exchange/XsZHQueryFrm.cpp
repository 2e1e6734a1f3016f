/*
 * Connects the index tree, the tab widget and the data module of the student record page. The
 * constructor builds the actions and tabs, and AfterOpen creates the data module and binds it;
 * until then NodeChanged and pgcInfoChange return at once. NodeChanged stores the node, closes the
 * tab datasets and, for a student, calls pgcInfoChange, which loads the shown tab only when its
 * dataset is inactive. An open dataset therefore means that the tab has already been read for the
 * current student. The print actions take their student and class from CurNode and hand them to
 * the configuration dialogs.
 */
#include "exchange/XsZHQueryFrm.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/forms/FormMessages.h"
#include "core/forms/UiSeams.h"
#include "exchange/PrintCjdConfigFrm.h"
#include "exchange/PrintTjConfigFrm.h"
#include "exchange/ExchangeUi.h"
#include "exchange/PrintXxkConfigFrm.h"
#include "exchange/RecordTabs.h"
#include "exchange/XsZHQueryDm.h"
#include "shell/ControlFrm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The five trailing values of each open_xs_zh request this page sends. They are read by position,
// so the empty entries must stay.
const QStringList kViewFlags{QStringLiteral("是"), QString(), QStringLiteral("否"), QString(), QString()};

} // namespace

TXsZHQueryForm::TXsZHQueryForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet)
{
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    // The prints of the student shown; the compulsory-education card not for a senior student.
    const auto shown = [this] { return CurrentData() && CurrentData()->Active() && CurNode.Level == 3; };
    // Stores the new action in the member passed by reference and appends its button, so the order
    // of the calls below is the order of the buttons. The shown rule is false until AfterOpen,
    // because CurrentData has no data module to read before that.
    auto tool = [&](QAction*& action, const char* name, const char* caption, void (TXsZHQueryForm::*handler)(),
                    TEnabledRule rule) {
        action = AddPageAction(U(caption), QString(), handler, std::move(rule));
        action->setObjectName(QLatin1String(name));
        tools->addWidget(ActionButton(action, this));
    };
    tool(actXJK, "actXJK", "学籍卡打印", &TXsZHQueryForm::actXJKExecute, shown);
    // A grade code such as "31" disables this card, while "21" leaves it to the shown rule alone.
    tool(actYJK, "actYJK", "义教卡打印", &TXsZHQueryForm::actYJKExecute,
         [this, shown] { return shown() && !CurNode.GradeCode.startsWith(QLatin1Char('3')); });
    tool(actJBXX, "actJBXX", "基本信息打印", &TXsZHQueryForm::actJBXXExecute, shown);
    tool(actCJD, "actCJD", "成绩单打印", &TXsZHQueryForm::actCJDExecute, shown);
    tool(actXXK, "actXXK", "信息卡打印", &TXsZHQueryForm::actXXKExecute, shown);
    tools->addStretch(1);
    layout->addLayout(tools);

    pgcInfo = new QTabWidget(this);
    pgcInfo->setObjectName(QStringLiteral("pgcInfo"));
    layout->addWidget(pgcInfo, 1);
    RecordTabs.Build(pgcInfo);
    // Connected after Build, so tab changes during the building do not reach the handler.
    connect(pgcInfo, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { pgcInfoChange(); }); });
}

TXsZHQueryForm::~TXsZHQueryForm()
{
    // The handlers capture this form, and the sources live in m_dm, which is destroyed only after
    // this body. Clearing them keeps a late state change from calling UpdateActions on a form
    // being torn down. The list is empty if AfterOpen never ran.
    for (TDataSource* s : m_sources)
        s->OnStateChange = nullptr;
    // RecordTabs is declared before m_dm and so outlives it; it has to let go while the datasets
    // still exist.
    RecordTabs.Unbind();
}

QString TXsZHQueryForm::PageCaption() const
{
    return NodeCaption.isEmpty() ? U("学生综合查询") : NodeCaption;
}

void TXsZHQueryForm::AfterOpen()
{
    m_dm = std::make_unique<TXsZHQueryDataModule>();
    TDataSource* photo = nullptr;
    TDataSource* history = nullptr;
    m_dm->GetSources(m_sources, photo, history);
    RecordTabs.Bind(*m_dm);
    for (TDataSource* s : m_sources)
        s->OnStateChange = [this](TDataSource&) { UpdateActions(); };
    ShowSeniorTabs(false);
    pgcInfo->setCurrentIndex(0);
    // Called directly because setCurrentIndex(0) emits no signal when the first tab is already
    // current.
    pgcInfoChange();
    TNormalForm::AfterOpen();
    UsesIndex = true;
    ReadOnlyData = true;
    SetPanelCaption(PageCaption());
    SendToMainWindow(WM_FORM_READY);
}

TClientDataSet* TXsZHQueryForm::CurrentData() const
{
    // The result is null before AfterOpen or while no tab is current, so callers outside
    // pgcInfoChange check it.
    const int i = pgcInfo->currentIndex();
    return m_dm && i >= 0 ? &m_dm->TabData(i) : nullptr;
}

void TXsZHQueryForm::ShowSeniorTabs(bool AShow)
{
    // Hiding the shown tab would switch and load another one on its own.
    const QSignalBlocker quiet(pgcInfo);
    // Covers indexes 13 to 18.
    for (int i = SeniorTabFirst; i < TXsZHQueryDataModule::TabCount; ++i)
        pgcInfo->setTabVisible(i, AShow);
    // With signals blocked, moving to tab 0 does not load it; a caller that needs its data must
    // run pgcInfoChange afterwards.
    if (!pgcInfo->isTabVisible(pgcInfo->currentIndex()))
        pgcInfo->setCurrentIndex(0);
}

void TXsZHQueryForm::NodeChanged(const TNaviNode* ANode, int AParam)
{
    if (AParam == -1 || !ANode || !m_dm)
        return;
    SetCurNode(ANode);
    // Has to come before pgcInfoChange, which skips an active dataset and would otherwise leave
    // the previous student's rows on the tab.
    m_dm->CloseAll();
    // The senior tabs only where the class chosen is a senior one: before a class is chosen there
    // is nobody whose senior records they could show.
    ShowSeniorTabs(ANode->Level >= 2 && IsGeneralHighClass(ANode->GradeCode, ANode->ClassKindCode));
    // Level 3 is a student, whose Level3Code goes to the server as XH. At other levels nothing is
    // requested and the tabs stay closed.
    if (ANode->Level == 3) {
        pgcInfoChange();
        SetPanelCaption(PageCaption() + QStringLiteral("(") + ANode->Level3Name + QStringLiteral(")"));
    } else {
        SetPanelCaption(PageCaption());
    }
    TClientDataSet* ds = CurrentData();
    if (ds && ds->Active())
        ds->First();
    ShowDataSetState(ds);
    UpdateActions();
}

void TXsZHQueryForm::LoadCurrentTab()
{
    const int i = pgcInfo->currentIndex();
    const QString xh = CurNode.Level3Code;
    // The first tab also brings the learning history (operation 1) and the photo (operation 2).
    // CloseAll closes the photo, so it is read again for the next student.
    if (i == 0) {
        m_dm->cdsXsGRJL.SetData(OpenXsZh(1, xh, kViewFlags));
        if (!m_dm->cdsZP.Active())
            m_dm->cdsZP.SetData(OpenXsZh(2, xh, kViewFlags));
    }
    // Tab operations start at 11: tab 0 asks for 11 and tab 18 for 29.
    m_dm->TabData(i).SetData(OpenXsZh(i + 11, xh, kViewFlags));
    // The totals are computed from the rows, so this follows SetData.
    if (i == TRecordTabs::TabXF)
        RecordTabs.ShowCredits(m_dm->TabData(i));
}

void TXsZHQueryForm::pgcInfoChange()
{
    if (!m_dm)
        return;
    TClientDataSet* ds = CurrentData();
    // Set before loading, so that scrolling caused by the load is reported too.
    ds->AfterScroll = [this](TClientDataSet& d) { ShowDataSetState(&d); };
    if (CurNode.Level == 3 && !ds->Active())
        LoadCurrentTab();
    ShowDataSetState(ds);
    UpdateActions();
}

// ---- Print actions

namespace {

// Vocational flag and stage of the record card and report card: a vocational senior class prints
// the vocational documents of the senior stage.
std::pair<QString, QString> StageDocumentFlags(const TNaviNode& node)
{
    // A vocational senior class gives 是 and "3", any other class 否 and "%".
    if (IsVocationalHighClass(node.GradeCode, node.ClassKindCode))
        return {QStringLiteral("是"), QStringLiteral("3")};
    return {QStringLiteral("否"), QStringLiteral("%")};
}

} // namespace

void TXsZHQueryForm::actXJKExecute()
{
    // The pair holds the vocational flag first, but the dialog takes the stage first; swapping
    // them would still compile, as both are strings.
    const auto [vocational, stage] = StageDocumentFlags(CurNode);
    ShowPrintTjConfig(2, U("学籍卡"), CurNode.Level1Code, stage, vocational, 20, ImeName, QStringLiteral("01"),
                      CurNode.Level3Code, CurNode.Level2Code, CurNode.Level2Name);
}

void TXsZHQueryForm::actYJKExecute()
{
    // The three ShowPrintXxkConfig calls pass the same arguments apart from the leading number (7,
    // 1 or 0) and the title.
    ShowPrintXxkConfig(7, U("义务教育卡"), CurNode.Level1Code, QStringLiteral("%"), QStringLiteral("%"), 20, ImeName,
                       QStringLiteral("01"), CurNode.Level3Code, CurNode.Level2Code, CurNode.Level2Name);
}

void TXsZHQueryForm::actJBXXExecute()
{
    ShowPrintXxkConfig(1, U("学生基本信息"), CurNode.Level1Code, QStringLiteral("%"), QStringLiteral("%"), 20,
                       ImeName, QStringLiteral("01"), CurNode.Level3Code, CurNode.Level2Code, CurNode.Level2Name);
}

void TXsZHQueryForm::actCJDExecute()
{
    const auto [vocational, stage] = StageDocumentFlags(CurNode);
    ShowPrintCjdConfig(4, U("成绩单"), CurNode.Level1Code, stage, vocational, 20, ImeName, QStringLiteral("01"),
                       CurNode.Level3Code, CurNode.Level2Code, CurNode.Level2Name);
}

void TXsZHQueryForm::actXXKExecute()
{
    ShowPrintXxkConfig(0, U("学生信息卡"), CurNode.Level1Code, QStringLiteral("%"), QStringLiteral("%"), 20, ImeName,
                       QStringLiteral("01"), CurNode.Level3Code, CurNode.Level2Code, CurNode.Level2Name);
}
