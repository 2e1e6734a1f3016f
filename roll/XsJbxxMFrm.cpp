/*
 * Runs the student record page: one tab edits a pupil's basic record with photo, the other the
 * pupil's learning history. The tables kJbxx and kHistory describe the fields and edits from which
 * both tabs are built. When the index node or the tab changes, ApplyNodeData settles rights,
 * required marks and code filters first and loads data last. The rights have an order of their
 * own, because field and photo rights look at AddAllowed, which LoadGradeRights sets. Requests go
 * through OpenJbxx under an operation number, and the answers about rights and required fields are
 * kept in datasets that grow from node to node. Before a post, entries are checked, then a new
 * pupil gets server-made numbers.
 */
#include "roll/XsJbxxMFrm.h"

#include "protocol/StudentRecordRules.h"
#include "roll/XsJbxxClassFrm.h"
#include "roll/XsJbxxModFrm.h"
#include "roll/XsJbxxNumberActs.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "protocol/Roll.h"
#include "protocol/Values.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcDBImage.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/DBCtrls.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/JbxxEditUtil.h"
#include "exchange/ImportXsFrm.h"
#include "exchange/JbxxEntryRules.h"
#include "exchange/StudentRecordDesc.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ControlFrm.h"
#include "shell/IndexHints.h"
#include "shell/NaviDm.h"
#include "shell/PageDesc.h"
#include "shell/SelectHkszdFrm.h"
#include "shell/SelectUserOneFrm.h"
#include "shell/SelectXxFrm.h"
#include "shell/SelectXzFrm.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;
using teqa::ffRequired;
using teqa::record::Holder;
using teqa::record::HouseholdRows;
namespace record = teqa::record;

// These are both tab positions and indexes into PageSources, which pgcInfoChange reads with the
// current tab index. They must therefore match the order in which the sheets stand in pgcInfo.
constexpr int kBasicTab = 0;
constexpr int kHistoryTab = 1;

// The student record. The import kind (the field's Tag) is what the student import and the batch
// modification check a column by.
const teqa::PageDesc kJbxx = {
    .DataSet = "cdsXsJBXX",
    .TableName = "XS_JBXX",
    .Fields = record::join<teqa::FieldDesc>({
        record::basicFields(Holder::Pupil),
        record::householdFields(Holder::Pupil),
        record::numberFields(Holder::Pupil),
        record::familyFields(Holder::Pupil),
        {{"SXM", "籍贯", ftString, 6, 0, 13},
         {"TJM", "学生类别", ftString, 2, 0, 2},
         {"GATQM", "港澳台侨", ftString, 1, 0, 2},
         {"YBYXX", "原毕业学校", ftString, 60, 0, 0},
         {"RXFSSM", "入学方式", ftString, 20, ffHidden, 7},
         {"SXZF", "入学总分", ftFloat, 0, 0, 4},
         {"SFZS", "是否住宿生", ftString, 2, 0, 1},
         {"SFXQJY", "是否受过学前教育", ftString, 2, 0, 1},
         {"TC", "特长", ftString, 100, 0, 0}},
        record::remarkFields(Holder::Pupil, "学籍变更备注"),
        {{"GUID_ID", "", ftString, 36, ffHidden, -1},
         {"XGRQ", "", ftDateTime, 0, ffHidden, -1},
         {"XGR", "", ftString, 30, ffHidden, -1},
         {"LRRQ", "", ftDateTime, 0, ffHidden, -1},
         {"LRR", "", ftString, 30, ffHidden, -1},
         {"RXNF", "", ftString, 4, ffHidden, -1},
         {"BS", "", ftString, 1, ffHidden, -1},
         {"JYJSXM", "", ftString, 6, ffHidden, -1},
         {"IsSend", "", ftString, 1, ffHidden, -1},
         {"SFZR", "是否转入", ftString, 2, ffHidden, -1},
         {"XH", "", ftString, 21, ffHidden, -1},
         {"PY", "", ftString, 6, ffHidden, -1},
         {"NJM", "", ftString, 2, ffHidden, -1},
         {"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden, -1},
         {"XSZT", "", ftString, 2, ffHidden, -1},
         // Carried by the record's packet, bound by no edit and changed by no sheet.
         {"SFSBJD", "", ftString, 2, ffHidden, -1}},
    }),
    .Edits = record::join<teqa::EditDesc>({
        record::basicEdits(1, {{"XM", "CYM"}, {"SFZ", "XJFH"}, {"XNBH", "BNBH"}, {"XBM", "CSRQ"}, {"MZM", "ZZMMM"},
                               {"GATQM", "TJM"}, {"RXFSSM", "SXZF"}, {"YBYXX", "SFXQJY", "SFZS"}}),
        record::householdEdits(10, HouseholdRows::PlacesThenKinds),
        record::familyEdits(13, Holder::Pupil),
        {{"cdbeTC", "TC", "特长", EditKind::Text, "", 19, 0, 3}},
        record::remarkEdits(20, "学籍变更备注"),
    }),
    .Sections = {{"常用", 0}, {"户籍", 9}, {"家庭", 12}, {"其它", 18}},
    .Caption = "学生基本信息登记",
    .Info = "提示: 输入学生前请在左边索引栏中选择班级。学生以班内编号排序，位数不足请在前加'0'。",
};

// The learning history, below the tab's two read-only student edits (row 0).
const teqa::PageDesc kHistory = {
    .DataSet = "cdsXsGRJL",
    .TableName = "XS_GRJL",
    .Fields = {{"ID", "序号", ftAutoInc},
               {"XH", "", ftString, 21, ffHidden},
               {"QSRQ", "起始日期", ftDate, 0, ffRequired},
               {"JSRQ", "结束日期", ftDate},
               {"SZXX", "所在学校", ftString, 60},
               {"JDBJ", "就读班级", ftString, 20},
               {"ZMR", "证明人", ftString, 30},
               {"ZW", "担任职务", ftString, 30},
               {"XN", "学年", ftString, 9},
               {"NJM", "", ftString, 2, ffHidden},
               {"NJLook", "年级", ftString, 10, ffLookup, -1, "NJ"},
               {"LRR", "录入人", ftString, 30},
               {"LRRQ", "录入日期", ftDateTime},
               {"XGR", "", ftString, 30, ffHidden},
               {"XGRQ", "修改日期", ftDateTime},
               {"BZ", "备注", ftString, 200},
               {"BS", "", ftString, 1, ffHidden},
               {"GUID_ID", "", ftString, 36, ffHidden}},
    .Edits = {{"cdbeQSRQ", "QSRQ", "起始年月", EditKind::Date, "", 1, 0},
              {"cdbeJSRQ", "JSRQ", "终止年月", EditKind::Date, "", 1, 1},
              {"cdbeXN", "XN", "就读学年", EditKind::Text, "", 2, 0},
              {"cdbeNJ", "NJM", "就读年级", EditKind::Code, "NJ", 2, 1},
              {"cdbeJDBJ", "JDBJ", "就读班级", EditKind::Text, "", 3, 0},
              {"cdbeSZXX", "SZXX", "所在学校", EditKind::Text, "", 3, 1},
              {"cdbeZMR", "ZMR", "班主任", EditKind::Text, "", 4, 0},
              {"cdbeZW", "ZW", "学生职务", EditKind::Text, "", 4, 1},
              {"dmoXXJLBZ", "BZ", "备注", EditKind::Memo, "", 5, 0, 2}},
    .Columns = {{"ID"}, {"QSRQ"}, {"JSRQ"}, {"SZXX"}, {"JDBJ"}, {"ZMR"}, {"ZW"}, {"XN"}, {"NJLook"},
                {"LRR"}, {"LRRQ"}, {"XGRQ"}, {"BZ"}},
};

// Compares the text given with the value the field had before the edit, so typing a value and then
// putting the old one back counts as no change. A dataset without the field also counts as
// unchanged.
bool ValueChanged(TClientDataSet& ds, const char* name, const QString& current)
{
    TField* field = ds.FindField(QLatin1String(name));
    return field && current != field->OldValue().toString();
}

// Looks at the first character alone: "11" and "23" are compulsory grades, "31" is not, and
// neither is an empty grade.
bool IsCompulsoryGrade(const QString& grade)
{
    return grade.startsWith(QLatin1Char('1')) || grade.startsWith(QLatin1Char('2'));
}

// The pickers write straight into a field, which needs a dataset in an editing state. A pending
// insert or edit is left as it is, so a picked value joins the row being entered.
void EditIfBrowsing(TClientDataSet& ds)
{
    if (ds.State() != dsEdit && ds.State() != dsInsert)
        ds.Edit();
}

} // namespace

