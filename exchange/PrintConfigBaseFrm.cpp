/*
 * Builds a three-page student picker and runs the server queries behind it. The constructor only
 * creates and wires widgets, actions and enabling rules; the first show loads schools and stages
 * and lets InitPages choose the opening page, which may query at once. A query takes the search
 * text held in Condition through RunQuery and QueryStudents into SelectionDataSet, which
 * pgcConfigChange points at the active page's dataset, so the page has to be settled before
 * anything is queried or ticked. PageSchools keeps each page's school code while a read-only edit
 * shows its name, and both are set together.
 */
#include "exchange/PrintConfigBaseFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "protocol/Exchange.h"
#include "protocol/Values.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/InputMethodUtils.h"
#include "exchange/ExchangeUi.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Search texts go into a quoted condition: a quote is doubled so it stays part of the text.
QString Quoted(const QString& text)
{
    // The argument is const and replace() works in place, hence the copy. For example, a'b becomes
    // a''b.
    QString t = text;
    return t.replace(QLatin1Char('\''), QStringLiteral("''"));
}

QAction* MakeAction(QObject* owner, const char* name, const char* caption)
{
    auto* a = new QAction(U(caption), owner);
    a->setObjectName(QLatin1String(name));
    return a;
}

QLineEdit* ReadOnlyEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    // SetEditWritable uses the same style text, so an edit that is locked later looks like one
    // created locked.
    e->setStyleSheet(QStringLiteral("background: palette(button);"));
    return e;
}

TDBGridEhVorendEx* Grid(const char* name, QWidget* parent, TDataSource* source,
                        const std::vector<teqa::ColumnDesc>& columns)
{
    auto* g = new TDBGridEhVorendEx(parent);
    g->setObjectName(QLatin1String(name));
    g->SetDataSource(source);
    teqa::buildColumns(g, columns);
    g->Loaded();
    return g;
}

void SetEditWritable(QLineEdit* e, bool writable)
{
    e->setReadOnly(!writable);
    // An empty style sheet removes the grey and gives the edit its normal theme background back.
    e->setStyleSheet(writable ? QString() : QStringLiteral("background: palette(button);"));
}

} // namespace

