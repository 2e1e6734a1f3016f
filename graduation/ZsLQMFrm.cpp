/*
 * Admits graduates of a source school to the admitting school and takes admissions back. The left
 * lists follow the index node and may come from another county's server; the right lists follow
 * the school in ZSData and come from this one. A list is fetched only when its tab is shown and it
 * is not yet active, so code that changes data closes the lists first and then calls pgcLQChange
 * or pgcZSChange. Admitting and cancelling go row by row through the ticked students, with a
 * server call or two for each, and end in a reload.
 */
#include "graduation/ZsLQMFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/NaviNode.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "graduation/ImportZsFrm.h"
#include "graduation/ZsLists.h"
#include "graduation/ZsSearchFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Graduation.h"
#include "shell/ControlFrm.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

namespace zs = protocol::open_xs_byxx_zs_lq;
using ZsLists::NewGrid;

// Puts the grid, and a centred row of buttons if there are any, on a new tab. The plain caption is
// also kept as the tool tip, because the tab's text changes with the counts and is later restored
// from there.
QWidget* AddTab(QTabWidget* APages, const char* AName, const QString& ACaption, QWidget* AGrid, const QList<QPushButton*>& AButtons = {})
{
    auto* tab = new QWidget;
    tab->setObjectName(QLatin1String(AName));
    tab->setToolTip(ACaption);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(AGrid, 1);
    if (!AButtons.isEmpty()) {
        auto* foot = new QHBoxLayout;
        foot->addStretch(1);
        for (QPushButton* b : AButtons)
            foot->addWidget(b);
        foot->addStretch(1);
        column->addLayout(foot);
    }
    APages->addTab(tab, ACaption);
    return tab;
}

} // namespace