// The order of the build steps matters. The history sheet is added before BuildHistoryTab puts
// controls on it, and BuildTools creates the tool actions before AddActionRules at the end hands
// them to EnableWhen.
TXsJbxxManForm::TXsJbxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TJbxxManBaseForm(AControlForm, AIndex, ASheet, &kJbxx), cdsXsJBXX(RecordData), dsXsJBXX(RecordSource)
{
    setWindowTitle(QStringLiteral("XsJbxxManForm"));
    FilteredSources = {"dsZZMM", "dsRXFS", "dsTJ", "dsXZ", "dsXZ2", "dsHKSZD", "dsHKSZD2"};
    cdsXsGRJL.SetName(QStringLiteral("cdsXsGRJL"));
    cdsXsZP.SetName(QStringLiteral("cdsXsZP"));
    cdsMbNJ.SetName(QStringLiteral("cdsMbNJ"));
    GradeRights.SetName(QStringLiteral("GradeRights"));
    FieldRights.SetName(QStringLiteral("FieldRights"));
    PhotoRights.SetName(QStringLiteral("PhotoRights"));
    StageRequired.SetName(QStringLiteral("StageRequired"));
    PageSources[kHistoryTab] = &dsXsGRJL;
    actInsert->setToolTip(U("一次增加一个学生记录(Ctrl+I)"));
    // Builds a dataset that has the record's fields but no rows, so the widths and types of kJbxx
    // are at hand even before a record has been loaded.
    for (const teqa::FieldDesc& f : kJbxx.Fields)
        m_layout.AddField(QLatin1String(f.Name), f.Type, f.Width);
    m_layout.CreateDataSet();

    tabXXJL = AddSheet(pgcInfo, "tabXXJL", U("学习经历"));
    BuildBasicTab();
    BuildHistoryTab();
    BuildTools();
    NumberActs = new TXsJbxxNumberActs(this);
    pgcInfo->setCurrentIndex(kBasicTab);
    AddActionRules();
}

TXsJbxxManForm::~TXsJbxxManForm()
{
    // The controls outlive the datasets below them.
    BindDataSource(pnlXXJL, nullptr);
    // The photo box sits on the basic panel, which the call above for the history panel does not
    // reach, so it is detached on its own.
    dbiZP->SetDataSource(nullptr);
}

// ---- Layout

void TXsJbxxManForm::BuildBasicTab()
{
    sbxJbxx = new QScrollArea(tabJBXX);
    sbxJbxx->setObjectName(QStringLiteral("sbxJbxx"));
    // With this off, QScrollArea keeps the panel at its own size and shows scroll bars when the
    // tab is smaller. The panel then has to be sized by hand, which the resize near the end of
    // this method does.
    sbxJbxx->setWidgetResizable(false);
    sbxJbxx->setWidget(pnlJbxx);
    tabJBXX->layout()->addWidget(sbxJbxx);
    BuildRecordPanel();
    teqa::record::markRecordInputs(pnlJbxx);
    const int panelHeight = pnlJbxx->minimumHeight() + teqa::PanelGrid::RowHeight;

    Edit("cdbeSFZ")->setToolTip(U("输入非大陆学生的证件号时，请先设置好港澳台侨属性"));
    Edit("cdbeXJFH")->setToolTip(U("系统按照规则自动生成"));
    Edit("cdbeXNBH")->setToolTip(
        U("义教卡号13位，在小学一年级入学时自动生成后不再改变,新版的义教卡号由原县区内编号转变而来"));
    Edit("cdbeRXFS")->setToolTip(U("如是民工子女，则选民工子女，便于统计"));
    Edit("cdbeJTDH")->setToolTip(U("区号之间请用\"-\"分隔，多个号码用\",\"分隔"));
    Edit("cdbeJHRSJ")->setToolTip(U("多个号码请用\",\"分隔"));
    // The total score takes the keys of a real number and at most five characters, so "612.5" just
    // fits.
    Edit("cdbeSXZF")->SetKeySet(ksReal);
    Edit("cdbeSXZF")->SetMaxLength(5);

    // The photo beside the first section, in the proportions of its 300 x 420 pictures.
    dbiZP = new TCcDBImage(pnlJbxx);
    dbiZP->setObjectName(QStringLiteral("dbiZP"));
    // The width of 110 fixes the height: 110 * 420 / 300 = 154. Change both together, or pictures
    // no longer fill the box evenly.
    dbiZP->setGeometry(QRect(teqa::cellRect(1, 2).topLeft(), QSize(110, 154)));
    dbiZP->SetDataField(QStringLiteral("ZP"));
    ppmZP = new QMenu(this);
    ppmZP->setObjectName(QStringLiteral("ppmZP"));
    dbiZP->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal arrives only under the CustomContextMenu policy set above. It gives a position
    // inside the photo box, while popup wants screen coordinates, hence the mapping.
    connect(dbiZP, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ppmZP->popup(dbiZP->mapToGlobal(at)); });
    chkShowPhoto = new QCheckBox(U("显示照片"), pnlJbxx);
    chkShowPhoto->setObjectName(QStringLiteral("chkShowPhoto"));
    chkShowPhoto->setChecked(true);
    chkShowPhoto->move(teqa::cellRect(6, 2).topLeft() + QPoint(0, 2));
    connect(chkShowPhoto, &QCheckBox::clicked, this, [this] { UiSeams::Guard([this] { actShowPhotoExecute(); }); });

    // The width ends 20 pixels past the left edge of column 3, which leaves room for columns 0 to
    // 2. The height is the panel's minimum plus one spare row.
    pnlJbxx->resize(teqa::cellRect(0, 3).left() + 20, panelHeight);
    // The filter in this class acts on the photo button alone and passes other events on, so those
    // of the entry mode edit are dealt with by the base's eventFilter.
    Edit("cdbeRXFS")->installEventFilter(this);

}