// Makes no server call itself; that waits for FormShow on the first show. A Stage of "%" means all
// three school stages, as FormShow reads it.
TPrintConfigBaseForm::TPrintConfigBaseForm(QWidget* Owner, int Kind, const QString& Title, const QString& ASchoolCode,
                                           const QString& AStage, const QString& AVocational, int ANavId,
                                           const QString&, const QString& AStudentState, const QString& AStudentXH,
                                           const QString& AClassCode, const QString& AClassName)
    : TDialogForm(Owner), PrintKind(Kind), SchoolCode(ASchoolCode), Stage(AStage), Vocational(AVocational),
      StudentState(AStudentState), StudentXH(AStudentXH), ClassCode(AClassCode), ClassName(AClassName),
      NavId(ANavId), dsZX(&cdsZX), dsLX(&cdsLX), dsBY(&cdsBY)
{
    // The lookup turns a school's type code into its text through cdsMbXXLX. LabelPrintPicks later
    // finds the field by the name XXLXLook, so the two names have to agree.
    teqa::addLookup(cdsXX, "XXLXLook", "XXLXM", &cdsMbXXLX, "XXLXM", "XXLXSM", 20)->SetDisplayLabel(U("学校类型"));
    // The input method named by the caller has no meaning on this platform.
    setWindowTitle(Title + U("打印选择"));
    resize(640, 480);
    pgcConfig = new QTabWidget(Body());
    pgcConfig->setObjectName(QStringLiteral("pgcConfig"));
    BodyLayout()->addWidget(pgcConfig, 1);

    // One action serves the buttons on all three pages; its handler asks ActivePage which page's
    // school to change.
    actSelectXX = MakeAction(this, "actSelectXX", "选择");
    actSelectBJ = MakeAction(this, "actSelectBJ", "选择");

    // 在校学生
    tabZX = new QWidget;
    tabZX->setObjectName(QStringLiteral("tabZX"));
    auto* zx = new QGridLayout(tabZX);
    cedtXX = ReadOnlyEdit("cedtXX", tabZX);
    cedtBJ = ReadOnlyEdit("cedtBJ", tabZX);
    zx->addWidget(new QLabel(U("所在学校"), tabZX), 0, 0);
    zx->addWidget(cedtXX, 0, 1);
    zx->addWidget(ActionButton(actSelectXX, tabZX), 0, 2);
    zx->addWidget(new QLabel(U("当前班级"), tabZX), 0, 3);
    zx->addWidget(cedtBJ, 0, 4);
    zx->addWidget(ActionButton(actSelectBJ, tabZX), 0, 5);
    dbgZX = Grid("dbgZX", tabZX, &dsZX,
                 {{"SELECT", "选择"}, {"BNBH", "班内编号"}, {"XM", "姓名"}, {"XJFH", "学籍辅号"}, {"SFZ", "身份证"}});
    zx->addWidget(dbgZX, 1, 0, 1, 6);
    pgcConfig->addTab(tabZX, U("在校学生"));

    // 离校学生 and 毕业学生: one search key each
    auto keyRow = [this](QWidget* page, QGridLayout* layout, const char* rabName, const char* caption,
                         const char* edtName, QRadioButton*& rab, QLineEdit*& edt, int row, int col) {
        // rab and edt are references to the form's member pointers, so the widgets made here are
        // stored straight into the form.
        rab = new QRadioButton(U(caption), page);
        rab->setObjectName(QLatin1String(rabName));
        edt = new QLineEdit(page);
        edt->setObjectName(QLatin1String(edtName));
        layout->addWidget(rab, row, col);
        layout->addWidget(edt, row, col + 1);
        // Capturing rab by value copies the pointer it refers to, so the handler stays valid after
        // keyRow has returned.
        connect(rab, &QRadioButton::clicked, this, [this, rab] { UiSeams::Guard([&] { ChooseKey(rab); }); });
    };
    tabLX = new QWidget;
    tabLX->setObjectName(QStringLiteral("tabLX"));
    auto* lx = new QGridLayout(tabLX);
    keyRow(tabLX, lx, "rabXM", "姓    名", "edtXM", rabXM, edtXM, 0, 0);
    keyRow(tabLX, lx, "rabSFZ", "身 份 证", "edtSFZ", rabSFZ, edtSFZ, 0, 2);
    keyRow(tabLX, lx, "rabXJFH", "学籍辅号", "edtXJFH", rabXJFH, edtXJFH, 1, 0);
    keyRow(tabLX, lx, "rabXNBH", "义教卡号", "edtXNBH", rabXNBH, edtXNBH, 1, 2);
    MarkEditInput(edtXM, eiChinese);
    for (QLineEdit* e : {edtSFZ, edtXJFH, edtXNBH})
        MarkEditInput(e, eiCode);
    cedtXX2 = ReadOnlyEdit("cedtXX2", tabLX);
    lx->addWidget(new QLabel(U("离校前就读学校"), tabLX), 2, 0);
    lx->addWidget(cedtXX2, 2, 1, 1, 2);
    lx->addWidget(ActionButton(actSelectXX, tabLX), 2, 3);
    dbgLX = Grid("dbgLX", tabLX, &dsLX,
                 {{"SELECT", "选择"}, {"XM", "姓名"}, {"XJFH", "学籍辅号"}, {"SFZ", "身份证"}, {"XNBH", "义教卡号"},
                  {"XSZTSM", "当前状态"}});
    lx->addWidget(dbgLX, 3, 0, 1, 4);
    pgcConfig->addTab(tabLX, U("离校学生"));

    tabBY = new QWidget;
    tabBY->setObjectName(QStringLiteral("tabBY"));
    auto* by = new QGridLayout(tabBY);
    keyRow(tabBY, by, "rabXM2", "姓    名", "edtXM2", rabXM2, edtXM2, 0, 0);
    keyRow(tabBY, by, "rabSFZ2", "身 份 证", "edtSFZ2", rabSFZ2, edtSFZ2, 0, 2);
    keyRow(tabBY, by, "rabXJFH2", "学籍辅号", "edtXJFH2", rabXJFH2, edtXJFH2, 1, 0);
    keyRow(tabBY, by, "rabXNBH2", "义教卡号", "edtXNBH2", rabXNBH2, edtXNBH2, 1, 2);
    MarkEditInput(edtXM2, eiChinese);
    for (QLineEdit* e : {edtSFZ2, edtXJFH2, edtXNBH2})
        MarkEditInput(e, eiCode);
    cobND = new QComboBox(tabBY);
    cobND->setObjectName(QStringLiteral("cobND"));
    cedtXX3 = ReadOnlyEdit("cedtXX3", tabBY);
    by->addWidget(new QLabel(U("毕业学段"), tabBY), 2, 0);
    by->addWidget(cobND, 2, 1);
    by->addWidget(new QLabel(U("毕业学校"), tabBY), 2, 2);
    by->addWidget(cedtXX3, 2, 3);
    by->addWidget(ActionButton(actSelectXX, tabBY), 2, 4);
    dbgBY = Grid("dbgBY", tabBY, &dsBY,
                 {{"SELECT", "选择"}, {"XM", "姓名"}, {"XJFH", "学籍辅号"}, {"SFZ", "身份证"}, {"XNBH", "义教卡号"},
                  {"BYRQ", "毕业日期"}});
    by->addWidget(dbgBY, 3, 0, 1, 5);
    pgcConfig->addTab(tabBY, U("毕业学生"));
    // Radio buttons under one parent exclude each other, so each page keeps its own checked key.
    // setChecked does not emit clicked, so ChooseKey has to be called by hand to lock the other
    // edits.
    for (QRadioButton* r : {rabXM, rabXM2})
        r->setChecked(true);
    ChooseKey(rabXM);
    ChooseKey(rabXM2);

    // The options and buttons
    pnlOptions = new QWidget(Body());
    auto* options = new QHBoxLayout(pnlOptions);
    options->setContentsMargins(0, 0, 0, 0);
    ckbTD = new QCheckBox(U("套打『填充数据』"), pnlOptions);
    ckbTD->setObjectName(QStringLiteral("ckbTD"));
    ckb16K = new QCheckBox(U("16K(缺省为A4)"), pnlOptions);
    ckb16K->setObjectName(QStringLiteral("ckb16K"));
    ckbKB = new QCheckBox(U("打印空表"), pnlOptions);
    ckbKB->setObjectName(QStringLiteral("ckbKB"));
    for (QCheckBox* c : {ckbTD, ckb16K, ckbKB})
        options->addWidget(c);
    options->addStretch(1);
    BodyLayout()->addWidget(pnlOptions);

    actAll = MakeAction(this, "actAll", "全选");
    actNotAll = MakeAction(this, "actNotAll", "全不选");
    actQuery = MakeAction(this, "actQuery", "查询学生");
    actCancel = MakeAction(this, "actCancel", "取消");
    actOk->setText(U("预览并打印"));
    bbtnOk->setText(actOk->text());
    auto* buttons = new QHBoxLayout;
    btnAll = ActionButton(actAll, Body());
    btnNotAll = ActionButton(actNotAll, Body());
    Button1 = ActionButton(actQuery, Body());
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(btnAll);
    buttons->addWidget(btnNotAll);
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    BodyLayout()->addLayout(buttons);

    // The enabling rules read edits and datasets that the handlers change, so the action states
    // are refreshed after each run. A call through a member pointer still dispatches virtually, so
    // a subclass's own actOkExecute is the one that runs.
    auto guarded = [this](QAction* a, void (TPrintConfigBaseForm::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] {
            UiSeams::Guard([&] { (this->*handler)(); });
            UpdateActions();
        });
    };
    guarded(actOk, &TPrintConfigBaseForm::actOkExecute);
    guarded(actAll, &TPrintConfigBaseForm::actAllExecute);
    guarded(actNotAll, &TPrintConfigBaseForm::actNotAllExecute);
    guarded(actQuery, &TPrintConfigBaseForm::actQueryExecute);
    guarded(actSelectXX, &TPrintConfigBaseForm::actSelectXXExecute);
    guarded(actSelectBJ, &TPrintConfigBaseForm::actSelectBJExecute);
    connect(actCancel, &QAction::triggered, this, &QDialog::reject);
    // Connected only after the tabs were added, because adding the first tab already emits
    // currentChanged. That is why SelectionDataSet gets its starting value by hand below.
    connect(pgcConfig, &QTabWidget::currentChanged, this, [this] { pgcConfigChange(); });
    // Every page selection opens with all its students marked.
    for (TClientDataSet* ds : {&cdsZX, &cdsLX, &cdsBY})
        ds->AfterOpen = [](TClientDataSet& d) { TickAll(d, true); };
    // Opening, closing or editing a page's dataset can change what may be printed, so each source
    // refreshes the actions. The hooks capture this and are cleared in the destructor.
    for (TDataSource* s : {&dsZX, &dsLX, &dsBY})
        s->OnStateChange = [this](TDataSource&) { UpdateActions(); };
    SelectionDataSet = &cdsZX;
    EnableWhen(actOk, [this] { return SelectionDataSet && SelectionDataSet->Active() && !SelectionDataSet->IsEmpty(); });
    // The moved and graduated students are looked up by a chosen school (and stage).
    EnableWhen(actQuery, [this] {
        const int page = ActivePage();
        if (page == PageLX)
            return !cedtXX2->text().isEmpty();
        if (page == PageBY)
            return !cedtXX3->text().isEmpty() && cobND->count() > 0 && !cobND->currentText().isEmpty();
        // The in-school page is queried by choosing a class, so it needs no query button.
        return false;
    });
    // With exactly one school, FormShow has already entered it on all three pages and there is
    // nothing to choose.
    EnableWhen(actSelectXX, [this] { return cdsXX.Active() && cdsXX.RecordCount() != 1; });
    EnableWhen(actSelectBJ, [this] { return !cedtXX->text().isEmpty(); });
    EnableWhen({actAll, actNotAll, actCancel}, {});
    FollowRules();
}