TZsLQManForm::TZsLQManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    TakesHandOver(ZSData);
    setWindowTitle(QStringLiteral("新生录取"));
    ZsLists::PrepareRows(cdsWLQ, "cdsWLQ");
    ZsLists::PrepareRows(cdsYLQ, "cdsYLQ");
    ZsLists::PrepareRows(cdsBXQ, "cdsBXQ");
    ZsLists::PrepareRows(cdsSHNO, "cdsSHNO");
    ZsLists::PrepareRows(cdsYSH, "cdsYSH");
    ZsLists::PrepareRows(cdsQuery, "cdsQuery");
    cdsQuota.SetName(QStringLiteral("cdsQuota"));
    cdsImport.SetName(QStringLiteral("cdsImport"));
    pnlButton->hide();

    // Both grids must be enabled, which is not so while a run is working through one of them. The
    // pointers are null until the grids are created below, so the condition must not be evaluated
    // earlier.
    const auto both = [this] { return dbgWLQ->isEnabled() && dbgBXQ->isEnabled(); };
    actReturn = AddPageAction(QStringLiteral("返回"), QStringLiteral("返回前一窗体"), &TZsLQManForm::actReturnExecute, both);
    actInsert->setText(QStringLiteral("录取->"));
    actInsert->setToolTip(QStringLiteral("录取新生"));
    // Admission works on the ticks of 未被录取毕业生 and its result appears under the pending tab, so the
    // first tab has to be in front on both sides.
    EnableWhen(actInsert, [this, both] {
        return pgcLQ->currentIndex() == 0 && pgcZS->currentIndex() == 0 && teqa::hasRows(cdsWLQ) && both();
    });
    actDelete->setText(QStringLiteral("<-不录取"));
    actDelete->setToolTip(QStringLiteral("取消录取"));
    EnableWhen(actDelete, [this, both] { return teqa::hasRows(cdsBXQ) && CurNode.Level > 0 && both() && pgcZS->currentIndex() == 0; });
    // These three actions take the source county from the current node, hence the level test, and
    // they need the pending list to be loaded.
    const auto lists = [this, both] { return cdsBXQ.Active() && CurNode.Level > 0 && both(); };
    actImport = AddPageAction(QStringLiteral("新生导入"), QStringLiteral("从Excel中导入当前县新生名单"), &TZsLQManForm::actImportExecute, lists);
    actSearch = AddPageAction(QStringLiteral("查找毕业生"), QStringLiteral("在所有毕业生中查找新生"), &TZsLQManForm::actSearchExecute, lists);
    actWJSLQ = AddPageAction(QStringLiteral("往届生录取"), QString(), &TZsLQManForm::actWJSLQExecute, lists);
    const auto graduates = [this, both] { return teqa::hasRows(cdsWLQ) && both(); };
    const auto pending = [this, both] { return teqa::hasRows(cdsBXQ) && both(); };
    const auto refused = [this] { return teqa::hasRows(cdsSHNO); };
    actSelectAllBY = AddPageAction(QStringLiteral("全选"), QString(), [this] { TickAll(cdsWLQ, true); }, graduates);
    actNoSelectAllBY = AddPageAction(QStringLiteral("全不选"), QString(), [this] { TickAll(cdsWLQ, false); }, graduates);
    actSelectAllXS = AddPageAction(QStringLiteral("全选"), QString(), [this] { TickAll(cdsBXQ, true); }, pending);
    actNoSelectAllXS = AddPageAction(QStringLiteral("全不选"), QString(), [this] { TickAll(cdsBXQ, false); }, pending);
    actSelectSHNO = AddPageAction(QStringLiteral("全选"), QString(), [this] { TickAll(cdsSHNO, true); }, refused);
    actNoSelectSHNO = AddPageAction(QStringLiteral("全不选"), QString(), [this] { TickAll(cdsSHNO, false); }, refused);
    actDelSHNO = AddPageAction(QStringLiteral("删除选中"), QString(), &TZsLQManForm::actDelSHNOExecute, refused);

    auto* body = new QWidget(pnlMain);
    body->setObjectName(QStringLiteral("pnlColumns"));
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    pnlMain->layout()->addWidget(body);

    // Left: the source school's graduates.
    auto* left = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    lblHint = new QLabel(QStringLiteral("提示:请先在左边选择毕业生所在学校"), pnlMain);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    auto* oldCaption = new QLabel(QStringLiteral("生源学校:"), pnlMain);
    oldCaption->setObjectName(QStringLiteral("lblOldCaption"));
    lblOldXX = new QLabel(pnlMain);
    lblOldXX->setObjectName(QStringLiteral("lblOldXX"));
    head->addWidget(lblHint);
    head->addWidget(oldCaption);
    head->addWidget(lblOldXX, 1);
    left->addLayout(head);
    pgcLQ = new QTabWidget(pnlMain);
    pgcLQ->setObjectName(QStringLiteral("pgcLQ"));
    dbgWLQ = NewGrid("dbgWLQ", &dsWLQ,
                     {{"XM", "姓名"}, {"XBLook", "性别"}, {"HKSXLOOK", "户籍省县"}, {"XZSM", "户籍镇街"}, {"JTDZ", "家庭地址"},
                      {"BYBJMC", "毕业班级"}, {"SFZ", "学籍主号"}},
                     true);
    dbgYLQ = NewGrid("dbgYLQ", &dsYLQ,
                     {{"XM", "姓名"}, {"XBLook", "性别"}, {"LQXXMC", "录取学校"}, {"LQSXLook", "录取省县"}, {"HKSXLOOK", "户籍省县"},
                      {"XZSM", "户籍镇街"}, {"JTDZ", "家庭地址"}, {"SFZ", "学籍主号"}, {"SFRK", "是否入库"}, {"BYBJMC", "毕业班级"},
                      {"LQR", "录取人"}, {"LQRQ", "录取日期"}},
                     false);
    tabWLQ = AddTab(pgcLQ, "tabWLQ", QStringLiteral("未被录取毕业生"), dbgWLQ,
                    {ActionButton(actSelectAllBY, pnlMain), ActionButton(actNoSelectAllBY, pnlMain)});
    tabYLQ = AddTab(pgcLQ, "tabYLQ", QStringLiteral("已被录取毕业生"), dbgYLQ);
    left->addWidget(pgcLQ, 1);
    columns->addLayout(left, 1);

    // Middle: the buttons.
    auto* middle = new QWidget(pnlMain);
    middle->setObjectName(QStringLiteral("pnlFunction"));
    auto* buttons = new QVBoxLayout(middle);
    auto* info = new QLabel(QStringLiteral("提示: 可以从Excel中导入新生, 已入库学生不得再进行录取。"), middle);
    info->setWordWrap(true);
    info->setMaximumWidth(120);
    buttons->addWidget(info);
    buttons->addStretch(1);
    for (QAction* a : {actReturn, actInsert, actDelete, actImport, actSearch, actWJSLQ})
        buttons->addWidget(ActionButton(a, middle));
    buttons->addStretch(1);
    columns->addWidget(middle);

    // Right: the admitting school's admissions.
    auto* right = new QVBoxLayout;
    auto* newHead = new QHBoxLayout;
    newHead->addWidget(new QLabel(QStringLiteral("招生学校:"), pnlMain));
    lblNewXX = new QLabel(pnlMain);
    lblNewXX->setObjectName(QStringLiteral("lblNewXX"));
    newHead->addWidget(lblNewXX, 1);
    newHead->addWidget(new QLabel(QStringLiteral("最大人数："), pnlMain));
    lblMaxStu = new QLabel(pnlMain);
    lblMaxStu->setObjectName(QStringLiteral("lblMaxStu"));
    newHead->addWidget(lblMaxStu);
    right->addLayout(newHead);
    pgcZS = new QTabWidget(pnlMain);
    pgcZS->setObjectName(QStringLiteral("pgcZS"));
    const std::vector<teqa::ColumnDesc> admitted = {{"XM", "姓名"},       {"XBLook", "性别"},   {"ZSSPLook", "审核情况"},
                                                    {"BYXXMC", "毕业学校"}, {"LQBJMC", "新生班级"}, {"HKSXLOOK", "户籍省县"},
                                                    {"XZSM", "户籍镇街"},   {"JTDZ", "家庭地址"},   {"BYBJMC", "毕业班级"},
                                                    {"SFZ", "学籍主号"},    {"LQR", "录取人"},      {"LQRQ", "录取日期"}};
    std::vector<teqa::ColumnDesc> refusedColumns = admitted;
    // Position 3 is just after 审核情况, so the reason for a refusal stands beside the review state.
    refusedColumns.insert(refusedColumns.begin() + 3, {"SPBZ", "未通过原因"});
    dbgBXQ = NewGrid("dbgBXQ", &dsBXQ, admitted, true);
    dbgSHNO = NewGrid("dbgSHNO", &dsSHNO, refusedColumns, true);
    dbgYSH = NewGrid("dbgYSH", &dsYSH, admitted, false, 1);
    tabLocal = AddTab(pgcZS, "tabLocal", QStringLiteral("待审核本地新生"), dbgBXQ,
                      {ActionButton(actSelectAllXS, pnlMain), ActionButton(actNoSelectAllXS, pnlMain)});
    tabSHNO = AddTab(pgcZS, "tabSHNO", QStringLiteral("审核未通过"), dbgSHNO,
                     {ActionButton(actSelectSHNO, pnlMain), ActionButton(actNoSelectSHNO, pnlMain), ActionButton(actDelSHNO, pnlMain)});
    tabYSH = AddTab(pgcZS, "tabYSH", QStringLiteral("已审核"), dbgYSH);
    right->addWidget(pgcZS, 1);
    columns->addLayout(right, 1);

    // Connected only after the tabs are added, because QTabWidget already emits currentChanged for
    // the first tab it receives, and the handler would then try to load a list during
    // construction.
    connect(pgcLQ, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { pgcLQChange(); }); });
    connect(pgcZS, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { pgcZSChange(); }); });
    lblOldXX->hide();
    oldCaption->hide();
}