// Row 0 holds the pupil's number and name, which belong to no dataset here and are filled by
// ApplyNodeData. The described edits start at row 1, a note follows in row 7, and the grid below
// takes the remaining height.
void TXsJbxxManForm::BuildHistoryTab()
{
    pnlXXJL = new QWidget(tabXXJL);
    pnlXXJL->setObjectName(QStringLiteral("pnlXXJL"));
    edtXXJLSFZ = new TCcEdit(pnlXXJL);
    edtXXJLSFZ->setObjectName(QStringLiteral("edtXXJLSFZ"));
    edtXXJLSFZ->EditLabel()->SetCaption(U("学籍主号"));
    edtXXJLXM = new TCcEdit(pnlXXJL);
    edtXXJLXM->setObjectName(QStringLiteral("edtXXJLXM"));
    edtXXJLXM->EditLabel()->SetCaption(U("姓名"));
    for (int i = 0; i < 2; ++i) {
        TCcEdit* edit = i == 0 ? edtXXJLSFZ : edtXXJLXM;
        edit->setGeometry(teqa::cellRect(0, i));
        edit->setReadOnly(true);
    }
    // The lambda ignores the table name it is asked for, because kHistory has a single lookup
    // field, NJLook. Its table, cdsMbNJ, is filled later in AfterOpen; a second lookup field on
    // another table would need a real choice here.
    teqa::addDescribedFields(kHistory, cdsXsGRJL, [this](const QString&) { return &cdsMbNJ; });
    teqa::buildDescribedEdits(kHistory, pnlXXJL, 0);

    actXX = new QAction(QStringLiteral("..."), this);
    actBZR = new QAction(QStringLiteral("..."), this);
    const std::pair<QAction*, const char*> pickers[] = {{actXX, "cdbeSZXX"}, {actBZR, "cdbeZMR"}};
    for (const auto& [action, name] : pickers) {
        addAction(action);
        QPushButton* button = ActionButton(action, pnlXXJL);
        // A button without focus leaves the cursor in the edit beside it when pressed. The tool
        // buttons in BuildTools are set up the same way.
        button->setFocusPolicy(Qt::NoFocus);
        teqa::placeBeside(Edit(name), button);
    }
    connect(actXX, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actXXExecute(); }); });
    connect(actBZR, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actBZRExecute(); }); });
    Edit("cdbeXN")->SetKeySet(ksNumber);
    Edit("cdbeXN")->OnChange = [this](QObject*) { UiSeams::Guard([this] { CompleteSchoolYear(Edit("cdbeXN")); }); };

    auto* note = new QLabel(U("注：2010年后的学习经历由系统自动产生，不用填写。"), pnlXXJL);
    note->setObjectName(QStringLiteral("lblXXJLNote"));
    note->move(8, teqa::cellRect(7, 0).top());
    // The panel ends where row 8 would begin, so rows 0 to 7, including the note, stay visible
    // however small the tab gets. More rows of edits would need both numbers raised.
    pnlXXJL->setMinimumHeight(teqa::cellRect(8, 0).top());
    dbgXLJL = new TDBGridEhVorendEx(tabXXJL);
    dbgXLJL->setObjectName(QStringLiteral("dbgXLJL"));
    teqa::buildDescribedColumns(kHistory, kHistory.Columns, dbgXLJL);
    auto* layout = static_cast<QVBoxLayout*>(tabXXJL->layout());
    layout->addWidget(pnlXXJL);
    layout->addWidget(dbgXLJL, 1);
}

void TXsJbxxManForm::BuildTools()
{
    // Takes the action member by reference and fills it, so the rules added later find the action
    // in place. The button is returned because the photo button needs a name and an event filter
    // of its own.
    auto addTool = [this](QAction*& action, const char* name, const char* caption, const char* hint) {
        action = new QAction(U(caption), this);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(U(hint));
        addAction(action);
        QPushButton* button = ActionButton(action, pnlFunc);
        button->setFocusPolicy(Qt::NoFocus);
        pnlFunc->layout()->addWidget(button);
        return button;
    };
    btnPhoto = addTool(actPhoto, "actPhoto", "照片处理", "照片录入删除等管理");
    addTool(actImport, "actImport", "导入学生", "从Excel文件中导入学生");
    addTool(actShowClass, "actShowClass", "查看本班学生", "查看一个班的学生及打印花名册");
    addTool(actModAll, "actModAll", "批量修改", "按班批量修改已有学生信息");
    connect(actModAll, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actModAllExecute(); }); });
    btnPhoto->setObjectName(QStringLiteral("btnPhoto"));
    connect(actShowClass, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actShowClassExecute(); }); });
    connect(actImport, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actImportExecute(); }); });
    // The button has no action of its own: a press pops the photo menu up below its corner.
    btnPhoto->installEventFilter(this);
    BuildPhotoMenu();
}

// ---- Server calls and rights

QByteArray TXsJbxxManForm::OpenJbxx(int AOp, const QString& AXH, const QString& AValueA, const QString& AValueB,
                                    const QString& AValueC, const QString& ABJBH)
{
    // AOp selects what the one server procedure does. School, grade, class kind, year and term are
    // read from CurNode and SysInfo at the moment of the call, while the pupil and the class come
    // from the caller. A class node's request passes an empty pupil.
    return teqa::openProc(protocol::open_xs_jbxx::Proc, AOp,
                          protocol::Values<protocol::open_xs_jbxx::Proc>{
                              {"student", AXH}, {"school", CurNode.Level1Code}, {"class", ABJBH}, {"grade", CurNode.GradeCode},
                              {"classType", CurNode.ClassKindCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"SFZ", AValueA},
                              {"XJFH", AValueB}, {"XNBH", AValueC}});
}

