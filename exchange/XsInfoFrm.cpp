/*
 * Shows one student's records in a tabbed, read-only window and fetches each tab's data when it is
 * first viewed. The constructor builds the tabs and picks the first one, ShowXsInfo reads the
 * header, and pgcInfoChange then loads the current tab and runs again on every later tab change.
 * Tab 0 shows the caller's change record, while the later tabs map to the data module's datasets
 * shifted by one. The header values feed the stage filter and the print dialogs, so they have to
 * be read before the first tab is loaded.
 */
#include "exchange/XsInfoFrm.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "exchange/ExchangeUi.h"
#include "exchange/PrintCjdConfigFrm.h"
#include "exchange/PrintTjConfigFrm.h"
#include "exchange/PrintXxkConfigFrm.h"
#include "exchange/XsZHQueryDm.h"
#include "platform/dataset/DataSource.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The tab each page code shows first (code 1 and 2: the change record).
const int kPageCodeTabs[20] = {1, 0, 0, 3, 7, 10, 11, 8, 9, 13, 12, 5, 4, 16, 17, 18, 2, 6, 15, 14};

} // namespace

int TXsInfoForm::PageCodeTab(int PageCode)
{
    // Code 4 opens tab 7, while a code outside the table, such as -1 or 20, opens the basic tab.
    return PageCode >= 0 && PageCode < 20 ? kPageCodeTabs[PageCode] : TabMain;
}

TXsInfoForm::TXsInfoForm(int APageCode, TDataSource* AChangeSource, const QString& AChangeCode,
                         const QString& AServerAddress, const QString& AAppId, const QString& AStage,
                         const QString& AScope, const QString& AStudentNo, const QString& AChangeKey, QWidget* parent)
    : TDialogForm(parent), PageCode(APageCode), ChangeSource(AChangeSource), ChangeCode(AChangeCode),
      ServerAddress(AServerAddress), AppId(AAppId), Stage(AStage), Scope(AScope), StudentNo(AStudentNo),
      ChangeKey(AChangeKey), m_dm(std::make_unique<TXsZHQueryDataModule>())
{
    setWindowTitle(U("学生详细信息"));
    resize(820, 560);
    auto* tools = new QHBoxLayout;
    auto tool = [&](QAction*& action, const char* name, const char* caption, int kind) {
        action = new QAction(U(caption), this);
        action->setObjectName(QLatin1String(name));
        // kind is captured by value because the helper's parameters are gone by the time the
        // action fires.
        connect(action, &QAction::triggered, this, [this, kind] { UiSeams::Guard([&] { PrintDialog(kind); }); });
        tools->addWidget(ActionButton(action, Body()));
    };
    tool(actXJK, "actXJK", "学籍卡打印", 2);
    tool(actYJK, "actYJK", "义教卡打印", 7);
    tool(actJBXX, "actJBXX", "基本信息打印", 1);
    tool(actCJD, "actCJD", "成绩单打印", 4);
    tool(actXXK, "actXXK", "信息卡打印", 0);
    tools->addStretch(1);
    ckbXD = new QCheckBox(U("只显示当前学段数据"), Body());
    ckbXD->setObjectName(QStringLiteral("ckbXD"));
    tools->addWidget(ckbXD);
    BodyLayout()->addLayout(tools);

    pgcInfo = new QTabWidget(Body());
    pgcInfo->setObjectName(QStringLiteral("pgcInfo"));
    tabSP = new QWidget;
    tabSP->setObjectName(QStringLiteral("tabSP"));
    auto* sp = new QGridLayout(tabSP);
    struct SPField {
        const char* Field;
        const char* Caption;
        bool Wide; // a text that takes the whole row
    };
    const SPField spFields[] = {{"YDLook", "变更类型", false}, {"SPLXLook", "审批状态", false}, {"XXMC", "申请学校", false},
                                {"BJMC", "所在班级", false},   {"XM", "姓名", false},           {"SFZ", "学籍主号", false},
                                {"XN", "学年", false},         {"XQ", "学期", false},           {"SQR", "申请人", false},
                                {"SQRQ", "申请日期", false},   {"XJFH", "原学籍辅号", false},   {"YDSM", "变更原因", true},
                                {"BZ", "备注", true},          {"SPBZ", "不同意原因", true}};
    // Counts half rows: cell / 2 is the grid row and cell % 2 the left or right half. Cell 3 gives
    // row 1, with its label in column 2 and its edit in column 3.
    int cell = 0;
    for (const SPField& f : spFields) {
        // A wide text must start in the left half. The eleven narrow fields use cells 0 to 10, so
        // YDSM skips cell 11 and starts at 12, which is row 6.
        if (f.Wide && cell % 2)
            ++cell;
        auto* edit = new TCcDBEdit(tabSP);
        edit->setObjectName(QStringLiteral("cdbeSP") + QLatin1String(f.Field));
        edit->SetDataField(QLatin1String(f.Field));
        // The grid's label column carries the caption.
        edit->EditLabel()->SetCaption(QString());
        auto* label = new QLabel(U(f.Caption), tabSP);
        label->setObjectName(QStringLiteral("lblSP") + QLatin1String(f.Field));
        label->setBuddy(edit);
        sp->addWidget(label, cell / 2, (cell % 2) * 2);
        sp->addWidget(edit, cell / 2, (cell % 2) * 2 + 1, 1, f.Wide ? 3 : 1);
        cell += f.Wide ? 2 : 1;
        SPEdits << edit;
    }
    sp->setColumnStretch(1, 1);
    sp->setColumnStretch(3, 1);
    // cell ends at 18, so the stretch goes to row 10, below the last field in row 8, and takes the
    // spare height.
    sp->setRowStretch(cell / 2 + 1, 1);
    // Must come before RecordTabs.Build: the change record has to be tab 0, since kPageCodeTabs
    // and the Tab - 1 in TabData count on it.
    pgcInfo->addTab(tabSP, U("学籍变更审批"));
    RecordTabs.Build(pgcInfo);
    pgcInfo->setTabText(9, U("困难生资助"));
    BodyLayout()->addWidget(pgcInfo, 1);
    // The window only shows data, so there is nothing to confirm.
    actOk->setVisible(false);
    bbtnOk->setVisible(false);

    RecordTabs.Bind(*m_dm);
    for (TCcDBEdit* edit : SPEdits) {
        edit->SetDataSource(ChangeSource);
        SetControlsReadOnly({edit}, true);
    }
    // The tabs of the page code.
    pgcInfo->setTabVisible(TabSP, PageCode == 1 || PageCode == 2);
    // With page code 2 only the change record and the basic tab remain visible.
    if (PageCode == 2) {
        for (int i = TabMain + 1; i < pgcInfo->count(); ++i)
            pgcInfo->setTabVisible(i, false);
    }
    pgcInfo->setCurrentIndex(PageCodeTab(PageCode));
    // Connected only after the starting tab is set, so the constructor loads nothing; ShowXsInfo
    // makes the first call itself once the header has been read.
    connect(pgcInfo, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { pgcInfoChange(); }); });
    connect(ckbXD, &QCheckBox::toggled, this, [this] { UiSeams::Guard([this] { ckbXDClick(); }); });
    const auto printable = [this] {
        TClientDataSet* ds = TabData(pgcInfo->currentIndex());
        // Another county's student may be read but not printed here.
        const bool ownServer = ServerAddress.isEmpty() || ServerAddress == SysInfo.ServerIP;
        // Needs the current tab's data to be loaded, which is why pgcInfoChange ends with
        // UpdateActions. An empty server address counts as the own server.
        return ds && ds->Active() && PageCode != 2 && ownServer;
    };
    EnableWhen({actXJK, actJBXX, actCJD, actXXK}, printable);
    // NJM is still empty here; the rule reads it each time it is evaluated, so the value from
    // ReadHeader takes effect later.
    EnableWhen(actYJK, [this, printable] { return printable() && !NJM.startsWith(QLatin1Char('3')); });
    FollowRules();
}