TPrintConfigBaseForm::~TPrintConfigBaseForm()
{
    // The sources and datasets are members and are destroyed after this body. Without the reset, a
    // state change during their teardown could call UpdateActions on a form that is already partly
    // gone.
    for (TDataSource* s : {&dsZX, &dsLX, &dsBY})
        s->OnStateChange = nullptr;
}

// Qt sends a show event each time the dialog is shown again. m_shown limits FormShow to the first
// one, since a second run would add the stages to cobND twice and reset the page.
void TPrintConfigBaseForm::showEvent(QShowEvent* event)
{
    TDialogForm::showEvent(event);
    if (m_shown)
        return;
    // Set before FormShow runs, so that neither a failure in it nor a show event arriving
    // meanwhile starts it again.
    m_shown = true;
    UiSeams::Guard([this] { FormShow(); });
    UpdateActions();
}

// ---- Server

void TPrintConfigBaseForm::OpenPrintSelect(int Operation, const QString& ASchoolCode, const QString& AClassCode,
                                           TClientDataSet& Data)
{
    // The operation number selects the list: 1 for the schools, 2 for one school's classes, 11 to
    // 13 for the students of the three pages. PrintKind must be a valid index into ReportNames, as
    // it is used here directly.
    Data.SetData(teqa::openProc(protocol::pub_open_print_select::Proc, Operation,
                                protocol::Values<protocol::pub_open_print_select::Proc>{
                                    {"school", ASchoolCode}, {"class", AClassCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                    {"stage", Stage}, {"vocational", Vocational},
                                    {"report", QString::fromLatin1(ReportNames[PrintKind])}, {"node", NavId},
                                    {"key", Condition}}));
    // Only cdsXX carries the type lookup, so the dataset's identity decides whether it is labelled
    // as a school list.
    LabelPrintPicks(Data, &Data == &cdsXX);
}

void LabelPrintPicks(TClientDataSet& Data, bool Schools)
{
    static const char* const titles[][2] = {{"XXDM", "学校代码"}, {"XXMC", "学校名称"}, {"BJBH", "班级编号"},
                                            {"BJMC", "班级名称"}, {"BZRM", "班主任名"}, {"XN", "毕业学年"}};
    // Columns missing from the answer are skipped, which lets one list of titles serve schools,
    // classes and students.
    for (const auto& t : titles)
        if (TField* f = Data.FindField(QLatin1String(t[0])))
            f->SetDisplayLabel(U(t[1]));
    if (Schools) {
        if (TField* type = Data.FindField(QStringLiteral("XXLXM")))
            type->SetVisible(false);
        // Moves the type text to the last column; with five fields it gets index 4. Schools may
        // therefore be true only for a dataset that had XXLXLook added, as the constructor does
        // for cdsXX.
        Data.FieldByName(QStringLiteral("XXLXLook"))->SetIndex(Data.FieldCount() - 1);
    }
}

void TPrintConfigBaseForm::QueryStudents()
{
    const int page = ActivePage();
    // In school asks operation 11, left school 12 and graduated 13. RunQuery judges the outcome,
    // so an override has to leave its result in SelectionDataSet too.
    const int op = page == PageZX ? 11 : page == PageLX ? 12 : 13;
    TClientDataSet& ds = *SelectionDataSet;
    OpenPrintSelect(op, PageSchools[page], ClassCode, ds);
}

// ---- Pages and selection

int TPrintConfigBaseForm::ActivePage() const
{
    // Any widget other than the two named tabs counts as the in-school page, so the result is a
    // valid index into PageSchools in every case.
    QWidget* w = pgcConfig->currentWidget();
    return w == tabLX ? PageLX : w == tabBY ? PageBY : PageZX;
}

QString TPrintConfigBaseForm::GraduatedPage() const { return BoolToYesNo(ActivePage() == PageBY); }

QLineEdit* TPrintConfigBaseForm::PageSchoolEdit(int page) const
{
    return page == PageLX ? cedtXX2 : page == PageBY ? cedtXX3 : cedtXX;
}

QString TPrintConfigBaseForm::PageSchoolCode() const { return PageSchools[ActivePage()]; }

QString TPrintConfigBaseForm::PageSchoolName() const { return PageSchoolEdit(ActivePage())->text(); }

// Walks to the first ticked row and returns its NJM, or an empty text when nothing is loaded or
// ticked.
QString TPrintConfigBaseForm::FirstSelectedGrade()
{
    TClientDataSet* ds = SelectionDataSet;
    if (!ds || !ds->Active())
        return QString();
    // The walk moves the cursor that the grid shows, so the user's row is remembered and restored
    // afterwards.
    const TBookmark mark = ds->GetBookmark();
    QString grade;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        if (Ticked(*ds)) {
            grade = ds->FieldByName(QStringLiteral("NJM"))->AsString();
            break;
        }
    }
    if (ds->BookmarkValid(mark))
        ds->GotoBookmark(mark);
    return grade;
}