// Shorthand for requests about the pupil at the current node, such as operation 2 for the history
// and 11 for the delete. AValue travels as the SFZ argument.
QByteArray TXsJbxxManForm::OpenRecord(int AOp, const QString& AValue)
{
    return OpenJbxx(AOp, CurNode.Level3Code, AValue, QString(), QString(), CurNode.Level2Code);
}

// The first answer opens the cache and gives it its columns; later ones add rows. Rows of grades
// or pupils visited before stay, so going back to them needs no new request.
void TXsJbxxManForm::AppendAnswer(TClientDataSet& ACache, const QByteArray& APacket)
{
    if (ACache.Active())
        ACache.AppendData(APacket);
    else
        ACache.SetData(APacket);
}

// Sets AddAllowed and DeleteAllowed for the grade of the current node and must run before
// LoadFieldRights and LoadPhotoRight, which both read AddAllowed. The cache is searched first, the
// server asked on a miss, and the cache searched again. A row with CanAdd "1" and CanDel "0"
// allows adding but not deleting. A grade without a row is not remembered, so the next visit asks
// again.
void TXsJbxxManForm::LoadGradeRights()
{
    AddAllowed = true;
    DeleteAllowed = true;
    if (!BasicTabShown() || CurNode.Level < 2) {
        AddAllowed = false;
        DeleteAllowed = false;
        return;
    }
    const QString keys = QStringLiteral("XXDM;NJM");
    const QVariantList pair{CurNode.Level1Code, CurNode.GradeCode};
    bool found = GradeRights.Active() && GradeRights.Locate(keys, pair);
    if (!found) {
        AppendAnswer(GradeRights, OpenJbxx(31, QString(), QString(), QString(), QString(), QString()));
        found = GradeRights.Active() && GradeRights.Locate(keys, pair);
    }
    // No row for the grade grants both: the server decides on every change.
    if (found) {
        // Only the exact text "1" grants the right; an empty field denies it, unlike a missing
        // row.
        AddAllowed = FieldText(GradeRights, "CanAdd") == QLatin1String("1");
        DeleteAllowed = FieldText(GradeRights, "CanDel") == QLatin1String("1");
    }
    // Students are deleted one at a time, at their own node.
    if (CurNode.Level == 2)
        DeleteAllowed = false;
}

// Field rights matter only for a user who may not add pupils: whoever may add can edit every
// field, so nothing is fetched. One cached row for the school and grade is taken as proof that the
// grade's whole set has arrived.
void TXsJbxxManForm::LoadFieldRights()
{
    if (!BasicTabShown() || CurNode.Level < 2 || AddAllowed)
        return;
    const QVariantList pair{CurNode.Level1Code, CurNode.GradeCode};
    if (!FieldRights.Active() || !FieldRights.Locate(QStringLiteral("XXDM;NJM"), pair))
        AppendAnswer(FieldRights, OpenJbxx(32, QString(), QString(), QString(), QString(), QString()));
}

// The photo right belongs to one pupil, so the cache is searched by XH rather than by grade. A
// user who may add pupils has the right without a request, and a pupil without a row keeps it too;
// above a pupil's node there is none.
void TXsJbxxManForm::LoadPhotoRight()
{
    PhotoAllowed = true;
    if (!BasicTabShown() || CurNode.Level < 3) {
        PhotoAllowed = false;
        return;
    }
    if (AddAllowed)
        return;
    const QString xh = CurNode.Level3Code;
    bool found = PhotoRights.Active() && PhotoRights.Locate(QStringLiteral("XH"), xh);
    if (!found) {
        AppendAnswer(PhotoRights, OpenJbxx(33, QString(), QString(), QString(), QString(), QString()));
        found = PhotoRights.Active() && PhotoRights.Locate(QStringLiteral("XH"), xh);
    }
    if (found)
        PhotoAllowed = FieldText(PhotoRights, "CanEditZP") == QLatin1String("1");
}

// Answers yes unless a row for school, grade and field says otherwise, so the server needs to list
// only the fields it wants to restrict. With AddAllowed false, a row for grade "11" and SFZ with
// CanEdit "0" locks that field for that grade alone. The search moves the cursor of FieldRights.
bool TXsJbxxManForm::CanEditField(const QString& AGrade, const QString& AField)
{
    if (AddAllowed || !FieldRights.Active())
        return true;
    // Ignoring case lets the field name bound to an edit differ in case from the name in the
    // server's row.
    if (!FieldRights.Locate(QStringLiteral("XXDM;NJM;FIELD"), QVariantList{CurNode.Level1Code, AGrade, AField},
                            loCaseInsensitive))
        return true;
    return FieldText(FieldRights, "CanEdit") == QLatin1String("1");
}

void TXsJbxxManForm::ApplyFieldRights(const QString& AGrade, const QList<QWidget*>& AKept)
{
    // Without field rights every field may be edited, as the panel pass has just made them.
    if (AddAllowed || !FieldRights.Active())
        return;
    // Goes through the panel's direct children only, so an edit placed inside a nested container
    // would not be reached. Controls in AKept are passed over and keep the state they were given
    // before.
    for (QObject* child : pnlJbxx->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && AKept.contains(widget))
            continue;
        QString field;
        if (auto* edit = qobject_cast<TCcDBEdit*>(child))
            field = edit->DataField();
        else if (auto* date = qobject_cast<TCcDBDateEdit*>(child))
            field = date->DataField();
        else if (auto* memo = qobject_cast<TDBMemo*>(child))
            field = memo->DataField();
        else if (auto* check = qobject_cast<TDBCheckBox*>(child)) {
            // A check box is both disabled and made read-only here and is then finished with, so
            // it does not go through SetControlsReadOnly like the text, date and memo edits.
            const bool can = CanEditField(AGrade, check->DataField());
            check->setEnabled(can);
            check->SetReadOnly(!can);
            continue;
        } else {
            // Labels, buttons and the photo box carry no field that a right could be looked up
            // for, so they stay as they are.
            continue;
        }
        SetControlsReadOnly({child}, !CanEditField(AGrade, field));
    }
}