TXsInfoForm::~TXsInfoForm()
{
    // m_dm is a member and is destroyed before the base class deletes the child widgets, so the
    // edits must let go of its datasets first. ChangeSource belongs to the caller and may outlive
    // the form.
    RecordTabs.Unbind();
    for (TCcDBEdit* edit : SPEdits)
        edit->SetDataSource(nullptr);
}

QByteArray TXsInfoForm::Open(int Op, bool LoginServer)
{
    // The list is positional, so its order must match what OpenXsZh expects. LoginServer only
    // selects the overload without address and application id; the arguments are otherwise the
    // same.
    const QStringList tail{BoolToYesNo(PageCode != 2), BoolToYesNo(ChangeCode == QLatin1String("23")),
                           BoolToYesNo(Scope == QLatin1String("98")), Stage, ChangeKey};
    return LoginServer ? OpenXsZh(Op, StudentNo, tail) : OpenXsZh(Op, StudentNo, tail, ServerAddress, AppId);
}

TClientDataSet* TXsInfoForm::TabData(int Tab) const
{
    // Only tab 0 can give null, when the caller passed no source. Tab 1 maps to the module's
    // dataset 0.
    if (Tab == TabSP)
        return ChangeSource ? ChangeSource->DataSet() : nullptr;
    return &m_dm->TabData(Tab - 1);
}