// Opening a page's dataset ticks every row; this pass rewrites each tick so that only the row
// whose XH equals StudentXH keeps it. If that student is absent, no row stays ticked.
void TPrintConfigBaseForm::SelectOnlyStudent()
{
    TClientDataSet& ds = *SelectionDataSet;
    if (!ds.Active())
        return;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.Edit();
        SetTicked(ds, ds.FieldByName(QStringLiteral("XH"))->AsString() == StudentXH);
        ds.Post();
    }
    // The loop leaves the cursor past the last row; this brings the wanted student into view.
    ds.Locate(QStringLiteral("XH"), StudentXH);
}

namespace {

// Loads a code table the dialog only shows texts from; a county that has not published it
// leaves the texts empty rather than the dialog unusable.
bool LoadShownCodes(TClientDataSet& data, const QString& code)
{
    if (!MBDataModule)
        return false;
    // Only AppError counts as a table that cannot be shown; other exceptions still reach the
    // caller.
    try {
        MBDataModule->LoadCodeTable(data, code);
        return true;
    } catch (const AppError&) {
        return false;
    }
}

} // namespace

void TPrintConfigBaseForm::FormShow()
{
    // Loaded before the schools, since the lookup column of cdsXX takes its texts from this table.
    // The result is ignored because a missing text only leaves that column empty.
    LoadShownCodes(cdsMbXXLX, QStringLiteral("XXLX"));
    OpenPrintSelect(1, SchoolCode, QString(), cdsXX);
    // A user with a single school gets it entered on every page, so a search can start without the
    // school dialog.
    if (cdsXX.RecordCount() == 1) {
        cdsXX.First();
        for (int page = 0; page < 3; ++page) {
            PageSchools[page] = cdsXX.FieldByName(QStringLiteral("XXDM"))->AsString();
            PageSchoolEdit(page)->setText(cdsXX.FieldByName(QStringLiteral("XXMC"))->AsString());
        }
    }
    // The graduation stages the dialog may print: the stage code table's texts, or the three
    // school stages' names where it is not published.
    const QStringList wanted = Stage == QLatin1String("%") ? QStringList{"1", "2", "3"} : QStringList{Stage};
    TClientDataSet stages;
    if (LoadShownCodes(stages, QStringLiteral("XD"))) {
        for (stages.First(); !stages.Eof(); stages.Next()) {
            const QString code = stages.FieldByName(QStringLiteral("XDM"))->AsString();
            // The stage code travels as item data; actQueryExecute reads it back through
            // currentData for its condition.
            if (wanted.contains(code))
                cobND->addItem(stages.FieldByName(QStringLiteral("XDSM"))->AsString(), code);
        }
    } else {
        const QStringList names{U("小学"), U("初中"), U("高中")};
        for (const QString& code : wanted) {
            // Finds the name by position: code "2" gives index 1, 初中. A text that is not a number
            // converts to 0, gives -1 and adds nothing.
            const int i = code.toInt() - 1;
            if (i >= 0 && i < 3)
                cobND->addItem(names[i], code);
        }
    }
    // Runs last because it may query at once, which needs the schools already in place, and
    // because a failed query throws out of it.
    InitPages();
}