// Finds the list of required fields for the node's stage and moves the asterisks on the captions
// to match it. The stage is the first digit of the grade, and the second key tells the remaining
// classes of a stage from the general ones: grade "21" looks up ("2", NoText), while a grade "31"
// class that IsGeneralHighClass rejects looks up ("3", YesText).
void TXsJbxxManForm::MarkStageRequired()
{
    if (!BasicTabShown() || CurNode.Level < 2)
        return;
    const QString grade = CurNode.GradeCode;
    const QString stage = grade.left(1);
    const bool compulsory = stage == QLatin1String("1") || stage == QLatin1String("2");
    const QString sfzg = compulsory || IsGeneralHighClass(grade, CurNode.ClassKindCode) ? NoText : YesText;
    const QString keys = QStringLiteral("XDM;SFZG");
    const QVariantList pair{stage, sfzg};
    bool found = StageRequired.Active() && StageRequired.Locate(keys, pair);
    if (!found) {
        AppendAnswer(StageRequired,
                     OpenJbxx(34, QString(), QString(), QString(), QString(), CurNode.Level2Code));
        found = StageRequired.Active() && StageRequired.Locate(keys, pair);
    }
    // Without a row the list is empty, which takes the marks of the previous stage off the text
    // edits instead of leaving them standing.
    const QString list = found ? FieldText(StageRequired, "REQFIELDSM").toUpper() : QString();
    // Students of one stage share the marks: they are set again only when the list changes.
    if (m_requiredMarked && list == m_markedRequired)
        return;
    // The flag tells "never marked" from "marked with an empty list". By the text alone, an empty
    // first list could pass for one already applied.
    m_requiredMarked = true;
    m_markedRequired = list;
    // The birth date keeps the mark of its design; the text edits take the stage's.
    for (QObject* child : pnlJbxx->children())
        if (auto* edit = qobject_cast<TCcDBEdit*>(child)) {
            // Takes off one leading asterisk, so "*姓名" becomes "姓名" before the new list is
            // applied. Otherwise a field required only in the last stage would keep its mark.
            // DataSetAfterInsert later reads the asterisk of the entry mode edit.
            const QString caption = edit->EditLabel()->Caption();
            if (caption.startsWith(QLatin1Char('*')))
                edit->EditLabel()->SetCaption(caption.mid(1));
        }
    MarkRequiredControls(tabJBXX, &m_layoutSource, list);
}

// ---- Node and tabs

void TXsJbxxManForm::CloseRecord()
{
    // The photo belongs to the record and has a dataset of its own, which the base does not close.
    TJbxxManBaseForm::CloseRecord();
    cdsXsZP.Close();
}

// The history belongs to the pupil being left. ApplyNodeData loads it only when it is closed, so
// without this the next pupil would be shown the old rows.
void TXsJbxxManForm::LeaveNode() { cdsXsGRJL.Close(); }

void TXsJbxxManForm::LoadOtherPage()
{
    cdsXsGRJL.SetData(OpenRecord(2));
    teqa::applyFieldDesc(kHistory, cdsXsGRJL);
    SetDataSource(&dsXsGRJL);
}

// Level 2 is a class and level 3 a pupil. Both need rights, marks and narrowed code tables, in the
// order given here, but only a pupil has data to load. Any other level closes the record, history
// and photo and clears the pupil's number and name.
void TXsJbxxManForm::ApplyNodeData()
{
    const int level = CurNode.Level;
    if (level == 2 || level == 3) {
        LoadGradeRights();
        LoadFieldRights();
        LoadPhotoRight();
        MarkStageRequired();
        ApplyPlaceEntryModes();
        // The data module may be absent, and the page then works without narrowed tables. The
        // filters are set before the record is loaded below.
        if (MBDataModule) {
            FilterTjmByClassType(CodeSource(QStringLiteral("dsTJ"))->DataSet(), CurNode.ClassKindCode);
            FilterRxfsByStage(CodeSource(QStringLiteral("dsRXFS"))->DataSet(), CurNode.GradeCode);
            FilterZzmmByStage(CodeSource(QStringLiteral("dsZZMM"))->DataSet(), CurNode.GradeCode);
        }
    }
    if (level == 3) {
        edtXXJLSFZ->setText(NaviDataModule ? NaviDataModule->GetStudentSfz(CurNode.Level3Code) : QString());
        edtXXJLXM->setText(CurNode.Level3Name);
        // On the history tab an open dataset is left alone, so switching tabs at the same pupil
        // does not reload it. On the basic tab RecordToLoad decides.
        if (BasicTabShown() ? RecordToLoad() : !cdsXsGRJL.Active())
            LoadPage();
    } else if (level != 2) {
        cdsXsJBXX.Close();
        cdsXsGRJL.Close();
        cdsXsZP.Close();
        edtXXJLSFZ->clear();
        edtXXJLXM->clear();
    }
}

void TXsJbxxManForm::HintEmptyIndex() { HintNoManagedClass(CurNode.Level, CurNode.Level1Name, ShowEmptyHint); }

// Moves the edited source and the table name to the new tab before ApplyNode runs, because that
// call loads data for whichever tab is shown and must find them already switched.
void TXsJbxxManForm::pgcInfoChange()
{
    m_sheet = pgcInfo->currentIndex();
    SetDataSource(PageSources[m_sheet]);
    TableName = QLatin1String(BasicTabShown() ? kJbxx.TableName : kHistory.TableName);
    ApplyNode();
}

QWidget* TXsJbxxManForm::RequiredPanel() const { return BasicTabShown() ? pnlJbxx : pnlXXJL; }

// Covers the history tab only. The marks of the basic tab depend on the stage and are set by
// MarkStageRequired.
void TXsJbxxManForm::MarkRequired() { MarkRequiredFields(tabXXJL, &dsXsGRJL); }

// True only with an existing pupil's record open at that pupil's node. A record still being
// inserted has no photo to show.
bool TXsJbxxManForm::PhotoBoxEnabled() const
{
    return BasicTabShown() && CurNode.Level == 3 && cdsXsJBXX.Active() && !cdsXsJBXX.IsEmpty()
           && cdsXsJBXX.State() != dsInsert;
}

void TXsJbxxManForm::UpdatePanelState()
{
    if (!BasicTabShown()) {
        SetContainerReadOnly(pnlXXJL, !cdsXsGRJL.Active() || cdsXsGRJL.IsEmpty(), BtnFaceColor());
        // SetContainerReadOnly treats the whole panel alike and would open these two edits as soon
        // as the history has a row. They only display the pupil, so they are locked again.
        edtXXJLSFZ->setReadOnly(true);
        edtXXJLXM->setReadOnly(true);
        return;
    }
    TJbxxManBaseForm::UpdatePanelState();
    chkShowPhoto->setEnabled(PhotoBoxEnabled());
}