TZsLQManForm::~TZsLQManForm()
{
    // The datasets and data sources are members and go right after this body, while the grids are
    // child widgets that can outlive them, so the links are cut first.
    for (TDBGridEhVorendEx* grid : {dbgWLQ, dbgYLQ, dbgBXQ, dbgSHNO, dbgYSH})
        grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

void TZsLQManForm::AfterOpen()
{
    // Set before the base call so that the base class already finds it when it opens the page.
    UsesIndex = true;
    TManBaseNormalForm::AfterOpen();
}

// The index offers the county's schools at level 2 and their graduating classes below them: a
// class shows its school's graduates.
bool TZsLQManForm::SourceSchoolChosen() const { return CurNode.Level == 2 || CurNode.Level == 3; }

// Empty while only a county is chosen, so calls made then name no source school.
QString TZsLQManForm::SourceSchoolCode() const { return SourceSchoolChosen() ? CurNode.Level2Code : QString(); }

bool TZsLQManForm::SourceIsLocal() const { return CurNode.Level1Code == SysInfo.SXM; }

QString TZsLQManForm::SourceAddress() const { return ZsLists::CheckedCountyAddress(CurNode.Level1Code); }

// Without an address the call goes to this page's own server; the left lists and the steps on
// another county's side pass that county's address.
QByteArray TZsLQManForm::Open(int AOp, const QString& AAddress, const TClientDataSet* ARow, const QString& AInitial, int ACount) const
{
    return ZsLists::OpenZsLq(AOp, CallOf(ARow, AInitial, ACount), AAddress);
}

// Combines the admitting school from ZSData, the source from the index node and, if ARow is given,
// the student in that dataset's current row. The dataset must therefore stand on the right row
// when this is called. Without ARow the student fields keep their defaults, which suits list,
// quota and state calls.
ZsLists::TZsLqCall TZsLQManForm::CallOf(const TClientDataSet* ARow, const QString& AInitial, int ACount) const
{
    ZsLists::TZsLqCall call;
    call.School = ZSData.SchoolCode;
    call.SchoolName = ZSData.SchoolName;
    call.Grade = ZSData.GradeCode;
    call.SourceCounty = CurNode.Level1Code;
    call.SourceSchool = SourceSchoolCode();
    call.Local = ZSData.IsLocal;
    call.Initial = AInitial;
    call.Count = ACount;
    if (ARow) {
        call.Xh = FieldText(*ARow, "XH");
        call.Xm = FieldText(*ARow, "XM");
        call.State = FieldText(*ARow, "ZSSPM");
        call.Id = ARow->FieldByName(QStringLiteral("ID"))->AsInteger();
    }
    return call;
}

// An empty value or "-1" means no limit. A grade code starting above "2" has separate figures for
// 普高 and 职高: "31" with "200" and "-1" gives "200(普高),职高无限制". For "21" only the first figure
// counts, so "200" gives "200" and "-1" gives "无限制".
QString TZsLQManForm::QuotaText(const QString& AGradeCode, const QString& AMaxStu, const QString& AMaxZG)
{
    const auto none = [](const QString& v) { return v.isEmpty() || v == QLatin1String("-1"); };
    if (AGradeCode.left(1) > QLatin1String("2"))
        return (none(AMaxStu) ? QStringLiteral("普高无限制") : AMaxStu + QStringLiteral("(普高)")) + QStringLiteral(",")
               + (none(AMaxZG) ? QStringLiteral("职高无限制") : AMaxZG + QStringLiteral("(职高)"));
    return none(AMaxStu) ? QStringLiteral("无限制") : AMaxStu;
}

void TZsLQManForm::ShowQuota()
{
    cdsQuota.SetData(Open(zs::Quota));
    lblMaxStu->setText(QuotaText(ZSData.GradeCode, FieldText(cdsQuota, "MaxStu"), FieldText(cdsQuota, "MaxZG")));
}

// Only the right side can be filled at this point, since it needs no more than the admitting
// school; the graduates wait for a school to be chosen in the index.
void TZsLQManForm::HandedOver()
{
    ShowQuota();
    pgcZSChange();
}

void TZsLQManForm::CloseForHandOver()
{
    {
        // Changing the tab would emit currentChanged and run the load handlers for the previous
        // school and node, so the signals are held back until both tabs are at the first page.
        const QSignalBlocker left(pgcLQ), right(pgcZS);
        pgcLQ->setCurrentIndex(0);
        pgcZS->setCurrentIndex(0);
    }
    lblHint->show();
    lblOldXX->hide();
    findChild<QLabel*>(QStringLiteral("lblOldCaption"))->hide();
    CloseLists();
    SetDataSource(&dsWLQ);
    // The same tab serves local and outside admissions. Its tool tip is set first because the
    // tab's text is copied from it.
    tabLocal->setToolTip(ZSData.IsLocal ? QStringLiteral("待审核本地新生") : QStringLiteral("待审核外地新生"));
    pgcZS->setTabText(0, tabLocal->toolTip());
}

// The first entry depends on where the graduates come from, the second on that and on the grade,
// the third and fourth on the grade alone. Local graduates for grade "21" give {130, 229, 355,
// 439, 0}; outside ones for another grade give {131, 240, 356, 440, 0}.
std::array<int, 5> TZsLQManForm::IndexLevelsFor() const
{
    const bool first = ZSData.GradeCode == QLatin1String("21");
    return {ZSData.IsLocal ? 130 : 131, first ? (ZSData.IsLocal ? 229 : 230) : (ZSData.IsLocal ? 239 : 240), first ? 355 : 356,
            first ? 439 : 440, 0};
}

void TZsLQManForm::IndexRebuilt() { lblNewXX->setText(ZSData.SchoolName); }

QString TZsLQManForm::CaptionFor() const
{
    return QStringLiteral("%1学年%2%3新生录取(%4)")
        .arg(CurrentSchoolYear(), ZSData.GradeName, ZSData.IsLocal ? QStringLiteral("本地") : QStringLiteral("外地"), ZSData.SchoolName);
}

// Only the left lists are dropped on a change of node, since the right ones depend on the
// admitting school. They have to be closed before pgcLQChange, which skips a list that is still
// active.
void TZsLQManForm::NodeChanged(const TNaviNode*, int AParam)
{
    if (AParam == -1)
        return;
    const bool school = SourceSchoolChosen();
    lblHint->setVisible(!school);
    findChild<QLabel*>(QStringLiteral("lblOldCaption"))->setVisible(school);
    lblOldXX->setVisible(school);
    lblOldXX->setText(school ? GetLevel2Name() : QString());
    ZsLists::CloseRows(cdsYLQ);
    ZsLists::CloseRows(cdsWLQ);
    // The destructor does the closing steps on each way out, also when the load throws. The node
    // then counts as loaded, and the counts and actions match the lists as they stand.
    const struct Done {
        TZsLQManForm* f;
        ~Done()
        {
            f->SetLoadedNode(&f->CurNode);
            f->ShowDataSetState(&f->cdsWLQ);
            f->ShowCounts();
            f->UpdateActions();
        }
    } done{this};
    if (school)
        pgcLQChange();
}

// Loads the shown left list if it is not active yet. At a county node nothing is fetched and only
// the counts and actions are refreshed.
void TZsLQManForm::pgcLQChange()
{
    if (SourceSchoolChosen()) {
        const QString address = SourceAddress();
        if (pgcLQ->currentIndex() == 0 && !cdsWLQ.Active())
            ZsLists::LoadRows(cdsWLQ, Open(zs::Free, address));
        else if (pgcLQ->currentIndex() == 1 && !cdsYLQ.Active())
            ZsLists::LoadRows(cdsYLQ, Open(zs::Admitted, address));
    }
    ShowCounts();
    // Lets queued paint and input events run before the actions are updated, so other handlers of
    // this page may be called at this point.
    QCoreApplication::processEvents();
    UpdateActions();
}

void TZsLQManForm::pgcZSChange()
{
    struct Tab {
        TClientDataSet& List;
        int Op;
    };
    // The entries stand in the order in which the tabs were added to pgcZS, as the tab index picks
    // the entry. A new or moved tab needs the same change here and in the range test below, which
    // also covers the -1 of an empty tab widget.
    const Tab tabs[] = {{cdsBXQ, zs::Pending}, {cdsSHNO, zs::Refused}, {cdsYSH, zs::Reviewed}};
    const int shown = pgcZS->currentIndex();
    if (shown >= 0 && shown < 3 && !tabs[shown].List.Active())
        ZsLists::LoadRows(tabs[shown].List, Open(tabs[shown].Op));
    ShowCounts();
    UpdateActions();
}

void TZsLQManForm::ShowCounts()
{
    ZsLists::ShowCount(tabWLQ, cdsWLQ);
    ZsLists::ShowCount(tabYLQ, cdsYLQ);
    ZsLists::ShowCount(tabLocal, cdsBXQ);
    ZsLists::ShowCount(tabSHNO, cdsSHNO);
    ZsLists::ShowCount(tabYSH, cdsYSH);
}

void TZsLQManForm::CloseLists()
{
    for (TClientDataSet* ds : {&cdsWLQ, &cdsYLQ, &cdsBXQ, &cdsSHNO, &cdsYSH})
        ZsLists::CloseRows(*ds);
    ShowCounts();
}

// Closing everything first makes both change handlers fetch anew, though only for the tab in
// front; the other lists load when their tabs are opened. The student is looked up in the pending
// list, which is active here only if its tab is shown.
void TZsLQManForm::ReloadAll(const QString& AAtXh)
{
    CloseLists();
    pgcZSChange();
    if (!AAtXh.isEmpty() && cdsBXQ.Active())
        cdsBXQ.Locate(QStringLiteral("XH"), AAtXh);
    pgcLQChange();
}

QString TZsLQManForm::InitialState() const
{
    // The admitting half is this server's; the graduate's county's half is that county's, and
    // within the county there is nothing for it to review.
    TClientDataSet state;
    state.SetData(Open(zs::InitialState));
    // Characters three and four are this server's half. If it answers "1200" and the other county
    // "2130", the result is "21" + "00" = "2100"; within the own county it is "3300". The dataset
    // is reused below, so this half must be taken out before the second query.
    const QString admitting = FieldText(state, "ZSSPM").mid(2, 2);
    if (SourceIsLocal())
        return QStringLiteral("33") + admitting;
    state.SetData(Open(zs::InitialState, SourceAddress()));
    return FieldText(state, "ZSSPM").left(2) + admitting;
}

// Admits the student in the current row of cdsWLQ. One from the own county takes a single call to
// this server; one from elsewhere goes through AdmitFromOtherCounty, and the record dataset handed
// to it is not needed afterwards.
void TZsLQManForm::AdmitRow(const QString& AInitial)
{
    if (SourceIsLocal()) {
        Open(zs::AdmitLocal, {}, &cdsWLQ, AInitial);
        return;
    }
    TClientDataSet record;
    ZsLists::AdmitFromOtherCounty(CallOf(&cdsWLQ, AInitial), SourceAddress(), record, ZSData.IsLocal);
}

void TZsLQManForm::actInsertExecute()
{
    // The question says how many go: nothing chosen is said before it is asked.
    RequireSelection(cdsWLQ, QStringLiteral("请先在左边选择需要录取的学生!"));
    // Counted before the run, because the reload replaces the ticked rows and the closing message
    // still needs the number.
    const int n = CountSelected(cdsWLQ);
    if (pgcLQ->currentIndex() == 0
        && UiSeams::MessageDlg(QStringLiteral("确实要将所选中的%1名学生录取到%2吗? ").arg(n).arg(ZSData.SchoolName), CcUi::mtConfirmation,
                               QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    // The quota is checked for the whole selection before the first student is sent: with 30
    // ticked, the call asks for 30 places at once. If it throws, nobody has been admitted yet.
    Open(zs::QuotaCheck, {}, nullptr, {}, n);
    // The state depends on the two counties and the grade, not on the single student, so one value
    // is fetched and used for the whole run.
    const QString initial = InitialState();
    bool complete = false;
    {
        dbgWLQ->setEnabled(false);
        ZsLists::TRun run(cdsWLQ.RecordCount(), true, [this] {
            // The student number has to be read before ReloadAll, which closes cdsWLQ. He is then
            // looked for among the pending admissions on the right.
            const QString at = cdsWLQ.Active() ? FieldText(cdsWLQ, "XH") : QString();
            dbgWLQ->setEnabled(true);
            ReloadAll(at);
        });
        bool stopped = false;
        ZsLists::ForTicked(cdsWLQ, [&](int row) {
            // A false answer from Step ends the loop before this row is sent. Students admitted up
            // to then stay admitted, and the success message is left out.
            if (!run.Step(row, QStringLiteral("正在将学生%1从%2录取到%3...")
                                   .arg(FieldText(cdsWLQ, "XM"), FieldText(cdsWLQ, "BYXXMC"), ZSData.SchoolName))) {
                stopped = true;
                return false;
            }
            AdmitRow(initial);
            return true;
        });
        if (!stopped)
            cdsWLQ.Last();
        complete = !stopped;
    }
    // Reached only when no exception came out of the run, and true only when it was not stopped,
    // so n is the number of students actually gone through.
    if (complete)
        UiSeams::MessageDlg(QStringLiteral("已成功录取 %1 位新生！").arg(n), CcUi::mtInformation, QMessageBox::Yes);
}

void TZsLQManForm::CancelRow()
{
    // The county is read from the admission row, not from the index: the pending list does not
    // follow the node and can hold students of a county other than the one chosen.
    const QString county = FieldText(cdsBXQ, "SXM");
    // The source county is told first. If that call throws, the admission on this server has not
    // been touched and the row remains for another try.
    if (county != SysInfo.SXM)
        Open(zs::SourceCancel, ZsLists::CheckedCountyAddress(county), &cdsBXQ);
    Open(zs::Cancel, {}, &cdsBXQ);
}

void TZsLQManForm::actDeleteExecute()
{
    RequireSelection(cdsBXQ, QStringLiteral("请先在右边选择不录取的学生!"));
    const int n = CountSelected(cdsBXQ);
    if (UiSeams::MessageDlg(QStringLiteral("确实要不录取您所选中的%1名学生吗?\r\n如果学生录取已审核通过，则不能取消录取。").arg(n), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::Cancel)
        != QMessageBox::Yes)
        return;
    bool complete = false;
    {
        dbgBXQ->setEnabled(false);
        ZsLists::TRun run(cdsBXQ.RecordCount(), true, [this] {
            dbgBXQ->setEnabled(true);
            // No student is passed on, since the cancelled rows are no longer in the pending list
            // to be found.
            ReloadAll({});
        });
        bool stopped = false;
        ZsLists::ForTicked(cdsBXQ, [&](int row) {
            if (!run.Step(row, QStringLiteral("正在取消学生%1的录取...").arg(FieldText(cdsBXQ, "XM")))) {
                stopped = true;
                return false;
            }
            CancelRow();
            return true;
        });
        // Stays false after a stop, so the message with the full number n appears only when the
        // loop ran to its end.
        complete = !stopped;
    }
    if (complete)
        UiSeams::MessageDlg(QStringLiteral("已成功取消 %1 位新生的录取！").arg(n), CcUi::mtInformation, QMessageBox::Yes);
}

void TZsLQManForm::actDelSHNOExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除所选中的审核未通过学生吗? "), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Its destructor fetches the refused list again even when a deletion throws halfway, so rows
    // already deleted disappear from the grid. The guard keeps an error of that reload from
    // leaving the destructor.
    const struct Reload {
        TZsLQManForm* f;
        ~Reload()
        {
            ZsLists::CloseRows(f->cdsSHNO);
            UiSeams::Guard([this] { f->pgcZSChange(); });
        }
    } reload{this};
    ZsLists::ForTicked(cdsSHNO, [this](int) {
        Open(zs::DeleteRefused, {}, &cdsSHNO);
        return true;
    });
}

// Puts the graduate found by the search dialog into one of the left lists in place of its rows.
// SFLQ decides which: 是 goes to the admitted list, anything else to the free list, from where he
// can be ticked and admitted like the others.
void TZsLQManForm::ShowSearch(const QString& ACaption, bool ACurrentYear)
{
    if (ShowZsSearchForm(ImeName, CurNode.Level1Code, CurNode.Level1Name, ZSData.GradeCode, ACaption, ACurrentYear, cdsQuery)
        != QDialog::Accepted)
        return;
    const bool admitted = FieldText(cdsQuery, "SFLQ") == QStringLiteral("是");
    TClientDataSet& target = admitted ? cdsYLQ : cdsWLQ;
    ZsLists::LoadRows(target, cdsQuery.Data());
    {
        // The list is already filled, so the tab is switched without pgcLQChange, which would look
        // up the county's address first and then find nothing to load.
        const QSignalBlocker block(pgcLQ);
        pgcLQ->setCurrentIndex(admitted ? 1 : 0);
    }
    ShowCounts();
}

void TZsLQManForm::actSearchExecute() { ShowSearch(QStringLiteral("查找毕业生"), true); }

void TZsLQManForm::actWJSLQExecute() { ShowSearch(QStringLiteral("往届生录取"), false); }

void TZsLQManForm::actImportExecute()
{
    QString address = ZsLists::CountyAddress(CurNode.Level1Code);
    // False means that nobody was admitted, and the lists on screen can stay as they are.
    if (!ShowImportZsForm(ImeName, ZSData.GradeName + QStringLiteral("新生"), QString(), QStringLiteral("xsimport3.xls"), &cdsImport,
                          ZSData.SchoolCode, ZSData.SchoolName, ZSData.GradeCode, CurNode.Level1Code, CurNode.Level1Name, address,
                          ZSData.IsLocal))
        return;
    // The left lists as the node shows them, then the shown right one.
    NodeChanged(&CurNode, 0);
    // Closed first because pgcZSChange leaves active lists alone; the import may have added
    // admissions that are not shown yet.
    for (TClientDataSet* ds : {&cdsBXQ, &cdsSHNO, &cdsYSH})
        ZsLists::CloseRows(*ds);
    pgcZSChange();
}

void TZsLQManForm::actReturnExecute()
{
    // Gives the left tabs their plain captions back, without a count, before the node is cleared
    // and the first page is shown.
    pgcLQ->setTabText(0, tabWLQ->toolTip());
    pgcLQ->setTabText(1, tabYLQ->toolTip());
    SetCurNode(nullptr);
    TargetPage = 0;
    SwitchPage();
}