// StudentState chooses the opening: empty leaves all pages open for browsing, "01" shows only the
// in-school page, "98" and "99" only the graduates' page, and any other state only the page of
// students who left. With a state given, the caller's student is fetched immediately.
void TPrintConfigBaseForm::InitPages()
{
    auto only = [this](QWidget* page) {
        for (QWidget* tab : {tabZX, tabLX, tabBY})
            pgcConfig->setTabVisible(pgcConfig->indexOf(tab), tab == page);
        pgcConfig->setCurrentWidget(page);
        // currentChanged is not emitted when the page was already current, so SelectionDataSet is
        // brought up to date explicitly.
        pgcConfigChange();
    };
    if (StudentState.isEmpty()) {
        pgcConfig->setCurrentWidget(tabZX);
        pgcConfigChange();
    } else if (StudentState == QLatin1String("01")) {
        only(tabZX);
        cedtBJ->setText(ClassName);
        // ClassCode came from the caller, so this loads the whole class with every row ticked;
        // SelectOnlyStudent then narrows the ticks to the one student.
        actQueryExecute();
        SelectOnlyStudent();
    } else if (StudentState == QLatin1String("98") || StudentState == QLatin1String("99")) {
        only(tabBY);
        // RunQuery is called directly because actQueryExecute would clear this condition and
        // demand a typed key. The two-argument arg() fills both places in one pass, so a "%"
        // inside a value is not taken for a placeholder.
        Condition = QStringLiteral("A.XH= '%1' AND A.XDM='%2'").arg(Quoted(StudentXH), Quoted(Stage));
        RunQuery();
    } else {
        only(tabLX);
        Condition = QStringLiteral("XH= '%1'").arg(Quoted(StudentXH));
        RunQuery();
    }
}