// ---- Opening

void TXsJbxxManForm::AfterOpen()
{
    // The register's code tables in one request, before the base binds its edits to them.
    const QStringList sources{"dsXB",    "dsMZ",    "dsZZMM",  "dsSX", "dsSX2",    "dsHKLB",   "dsTJ", "dsGATQ",
                              "dsRXFS",  "dsJHRGX", "dsXZ",    "dsXZ2", "dsHKSZD", "dsHKSZD2", "dsNJ"};
    if (MBDataModule)
        MBDataModule->CodeTableSources(sources);
    TManBaseNormalForm::AfterOpen();
    if (MBDataModule) {
        // The register narrows the shared sources by stage and class type, so its edits read
        // those; each edit of a pair filters its own copy of the table.
        const auto shared = [this](const QString& code) { return CodeSource(QStringLiteral("ds") + code); };
        teqa::bindDescribedCodeSources(kJbxx, pnlJbxx, CcHintWnd, shared);
        teqa::bindDescribedCodeSources(kHistory, pnlXXJL, CcHintWnd, shared);
        // These three bindings follow the described ones so that they have the last word. Placed
        // earlier, they could be replaced by the shared source.
        BindCodeSource(Edit("cdbeHKSX"), CodeSource(QStringLiteral("dsSX2")));
        BindCodeSource(Edit("cdbeJTXZ"), CodeSource(QStringLiteral("dsXZ2")));
        BindCodeSource(Edit("cdbeJTHKSZD"), CodeSource(QStringLiteral("dsHKSZD2")));
        MBDataModule->LoadCodeTable(cdsMbNJ, QStringLiteral("NJ"));
    }
    BindDataSource(pnlXXJL, &dsXsGRJL);
    dbgXLJL->SetDataSource(&dsXsGRJL);
    dbiZP->SetDataSource(&dsXsZP);
    pgcInfo->setCurrentIndex(kBasicTab);
    // Called directly because the constructor has already selected this tab, and QTabWidget sends
    // no change signal when the index stays the same.
    pgcInfoChange();
    UsesIndex = true;
    ShowEmptyHint = true;
}

// ---- Entry

bool TXsJbxxManForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The press is swallowed whether or not the button is enabled, so the button never goes down
    // or sends a click. The offset is from its top left corner: a button at (300, 500) on the
    // screen opens the menu at (310, 520).
    if (AWatched == btnPhoto && AEvent->type() == QEvent::MouseButtonPress) {
        if (btnPhoto->isEnabled())
            ppmZP->popup(btnPhoto->mapToGlobal(QPoint(10, 20)));
        return true;
    }
    return TJbxxManBaseForm::eventFilter(AWatched, AEvent);
}

void TXsJbxxManForm::actBZRExecute()
{
    QString id;
    QString name;
    if (SelectUserOne(CurNode.Level1Code, QString(), id, name) != QDialog::Accepted)
        return;
    // Editing starts only after a choice has been made, so a cancelled dialog leaves the row and
    // the state of the dataset untouched. Only the name is stored; the id is dropped.
    EditIfBrowsing(cdsXsGRJL);
    cdsXsGRJL.FieldByName(QStringLiteral("ZMR"))->SetAsString(name);
}

void TXsJbxxManForm::actXXExecute()
{
    QString code;
    QString name;
    if (SelectXx(QString(), SysInfo.AppId, code, false, name) != QDialog::Accepted)
        return;
    // As with the class teacher, the row is opened only for an accepted choice, and the school
    // goes in by name, without its code.
    EditIfBrowsing(cdsXsGRJL);
    cdsXsGRJL.FieldByName(QStringLiteral("SZXX"))->SetAsString(name);
}

void TXsJbxxManForm::actShowClassExecute()
{
    TClientDataSet roster;
    roster.SetData(OpenJbxx(71, QString(), QString(), QString(), QString(), CurNode.Level2Code));
    // From a class node there is no pupil to point at, so the roster gets an empty number.
    const QString xh = CurNode.Level == 3 ? CurNode.Level3Code : QString();
    ShowXsJbxxClass(roster, xh, CurNode.Level1Code,
                    BoolToYesNo(IsVocationalHighClass(CurNode.GradeCode, CurNode.ClassKindCode)), CurNode.Level2Name,
                    CurNode.Level2Code, CurNode.GradeCode);
}

// Gives the tools a dataset to take the record's columns from: the open record, or a rowless
// layout fetched with operation 1. The form owns both, so callers must not delete the result, and
// the layout is loaded anew on each call that needs it.
TClientDataSet* TXsJbxxManForm::StudentFields()
{
    if (cdsXsJBXX.Active() && cdsXsJBXX.FieldCount() > 0)
        return &cdsXsJBXX;
    // A class node shows no record: the record's layout without rows.
    RecordLayout.SetData(OpenJbxx(1, QString(), QString(), QString(), QString(), CurNode.Level2Code));
    teqa::applyFieldDesc(kJbxx, RecordLayout);
    return &RecordLayout;
}

void TXsJbxxManForm::actModAllExecute()
{
    // The two caches go along by pointer, so the dialog works on the same rights and required
    // lists that ApplyNodeData has gathered for the nodes visited.
    if (ShowXsJbxxModForm(QString(), CurNode.Level1Code, CurNode.GradeCode, CurNode.ClassKindCode, HkszdSelectMode, XzSelectMode,
                          AddAllowed, StudentFields(), &FieldRights, &StageRequired)
        == QDialog::Accepted)
        RefreshStudentNode(CurNode.Level3Code, CurNode.Level3Name, true);
}