void TXsInfoForm::ReadHeader()
{
    // If no row comes back, the header strings keep their earlier values, which are empty on a new
    // form.
    cdsHeader.SetData(Open(4, false));
    if (cdsHeader.IsEmpty())
        return;
    auto text = [this](const char* f) {
        // A column the server did not send reads as empty text instead of raising an error.
        TField* field = cdsHeader.FindField(QLatin1String(f));
        return field ? field->AsString() : QString();
    };
    NJM = text("NJM");
    BJLXM = text("BJLXM");
    BJBH = text("BJBH");
    BJMC = text("BJMC");
    XXDM = text("XXDM");
}

void TXsInfoForm::pgcInfoChange()
{
    const int tab = pgcInfo->currentIndex();
    // The basic tab of a pending change comes from the login server, which holds the change.
    const bool loginBasic = tab == TabMain && PageCode == 2;
    TClientDataSet* ds = TabData(tab);
    if (tab > TabSP) {
        // An open dataset is not fetched again, so returning to a tab costs no request. The
        // request number follows the tab: tab 3 asks for 13.
        if (!ds->Active()) {
            ds->SetData(Open(tab + 10, loginBasic));
            // TRecordTabs counts without the change tab, hence the minus one.
            if (tab - 1 == TRecordTabs::TabXF)
                RecordTabs.ShowCredits(*ds);
        }
    } else if (ds && !ds->Active()) {
        ds->SetData(Open(3, true));
    }
    if (tab == TabMain) {
        // The field and row tests come first because the edit needs both. It runs on every visit
        // to the tab and writes the same value again.
        if (Scope == QLatin1String("98") && ds->FindField(QStringLiteral("XSZT")) && !ds->IsEmpty()) {
            // Shown as graduated; the change is never saved.
            ds->Edit();
            ds->FieldByName(QStringLiteral("XSZT"))->SetAsString(QStringLiteral("98"));
            ds->Post();
        }
        if (!m_dm->cdsXsGRJL.Active())
            m_dm->cdsXsGRJL.SetData(Open(1, false));
    }
    if (!m_dm->cdsZP.Active())
        m_dm->cdsZP.SetData(Open(2, loginBasic));
    // The check box acts only on the current tab, so its state has to be applied to each tab as it
    // is shown.
    ckbXDClick();
    UpdateActions();
}

void TXsInfoForm::ckbXDClick()
{
    const int tab = pgcInfo->currentIndex();
    // The change record and the basic tab are never filtered by stage.
    if (tab <= TabMain)
        return;
    TClientDataSet* ds = TabData(tab);
    if (!ds || !ds->Active() || !ds->FindField(QStringLiteral("NJM")))
        return;
    if (ckbXD->isChecked()) {
        // The first character of the grade code stands for the stage: an NJM of 31 keeps every row
        // whose code starts with 3.
        ds->SetFilter(QStringLiteral("SUBSTRING(NJM,1,1)='%1'").arg(NJM.left(1)));
        ds->SetFiltered(true);
    } else {
        ds->SetFiltered(false);
    }
}

void TXsInfoForm::PrintDialog(int Kind)
{
    // Only the dialogs for kinds 2 and 4 take this; the shared dialog below is given "%" in its
    // place.
    const QString vocational = IsVocationalHighClass(NJM, BJLXM) ? U("是") : U("否");
    switch (Kind) {
    case 2:
        ShowPrintTjConfig(2, U("学籍卡"), XXDM, Stage, vocational, 20, FormImeName, Scope, StudentNo, BJBH, BJMC);
        break;
    case 4:
        ShowPrintCjdConfig(4, U("成绩单"), XXDM, Stage, vocational, 20, FormImeName, Scope, StudentNo, BJBH, BJMC);
        break;
    default: {
        // Kinds 7 and 1 have their own titles, and any other kind, such as 0, is the information
        // card.
        const QString title = Kind == 7 ? U("义务教育卡") : Kind == 1 ? U("学生基本信息") : U("学生信息卡");
        ShowPrintXxkConfig(Kind, title, XXDM, Stage, QStringLiteral("%"), 20, FormImeName, Scope, StudentNo, BJBH,
                           BJMC);
    }
    }
}

void ShowXsInfo(int PageCode, TDataSource* DataSource, const QString& ChangeCode, const QString& ServerAddress,
                const QString& AppId, const QString& Stage, const QString& Scope, const QString& Name,
                const QString& StudentNo, const QString& ChangeKey)
{
    TXsInfoForm form(PageCode, DataSource, ChangeCode, ServerAddress, AppId, Stage, Scope, StudentNo, ChangeKey);
    if (!Name.isEmpty())
        form.setWindowTitle(U("学生详细信息(") + Name + QStringLiteral(")"));
    // Page code 2 skips the header and leaves its fields empty. Nothing there needs them: printing
    // is disabled and the tabs that can be filtered are hidden.
    if (PageCode != 2)
        form.ReadHeader();
    form.pgcInfoChange();
    UiSeams::ExecModal(form);
}