void TPrintConfigBaseForm::pgcConfigChange()
{
    const int page = ActivePage();
    SelectionDataSet = page == PageLX ? &cdsLX : page == PageBY ? &cdsBY : &cdsZX;
    UpdateActions();
}

// Makes the chosen key's edit writable and locks the other three on the same page; the other
// page's edits are not touched. Text typed into an edit that is now locked stays there but is not
// searched.
void TPrintConfigBaseForm::ChooseKey(QRadioButton* chosen)
{
    const bool left = chosen == rabXM || chosen == rabSFZ || chosen == rabXJFH || chosen == rabXNBH;
    const QList<std::pair<QRadioButton*, QLineEdit*>> keys =
        left ? QList<std::pair<QRadioButton*, QLineEdit*>>{{rabXM, edtXM}, {rabSFZ, edtSFZ}, {rabXJFH, edtXJFH}, {rabXNBH, edtXNBH}}
             : QList<std::pair<QRadioButton*, QLineEdit*>>{{rabXM2, edtXM2}, {rabSFZ2, edtSFZ2}, {rabXJFH2, edtXJFH2}, {rabXNBH2, edtXNBH2}};
    for (const auto& [rab, edt] : keys)
        SetEditWritable(edt, rab == chosen);
}

// ---- Actions