void TXsJbxxManForm::actImportExecute()
{
    // The wizard filters the town and community tables for its checks: the page's filters go
    // back as they were, whatever the wizard ends with.
    struct Kept {
        TClientDataSet* DataSet;
        QString Filter;
        bool Filtered;
    };
    QList<Kept> kept;
    // Saves filter text and switch separately, since a dataset can hold a filter that is turned
    // off. A code source that does not exist or has no dataset is left out.
    for (const char* name : {"dsXZ", "dsHKSZD"})
        if (TDataSource* source = CodeSource(QLatin1String(name)); source && source->DataSet())
            kept.append({source->DataSet(), source->DataSet()->Filter(), source->DataSet()->Filtered()});
    const auto restore = qScopeGuard([&kept] {
        for (const Kept& k : kept) {
            k.DataSet->SetFilter(k.Filter);
            k.DataSet->SetFiltered(k.Filtered);
        }
    });
    // Turns a code into its display text and gives an empty string when there is no data module or
    // no code, so the wizard can be opened in either case.
    const auto text = [](const char* code, const char* key, const char* textField, const QString& value) {
        QString t;
        if (MBDataModule && !value.isEmpty())
            MBDataModule->CodeToText(QLatin1String(code), QLatin1String(key), t, QLatin1String(textField), value);
        return t;
    };
    const bool imported = ShowImportXsForm(
        // From a class node no record is loaded: the wizard takes its columns from the record's layout.
        QString(), U("学生基本信息"), QStringLiteral("XS_JBXX"), QStringLiteral("xs3.xls"), StudentFields(), CurNode.Level1Code,
        CurNode.Level1Name, CurNode.GradeCode, text("NJ", "NJM", "NJSM", CurNode.GradeCode), CurNode.ClassKindCode,
        text("BJLX", "BJLXM", "BJLXSM", CurNode.ClassKindCode), HkszdSelectMode, XzSelectMode, &StageRequired,
        // Started from a class: its new students go there without a class column.
        CurNode.Level >= 2 ? CurNode.Level2Code : QString());
    if (imported && ControlPanel) {
        RefreshNode = CurNode;
        ControlPanel->RefreshIndexNode(RefreshNode, 2, 0);
    }
}

// ---- New record, checks, save

void TXsJbxxManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBaseNormalForm::DataSetAfterInsert(DataSet);
    if (!BasicTabShown()) {
        DateEdit("cdbeQSRQ")->setFocus();
        return;
    }
    // The defaults come from LoadedNode, and the checks before the post use the same node, so a
    // new pupil is filled in and checked against one class.
    const TNaviNode& node = LoadedNode;
    TDataSource* rxfs = CodeSource(QStringLiteral("dsRXFS"));
    // The asterisk that MarkStageRequired puts on the caption is the only sign here that the entry
    // mode is required, so the caption must be marked before a pupil is inserted.
    const bool entryModeRequired = Edit("cdbeRXFS")->EditLabel()->Caption().startsWith(QLatin1Char('*'));
    SetNewStudentDefaults(&DataSet, rxfs ? rxfs->DataSet() : nullptr, node.Level1Code, entryModeRequired,
                          node.ClassKindCode, node.Level2Name, node.Level2Code, node.GradeCode);
    Edit("cdbeXM")->setFocus();
}

// Hands both dates and the school year to the shared rule, which names the field at fault and the
// message to show. An empty date is passed as an invalid QDate, so the rule can tell it from a
// real one.
void TXsJbxxManForm::CheckLearningRecord(TClientDataSet& DataSet)
{
    TField* start = DataSet.FieldByName(QStringLiteral("QSRQ"));
    TField* end = DataSet.FieldByName(QStringLiteral("JSRQ"));
    // The server holds every history row to the same rule.
    const auto [field, fault] = protocol::student::LearningRecordFault(start->IsNull() ? QDate() : start->AsDateTime().ToDate(),
                                                                       end->IsNull() ? QDate() : end->AsDateTime().ToDate(),
                                                                       Edit("cdbeXN")->text(), SysInfo.XN);
    // Any name other than the two dates leads to the school year edit. That includes the name
    // returned for a row without a fault, where the choice has no effect because Check is then
    // given false.
    QWidget* at = field == QLatin1String("QSRQ")   ? static_cast<QWidget*>(DateEdit("cdbeQSRQ"))
                  : field == QLatin1String("JSRQ") ? static_cast<QWidget*>(DateEdit("cdbeJSRQ"))
                                                   : Edit("cdbeXN");
    Check(!fault.isEmpty(), fault, at);
}

void TXsJbxxManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    // The order keeps needless requests away: the checks that throw come first, so a faulty entry
    // never reaches the request for numbers below. The history tab has only its date and year rule
    // and leaves early.
    TManBaseNormalForm::DataSetBeforePost(DataSet);
    if (!BasicTabShown()) {
        CheckLearningRecord(DataSet);
        return;
    }
    const TNaviNode& node = LoadedNode;
    const QString sfz = Edit("cdbeSFZ")->text();
    CheckIdCardNumber(DataSet);
    teqa::CheckStudentRecordEntry(*this, pnlJbxx, DataSet, node.GradeCode, node.ClassKindCode, XzSelectMode, HkszdSelectMode);
    if (DataSet.State() == dsInsert) {
        // The server makes the numbers; nothing is sent without them.
        WorkData.SetData(OpenJbxx(3, node.Level3Code, sfz, QString(), QString(), node.Level2Code));
        const QString xjfh = FieldText(WorkData, "XJFH");
        DataSet.FieldByName(QStringLiteral("XH"))->SetAsString(FieldText(WorkData, "XH"));
        DataSet.FieldByName(QStringLiteral("XJFH"))->SetAsString(xjfh);
        // Skips the first character of XJFH and puts 'Y' before the next twelve:
        // "G123456789012345678" gives "Y123456789012", thirteen characters in all. A shorter XJFH
        // gives a shorter result, and an empty one leaves XNBH alone.
        if (IsCompulsoryGrade(node.GradeCode) && !xjfh.isEmpty())
            DataSet.FieldByName(QStringLiteral("XNBH"))->SetAsString(QLatin1Char('Y') + xjfh.mid(1, 12));
    } else if (ValueChanged(DataSet, "SFZ", sfz)) {
        QString message;
        // Asked only when the number of an existing pupil has changed, so saving other fields
        // costs no request. A count above zero stops the post with the server's message.
        const int holders = RemoteServerDataModule->GetSfzCount(node.Level3Code, sfz, message);
        Check(holders > 0, message, Edit("cdbeSFZ"));
    }
    // The setting is read once, on the first post for grade "11", and kept for later ones. An
    // empty answer would be asked for again.
    if (node.GradeCode == QLatin1String("11") && OnlyGrade11.isEmpty())
        OnlyGrade11 = RemoteServerDataModule->GetSysConfig(QStringLiteral("SF_SFZ_ONLY_11"), YesText);
    // Comes last because it may put a question to the user, which makes sense only for a record
    // that has passed the checks. By now a new pupil also has its XH, by which the roster search
    // tells it from others.
    WarnOfHeldClassNumber(DataSet);
}

// Two pupils of a class under one number mix up every list in class order: the user is asked
// before a second one is stored.
void TXsJbxxManForm::WarnOfHeldClassNumber(TClientDataSet& DataSet)
{
    // Numbers are compared as trimmed text, so "07" and "7" are different. An empty number is not
    // checked, and for an existing pupil only a changed one is, so an accepted duplicate is not
    // asked about at every save.
    const QString bnbh = FieldText(DataSet, "BNBH").trimmed();
    if (bnbh.isEmpty() || (DataSet.State() != dsInsert && !ValueChanged(DataSet, "BNBH", FieldText(DataSet, "BNBH"))))
        return;
    TClientDataSet roster;
    roster.SetData(OpenJbxx(protocol::open_xs_jbxx::Roster, QString(), QString(), QString(), QString(), LoadedNode.Level2Code));
    const QString xh = FieldText(DataSet, "XH");
    for (roster.First(); !roster.Eof(); roster.Next()) {
        // The pupil's own row is skipped by XH, otherwise a pupil already listed under this number
        // would clash with itself.
        if (FieldText(roster, "BNBH").trimmed() != bnbh || FieldText(roster, "XH") == xh)
            continue;
        if (UiSeams::MessageDlg(QString::fromUtf8(protocol::kClassNumberTakenText).arg(bnbh, FieldText(roster, "XM")), CcUi::mtWarning,
                                QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes) {
            Edit("cdbeBNBH")->setFocus();
            // The exception is what stops the post; returning would let it go on. The focus is set
            // first so that the user lands on the number to change.
            throw SilentAbort();
        }
        // One yes is enough: further pupils under the same number are not asked about.
        return;
    }
}

// ---- Actions

void TXsJbxxManForm::actShowPhotoExecute()
{
    // Closing the dataset empties the photo box, both when the box is unticked and when the node
    // or record has no photo to show.
    if (!chkShowPhoto->isChecked() || !PhotoBoxEnabled()) {
        cdsXsZP.Close();
        return;
    }
    // The photo shown may be the previous student's: it goes when this one's does not come.
    auto closeOnFailure = qScopeGuard([this] { cdsXsZP.Close(); });
    cdsXsZP.SetData(OpenJbxx(21, CurNode.Level3Code, QString(), QString(), QString(), CurNode.Level2Code));
    // Reached only once the new photo is in. If the request or SetData throws, this line is
    // skipped and the guard closes the dataset.
    closeOnFailure.dismiss();
}

void TXsJbxxManForm::actInsertExecute()
{
    // The user's tick is saved once per insert. After the first call the box is unticked, so a
    // second call before the tick is restored would save false and lose a choice of true.
    if (!m_photoTickSaved) {
        m_photoTickBeforeInsert = chkShowPhoto->isChecked();
        m_photoTickSaved = true;
    }
    chkShowPhoto->setChecked(false);
    // A new pupil has no photo yet: the one shown was the previous pupil's.
    cdsXsZP.Close();
    TJbxxManBaseForm::actInsertExecute();
}

void TXsJbxxManForm::RestorePhotoTick()
{
    // Does nothing while the new pupil is still being entered, so the saved tick survives until
    // the insert has ended.
    if (!m_photoTickSaved || cdsXsJBXX.State() == dsInsert)
        return;
    m_photoTickSaved = false;
    // A change made by setChecked sends no clicked signal, so this does not load the photo.
    // Whoever wants it shown calls actShowPhotoExecute afterwards, as actCancelExecute does.
    chkShowPhoto->setChecked(m_photoTickBeforeInsert);
}

void TXsJbxxManForm::actCancelExecute()
{
    TJbxxManBaseForm::actCancelExecute();
    // Goes on only when an insert has really been given up. After a cancelled edit of an existing
    // pupil no tick was saved, and the photo shown is still the right one.
    if (!BasicTabShown() || !m_photoTickSaved || cdsXsJBXX.State() == dsInsert)
        return;
    // The tick must be back first, because actShowPhotoExecute reads it to decide whether to load
    // the photo.
    RestorePhotoTick();
    actShowPhotoExecute();
}

void TXsJbxxManForm::actDeleteExecute()
{
    if (!BasicTabShown()) {
        TManBaseNormalForm::actDeleteExecute();
        return;
    }
    if (!ConfirmDelete("确实要永久删除学生%1吗?\r\n\r\n删除该学生将同时删除与该学生有关的成绩等所有信息，删除后不可恢复。"))
        return;
    // The request does the deleting, and its answer becomes the page's record. The index is then
    // moved to the pupil in that answer, so the page and the index stay together.
    cdsXsJBXX.SetData(OpenRecord(11));
    teqa::applyFieldDesc(kJbxx, cdsXsJBXX);
    RefreshStudentNode(FieldText(cdsXsJBXX, "XH"), FieldText(cdsXsJBXX, "XM"), true);
    // An answer without rows leaves no pupil to show a photo of. LoadPhotoRight goes by the pupil
    // at CurNode, so it must come after the index has been refreshed.
    if (!cdsXsJBXX.IsEmpty()) {
        LoadPhotoRight();
        actShowPhotoExecute();
    }
    UpdatePanelState();
}

void TXsJbxxManForm::AddActionRules()
{
    // Adding a history row needs only an open history. Adding a pupil needs a class or pupil node,
    // the grade's right and no unsaved changes, so a half-entered record is not dropped for a new
    // one.
    EnableWhen(actInsert, [this] {
        if (!BasicTabShown())
            return cdsXsGRJL.Active();
        return EditSource && (CurNode.Level == 2 || CurNode.Level == 3) && AddAllowed && !IsModified();
    });
    // On the history tab any existing row will do. On the basic tab DeleteAllowed is required too,
    // and LoadGradeRights clears it at a class node.
    EnableWhen(actDelete, [this] {
        TClientDataSet& ds = BasicTabShown() ? cdsXsJBXX : cdsXsGRJL;
        return ds.Active() && !ds.IsEmpty() && (!BasicTabShown() || (DeleteAllowed && !IsModified()));
    });
    EnableWhen({actBZR, actXX}, [this] { return !BasicTabShown() && cdsXsGRJL.Active() && !cdsXsGRJL.IsEmpty(); });
    const auto classTools = [this] { return BasicTabShown() && (CurNode.Level == 2 || CurNode.Level == 3) && !IsModified(); };
    EnableWhen({actPhoto, actImport, actShowClass, actModAll, actPicIn, actPicOut, actPicView}, classTools);
    // Changing a photo takes a single pupil and that pupil's photo right, whereas the class tools
    // above also work from a class node and do not look at the right.
    const auto student = [this] { return BasicTabShown() && CurNode.Level == 3 && !IsModified() && PhotoAllowed; };
    EnableWhen(actScan, student);
    // Deleting asks for more than scanning: a photo must be loaded and the box ticked, so the user
    // sees the picture that is about to go.
    EnableWhen(actDelZP, [this, student] { return student() && cdsXsZP.Active() && !cdsXsZP.IsEmpty() && chkShowPhoto->isChecked(); });
}