void TPrintConfigBaseForm::actQueryExecute()
{
    // Starts from an empty condition, which is also what the in-school page sends, since it
    // selects by school and class alone.
    Condition.clear();
    const int page = ActivePage();
    if (page != PageZX) {
        const bool left = page == PageLX;
        const QList<std::tuple<QRadioButton*, QLineEdit*, const char*>> keys =
            left ? QList<std::tuple<QRadioButton*, QLineEdit*, const char*>>{{rabXM, edtXM, "XM"}, {rabSFZ, edtSFZ, "SFZ"},
                                                                              {rabXJFH, edtXJFH, "XJFH"}, {rabXNBH, edtXNBH, "XNBH"}}
                 : QList<std::tuple<QRadioButton*, QLineEdit*, const char*>>{{rabXM2, edtXM2, "XM"}, {rabSFZ2, edtSFZ2, "SFZ"},
                                                                              {rabXJFH2, edtXJFH2, "XJFH"}, {rabXNBH2, edtXNBH2, "XNBH"}};
        for (const auto& [rab, edt, field] : keys) {
            if (!rab->isChecked())
                continue;
            // A key of blanks only is refused, as it would search for an empty value.
            CheckAndRaise(edt->text().trimmed().isEmpty(), U("请先输入要查找的学生信息"), edt);
            // With the SFZ key and the text 123, the page of students who left sends SFZ= '123',
            // while the graduates' page sends B.SFZ= '123' AND B.XDM='1' when the stage code is
            // "1".
            Condition = QStringLiteral("%1%2= '%3'")
                            .arg(left ? QString() : QStringLiteral("B."), QLatin1String(field), Quoted(edt->text().trimmed()));
        }
        if (!left)
            Condition += QStringLiteral(" AND B.XDM='%1'").arg(Quoted(cobND->currentData().toString()));
    }
    RunQuery();
}

void TPrintConfigBaseForm::RunQuery()
{
    // Shared by the query action and InitPages. AfterQuery is reached only when at least one
    // student was loaded, so overrides need not handle an empty result.
    QueryStudents();
    TClientDataSet& ds = *SelectionDataSet;
    if (!ds.Active() || ds.IsEmpty()) {
        // Closed before the error, because other methods take an active dataset as a sign that
        // there is a selection to work on.
        ds.Close();
        throw AppError(U("无法获得要打印的学生信息，可能学生不存在或您没有权限！"));
    }
    AfterQuery();
}

void TPrintConfigBaseForm::actAllExecute()
{
    if (SelectionDataSet && SelectionDataSet->Active())
        TickAll(*SelectionDataSet, true);
}

void TPrintConfigBaseForm::actNotAllExecute()
{
    if (SelectionDataSet && SelectionDataSet->Active())
        TickAll(*SelectionDataSet, false);
}

// Throws on any failed check, so an override that calls this first never reaches its print code
// without a valid selection.
void TPrintConfigBaseForm::actOkExecute()
{
    TClientDataSet* ds = SelectionDataSet;
    if (!ds || !ds->Active() || ds->IsEmpty())
        throw AppError(U("请先选择学生!"));
    RequireSelection(*ds, U("请先选择学生!"));
    // A query ticks all its rows, so when a name search finds several people the user has to
    // untick down to one on these two pages.
    if (ActivePage() != PageZX && CountSelected(*ds) != 1)
        throw AppError(U("只能选择一个离校或毕业学生进行打印!"));
}

void TPrintConfigBaseForm::actSelectXXExecute()
{
    QString name, code;
    if (SelectOne(&cdsXX, U("学校选择"), U("请选中学生所在的学校"), false, name, code, QStringLiteral("XXMC"),
                  QStringLiteral("XXDM")) != QDialog::Accepted)
        return;
    const int page = ActivePage();
    // Picking the same school again keeps the students already loaded.
    if (code == PageSchools[page])
        return;
    PageSchools[page] = code;
    PageSchoolEdit(page)->setText(name);
    // The loaded students belong to the previous school, so they are dropped until the next query.
    SelectionDataSet->Close();
    if (page == PageZX)
        cedtBJ->clear();
}

void TPrintConfigBaseForm::actSelectBJExecute()
{
    CheckAndRaise(cedtXX->text().isEmpty(), U("请先选择学校"), cedtXX);
    // Fetched anew each time, because the school may have changed since the class list was last
    // opened.
    OpenPrintSelect(2, PageSchools[PageZX], QString(), cdsBJ);
    CheckAndRaise(!cdsBJ.Active() || cdsBJ.IsEmpty(), U("无法获得要打印的学生班级信息，可能您没有权限或班级不存在！"), cedtBJ);
    QString name, code;
    if (SelectOne(&cdsBJ, U("班级选择"), U("请选中要打印的学生当前所在的班级"), false, name, code, QStringLiteral("BJMC"),
                  QStringLiteral("BJBH")) != QDialog::Accepted)
        return;
    // Stored before the query, since QueryStudents sends ClassCode. The query follows directly
    // because the in-school page has no query button in use.
    ClassCode = code;
    cedtBJ->setText(name);
    actQueryExecute();
}
