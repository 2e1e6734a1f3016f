#include "kindergarten/YeJbxxMFrm.h"

#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/JbxxEditUtil.h"
#include "exchange/StudentRecordDesc.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ControlFrm.h"
#include "shell/IndexHints.h"
#include "shell/PageDesc.h"
#include "shell/SelectHkszdFrm.h"
#include "shell/SelectXzFrm.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffRequired;
using teqa::record::Holder;
using teqa::record::HouseholdRows;
namespace record = teqa::record;

constexpr int kBasicTab = 0;
constexpr int kClassTab = 1;

// The child's record: the student record's fields a kindergarten keeps, its entry date, health
// and kindergarten grade and state. Its sections take rows of their own.
const teqa::PageDesc kChild = {
    .DataSet = "cdsYeJBXX",
    .TableName = "YE_JBXX",
    .Fields = record::join<teqa::FieldDesc>({
        {{"BJBH", "班级", ftString, 8},
         {"BJMC", "班级", ftString, 20},
         {"SFZ", "学籍主号(身份证号)", ftString, 18},
         {"XM", "姓名", ftString, 30},
         {"XBM", "性别", ftString, 1},
         {"CSRQ", "出生日期", ftDateTime, 0, ffRequired}},
        record::householdFields(Holder::Child),
        {{"BNBH", "班内编号", ftString, 10},
         {"XJFH", "学籍辅号", ftString, 20},
         {"MZM", "民族", ftString, 2}},
        record::familyFields(Holder::Child),
        {{"GATQM", "港澳台侨", ftString, 1}},
        record::remarkFields(Holder::Child, "入园出园备注"),
        {{"RYRQ", "入园日期", ftDateTime},
         {"YEJKZKSM", "健康状况", ftString, 20},
         {"GUID_ID", "", ftString, 36, ffHidden},
         {"XGRQ", "", ftDateTime, 0, ffHidden},
         {"XGR", "", ftString, 30, ffHidden},
         {"LRRQ", "", ftDateTime, 0, ffHidden},
         {"LRR", "", ftString, 30, ffHidden},
         {"BS", "", ftString, 1, ffHidden},
         {"JYJSXM", "", ftString, 6, ffHidden},
         {"ISSEND", "", ftString, 1, ffHidden},
         {"XH", "", ftString, 21, ffHidden},
         {"YENJM", "", ftString, 2, ffHidden},
         {"XXDM", "", ftString, 10, ffHidden},
         {"YEZT", "", ftString, 2, ffHidden}},
    }),
    .Edits = record::join<teqa::EditDesc>({
        {{"cdbeXM", "XM", "姓名", EditKind::Text, "", 1, 0},
         {"cdbeBNBH", "BNBH", "班内编号", EditKind::Text, "", 1, 1},
         {"cdbeSFZ", "SFZ", "学籍主号", EditKind::Text, "", 2, 0},
         {"cdbeXJFH", "XJFH", "学籍辅号", EditKind::Text, "", 2, 2},
         {"cdbeXB", "XBM", "性别", EditKind::Code, "XB", 3, 0},
         {"cdbeCSRQ", "CSRQ", "出生日期", EditKind::Date, "", 3, 1},
         {"cdbeMZ", "MZM", "民族", EditKind::Code, "MZ", 4, 0},
         {"cdbeGATQ", "GATQM", "港澳台侨外", EditKind::Code, "GATQ", 4, 1},
         {"cdbeRYRQ", "RYRQ", "首次入园日期 ", EditKind::Date, "", 5, 0},
         {"cdbeYEJKZK", "YEJKZKSM", "健康状况", EditKind::CodeHelp, "YEJKZK", 5, 1}},
        record::householdEdits(7, HouseholdRows::Places),
        record::familyEdits(9, Holder::Child),
        record::remarkEdits(14, "入园出园备注"),
    }),
    .Sections = {{"常用", 0}, {"户籍", 6}, {"家庭", 8}},
    .Caption = "幼儿基本信息登记",
    .Info = "提示: 输入幼儿前请在左边索引栏中选择班级。幼儿以班内编号排序，位数不足请在前加'0'。",
};

// The whole class as texts.
const std::pair<const char*, const char*> kClassColumns[] = {
    {"BNBH", "班内编号"}, {"XM", "姓名"}, {"SFZ", "学籍主号(身份证号)"}, {"XBSM", "性别"}, {"CSRQ", "出生日期"},
    {"HKSXSM", "户籍省县"}, {"XZSM", "户籍镇/街"}, {"HKSZDSM", "户籍社区/村"}, {"XJFH", "学籍辅号"},
    {"YEJKZKSM", "健康状况"}, {"RYRQ", "入园日期"}, {"MZSM", "民族"}, {"FQ", "父亲"}, {"FQDW", "父亲单位职务"},
    {"MQ", "母亲"}, {"MQDW", "母亲单位职务"}, {"JHR", "监护人"}, {"JHRSJ", "监护人手机"}, {"JHRGXSM", "监护人与学生关系"},
    {"JTDZ", "家庭地址"}, {"JTYM", "家庭邮编"}, {"JTDH", "家庭电话"}, {"GATQSM", "港澳台侨"}, {"BZ", "入园出园备注"},
    {"BZ2", "备注"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"XGR", "修改人"}, {"XGRQ", "修改日期"}};

constexpr int kLeft = 80;
constexpr int kColumnWidth = 260;
constexpr int kTop = 8;
constexpr int kRowHeight = 32;
constexpr int kEditWidth = 160;

QPoint CellAt(int row, int column) { return QPoint(kLeft + column * kColumnWidth, kTop + row * kRowHeight); }

QString U(const char* text) { return QString::fromUtf8(text); }

QString FieldText(TClientDataSet& ds, const char* name)
{
    TField* field = ds.FindField(QLatin1String(name));
    return field ? field->AsString() : QString();
}

void EditIfBrowsing(TClientDataSet& ds)
{
    if (ds.State() != dsEdit && ds.State() != dsInsert)
        ds.Edit();
}

} // namespace

TYeJbxxManForm::TYeJbxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet, &kChild, false), cdsYeJBXX(*DescribedData()),
      dsYeJBXX(*DescribedSource())
{
    setWindowTitle(QStringLiteral("YeJbxxManForm"));
    DataLevels = nlClass | nlStudent;
    cdsClass.SetName(QStringLiteral("cdsClass"));
    WorkData.SetName(QStringLiteral("WorkData"));
    PageSources[kBasicTab] = &dsYeJBXX;
    PageSources[kClassTab] = &dsClass;
    actInsert->setToolTip(U("一次增加一个学生记录(Ctrl+A)"));

    pgcInfo = AddPageControl();
    pgcInfo->setObjectName(QStringLiteral("pgcInfo"));
    tabJBXX = AddSheet(pgcInfo, "tabJBXX", U("基本信息"));
    tabClass = AddSheet(pgcInfo, "tabClass", U("全班学生"));

    pnlJbxx = new QWidget(tabJBXX);
    pnlJbxx->setObjectName(QStringLiteral("pnlJbxx"));
    tabJBXX->layout()->addWidget(pnlJbxx);
    BuildDescribedPanel(pnlJbxx, 0, nullptr);
    // The notes beside the number edits; the auxiliary number stands a column further right to
    // leave the first note its room.
    for (const auto& [edit, note] : {std::pair{"cdbeSFZ", "(请输入身份证号)"}, std::pair{"cdbeXJFH", "(由系统自动生成)"}}) {
        auto* label = new QLabel(U(note), pnlJbxx);
        label->move(Edit(edit)->geometry().topRight() + QPoint(6, 4));
    }
    Edit("cdbeXM")->setToolTip(U("中间不能有空格"));
    findChild<QWidget*>(QStringLiteral("cdbeRYRQ"))->setToolTip(U("幼儿进入幼儿园读书日期"));
    Edit("cdbeJTYM")->SetKeySet(ksNumber);
    Edit("cdbeHKSX")->SetKeyMode(kmSX);

    // The place pickers ("选") at the right end of their edits.
    const auto picker = [this](const char* edit, const char* hint, void (TYeJbxxManForm::*handler)()) {
        auto* action = new QAction(U("选"), this);
        action->setToolTip(U(hint));
        addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] { UiSeams::Guard([this, handler] { (this->*handler)(); }); });
        TCcDBEdit* box = Edit(edit);
        box->resize(kEditWidth - 26, box->height());
        QPushButton* button = ActionButton(action, pnlJbxx);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(box->x() + kEditWidth - 24, box->y(), 24, box->height());
        return action;
    };
    actSelXZ = picker("cdbeXZ", "选择户口所在乡镇或街道", &TYeJbxxManForm::actSelXZExecute);
    actSelHKSZD = picker("cdbeHKSZD", "选择户口所在的社区或村", &TYeJbxxManForm::actSelHKSZDExecute);

    // Entry reactions as in the student register.
    Edit("cdbeSFZ")->OnExit = [this](QObject*) {
        UiSeams::Guard([this] {
            if (cdsYeJBXX.Active() && !Edit("cdbeXB")->ReadOnly())
                FillBirthSexFromIdCard(&cdsYeJBXX, Edit("cdbeSFZ")->text(), Edit("cdbeGATQ")->text(), Edit("cdbeXB")->text(),
                                       findChild<TCcDBDateEdit*>(QStringLiteral("cdbeCSRQ"))->text());
        });
    };
    Edit("cdbeFQ")->OnAfterExit = [this](QObject*) {
        UiSeams::Guard([this] {
            if (cdsYeJBXX.Active() && !Edit("cdbeJHR")->ReadOnly())
                SetDefaultGuardian(&cdsYeJBXX, Edit("cdbeFQ")->text(), Edit("cdbeJHR")->text(), Edit("cdbeJHRGX")->text());
        });
    };
    Edit("cdbeHKSX")->OnAfterExit = [this](QObject*) {
        UiSeams::Guard([this] {
            if (cdsYeJBXX.Active() && !Edit("cdbeXZ")->ReadOnly())
                SetOutsideHkTexts(&cdsYeJBXX, Edit("cdbeHKSX")->text(), Edit("cdbeXZ")->text(), XzSelectMode, HkszdSelectMode,
                                  Edit("cdbeHKSZD")->text());
        });
    };
    Edit("cdbeXZ")->OnBeforeEnter = [this](QObject*, bool&) {
        if (Edit("cdbeXZ")->KeyMode() != kmNone)
            FilterXzByCounty(Edit("cdbeHKSX"), Edit("cdbeXZ"));
    };
    Edit("cdbeHKSZD")->OnBeforeEnter = [this](QObject*, bool&) {
        if (Edit("cdbeHKSZD")->KeyMode() != kmNone)
            SetHkTownDefaults(Edit("cdbeHKSZD"), Edit("cdbeXZ"));
    };
    for (const char* name : {"cdbeSFZ", "cdbeXZ", "cdbeHKSZD", "cdbeJHRGX"})
        Edit(name)->installEventFilter(this);
    pnlJbxx->setMinimumSize(CellAt(0, 3).x() + 110, pnlJbxx->minimumHeight() + kRowHeight);

    dbgClass = new TDBGridEhVorendEx(tabClass);
    dbgClass->setObjectName(QStringLiteral("dbgClass"));
    dbgClass->SetUseMultiTitle(true);
    dbgClass->SetReadOnly(true);
    for (const auto& [field, title] : kClassColumns)
        dbgClass->AddColumn(QLatin1String(field), U(title));
    tabClass->layout()->addWidget(dbgClass);

    pgcInfo->setCurrentIndex(kBasicTab);
    connect(pgcInfo, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_switching)
            UiSeams::Guard([this, index] { SheetRequested(index); });
    });
    UpdateActions();
}

TYeJbxxManForm::~TYeJbxxManForm()
{
    if (MBDataModule)
        for (const char* name : {"dsXZ", "dsHKSZD"}) {
            try {
                ClearDataSetFilter(MBDataModule->CodeTableSource(QLatin1String(name)));
            } catch (...) {
                // A source that cannot load has no filter of this page.
            }
        }
}

TCcDBEdit* TYeJbxxManForm::Edit(const char* AName) const { return findChild<TCcDBEdit*>(QLatin1String(AName)); }

TDataSource* TYeJbxxManForm::CodeSource(const QString& AName) const
{
    return MBDataModule ? MBDataModule->CodeTableSource(AName) : nullptr;
}

QByteArray TYeJbxxManForm::OpenYeJbxx(int AOp, const QString& AXH, const QString& AValue)
{
    return teqa::openProc(QStringLiteral("open_ye_jbxx"), AOp,
                          {AXH, CurNode.Level1Code, CurNode.Level2Code, CurNode.GradeCode, SysInfo.XN, SysInfo.XQ, AValue, QString()});
}

bool TYeJbxxManForm::BasicTabShown() const { return pgcInfo->currentIndex() == kBasicTab; }

QWidget* TYeJbxxManForm::RequiredPanel() const { return BasicTabShown() ? pnlJbxx : nullptr; }

void TYeJbxxManForm::MarkRequired() { MarkRequiredFields(tabJBXX, &dsYeJBXX); }

void TYeJbxxManForm::ApplyPlaceEntryModes()
{
    ReadPlaceEntryModes(XzSelectMode, HkszdSelectMode);
    SetCodeEditMode(Edit("cdbeHKSZD"), HkszdSelectMode == YesText, CodeSource(QStringLiteral("dsHKSZD")));
    SetCodeEditMode(Edit("cdbeXZ"), XzSelectMode == YesText, CodeSource(QStringLiteral("dsXZ")));
}

// ---- Node and tabs

void TYeJbxxManForm::NodeArriving()
{
    cdsYeJBXX.Close();
    // The class list stays while the node stays in its class.
    if (CurNode.Level1Code != LoadedNode.Level1Code || CurNode.Level2Code != LoadedNode.Level2Code)
        cdsClass.Close();
}

void TYeJbxxManForm::LoadPage()
{
    if (BasicTabShown()) {
        cdsYeJBXX.SetData(OpenYeJbxx(1, CurNode.Level3Code));
        teqa::applyFieldDesc(kChild, cdsYeJBXX);
        SetDataSource(&dsYeJBXX);
    } else {
        cdsClass.SetData(OpenYeJbxx(2, CurNode.Level3Code));
        SetDataSource(&dsClass);
    }
}

void TYeJbxxManForm::ApplyNode()
{
    const int level = CurNode.Level;
    if (level == 2 || level == 3) {
        if (!BasicTabShown()) {
            if (!cdsClass.Active())
                LoadPage();
            if (level == 3)
                cdsClass.Locate(QStringLiteral("XH"), CurNode.Level3Code);
        } else {
            ApplyPlaceEntryModes();
            if (level == 3 && !cdsYeJBXX.Active())
                LoadPage();
        }
    } else {
        cdsYeJBXX.Close();
        cdsClass.Close();
    }
    const QString suffix = level >= 2 ? QLatin1Char('(') + CurNode.Level2Name + QLatin1Char(')') : QString();
    SetPanelCaption(U("幼儿基本信息登记%1").arg(suffix));
    HintNoYeClass(level, CurNode.Level1Name, ShowEmptyHint);
    UpdatePanelState();
    SetLoadedNode(&CurNode);
    ShowDataSetState(EditDataSet());
    UpdateActions();
}

void TYeJbxxManForm::SheetRequested(int AIndex)
{
    // The tab widget has switched already: the old tab is put back while the page decides.
    if (AIndex == m_sheet)
        return;
    m_switching = true;
    pgcInfo->setCurrentIndex(m_sheet);
    m_switching = false;
    if (IsModified()) {
        UiSeams::MessageDlg(U("请先保存当前窗体数据！"), CcUi::mtError, QMessageBox::Ok);
        return;
    }
    m_switching = true;
    pgcInfo->setCurrentIndex(AIndex);
    m_switching = false;
    m_sheet = AIndex;
    // The whole class is read again each time it is shown.
    if (!BasicTabShown())
        cdsClass.Close();
    SetDataSource(PageSources[m_sheet]);
    ApplyNode();
}

void TYeJbxxManForm::RefreshChildNode(const QString& AXH, const QString& AXM, bool AForce)
{
    if (!AForce && !m_nodeTextsChanged)
        return;
    m_nodeTextsChanged = false;
    RefreshNode = CurNode;
    RefreshNode.Level3Code = AXH;
    RefreshNode.Level3Name = AXM;
    if (ControlPanel)
        ControlPanel->RefreshIndexNode(RefreshNode, 2, 0);
}

void TYeJbxxManForm::UpdatePanelState()
{
    if (!BasicTabShown())
        return;
    const bool inserting = cdsYeJBXX.Active() && cdsYeJBXX.State() == dsInsert;
    const bool readOnly = !inserting && (!cdsYeJBXX.Active() || cdsYeJBXX.IsEmpty() || CurNode.Level != 3);
    SetContainerReadOnly(pnlJbxx, readOnly, BtnFaceColor());
    // The number is the server's.
    Edit("cdbeXJFH")->SetReadOnly(true);
    SetControlColor(Edit("cdbeXJFH"), BtnFaceColor());
}

// ---- Opening

void TYeJbxxManForm::AfterOpen()
{
    const QStringList sources{"dsXB", "dsMZ", "dsSX", "dsGATQ", "dsJHRGX", "dsYEJKZK", "dsXZ", "dsHKSZD"};
    if (MBDataModule)
        MBDataModule->CodeTableSources(sources);
    TManBaseNormalForm::AfterOpen();
    if (MBDataModule)
        teqa::bindDescribedCodeSources(kChild, pnlJbxx, CcHintWnd,
                                       [this](const QString& code) { return CodeSource(QStringLiteral("ds") + code); });
    dbgClass->SetDataSource(&dsClass);
    pgcInfo->setCurrentIndex(kBasicTab);
    m_sheet = kBasicTab;
    SetDataSource(&dsYeJBXX);
    TableName = QStringLiteral("YE_JBXX");
    UsesIndex = true;
    ShowEmptyHint = true;
}

// ---- Entry

bool TYeJbxxManForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    auto* edit = qobject_cast<TCcDBEdit*>(AWatched);
    if (!edit || AEvent->type() != QEvent::KeyPress || edit->ReadOnly())
        return TManBaseNormalForm::eventFilter(AWatched, AEvent);
    bool taken = false;
    UiSeams::Guard([&] { taken = RecordEditKeyPress(edit, static_cast<QKeyEvent*>(AEvent), cdsYeJBXX, edit == Edit("cdbeSFZ")); });
    return taken;
}

void TYeJbxxManForm::actSelXZExecute()
{
    const QString county = FieldText(cdsYeJBXX, "HKSXM");
    Check(county.isEmpty(), U("请先设置好户籍省县！"), nullptr);
    QString town;
    if (SelectXz(QString(), SysInfo.AppId, U("户籍所在乡镇/街道选择(%1)").arg(Edit("cdbeHKSX")->text()), town, county)
        == QDialog::Accepted) {
        EditIfBrowsing(cdsYeJBXX);
        cdsYeJBXX.FieldByName(QStringLiteral("XZSM"))->SetAsString(town);
    }
}

void TYeJbxxManForm::actSelHKSZDExecute()
{
    const QString townText = FieldText(cdsYeJBXX, "XZSM");
    Check(townText.isEmpty(), U("请先设置好户籍所在镇/街！"), nullptr);
    const QString countyText = Edit("cdbeHKSX")->text();
    const QString suffix = countyText.isEmpty() ? QString() : QLatin1Char('(') + countyText + QLatin1Char(')');
    QString place;
    if (SelectHkszd(QString(), SysInfo.AppId, U("户籍所在村/居委会选择%1").arg(suffix), place,
                    CodeOfText(QStringLiteral("XZ"), QStringLiteral("XZSM"), QStringLiteral("XZM"), townText),
                    FieldText(cdsYeJBXX, "HKSXM"))
        == QDialog::Accepted) {
        EditIfBrowsing(cdsYeJBXX);
        cdsYeJBXX.FieldByName(QStringLiteral("HKSZDSM"))->SetAsString(place);
    }
}

void TYeJbxxManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBaseNormalForm::DataSetAfterInsert(DataSet);
    const TNaviNode& node = LoadedNode;
    NewChildDefaults(&DataSet, node.Level1Code, node.GradeCode, node.Level2Name, node.Level2Code);
    Edit("cdbeXM")->setFocus();
}

void TYeJbxxManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBaseNormalForm::DataSetBeforePost(DataSet);
    const TNaviNode& node = LoadedNode;
    const QString name = Edit("cdbeXM")->text();
    QString message;
    if (SameSexBirth.isEmpty())
        SameSexBirth = RemoteServerDataModule->GetSysConfig(QStringLiteral("SF_SFZ_SAME_XBCSRQ"), YesText);
    const bool compareSexBirth = SameSexBirth == YesText;
    int code = -1;
    Check(!CheckIdCardNo(FieldText(DataSet, "GATQM"), Edit("cdbeSFZ")->text(), name, code, message,
                         compareSexBirth ? DateFieldText(DataSet, "CSRQ") : QString(),
                         compareSexBirth ? FieldText(DataSet, "XBM") : QString()),
          message, Edit("cdbeSFZ"));
    const QString postcode = Edit("cdbeJTYM")->text();
    Check(!postcode.isEmpty() && postcode.size() != 6, U("邮政编码长度应为6位"), Edit("cdbeJTYM"));
    Check(!HouseholdCountyTextFits(Edit("cdbeHKSX")->text()),
          U("户籍省县不符要求!\r\n\r\n本省内学生的户籍省县必须是县(市、区)级行政区划，\r\n不能为省、地级市、市辖区或市辖县"), nullptr);
    const QString hksxm = FieldText(DataSet, "HKSXM");
    const THkCodes codes = XzSelectMode == YesText || HkszdSelectMode == YesText ? HouseholdCodes(DataSet, false) : THkCodes();
    Check(!CheckHkRelations(XzSelectMode, HkszdSelectMode, hksxm, message, name, codes), message, nullptr);
    Check(!CheckGatqForHk(hksxm, FieldText(DataSet, "GATQM"), name, message), message, nullptr);
    if (DataSet.State() == dsInsert) {
        // The server gives the numbers; nothing is sent without them.
        WorkData.SetData(OpenYeJbxx(3, node.Level3Code, Edit("cdbeSFZ")->text()));
        DataSet.FieldByName(QStringLiteral("XH"))->SetAsString(FieldText(WorkData, "XH"));
        DataSet.FieldByName(QStringLiteral("XJFH"))->SetAsString(FieldText(WorkData, "XJFH"));
    }
}

void TYeJbxxManForm::SaveData()
{
    if (!BasicTabShown())
        return;
    if (cdsYeJBXX.Active() && (cdsYeJBXX.State() == dsEdit || cdsYeJBXX.State() == dsInsert))
        cdsYeJBXX.Post();
    // What the index tree shows of the child: number, name, in-class number and sex.
    m_nodeTextsChanged = false;
    if (cdsYeJBXX.Active() && cdsYeJBXX.ChangeCount() > 0) {
        m_nodeTextsChanged = cdsYeJBXX.UpdateStatus() == usInserted;
        for (const char* field : {"SFZ", "XM", "BNBH", "XBM"})
            m_nodeTextsChanged = m_nodeTextsChanged
                                 || FieldText(cdsYeJBXX, field) != cdsYeJBXX.FieldByName(QLatin1String(field))->OldValue().toString();
    }
    TManBaseNormalForm::SaveData();
    UpdatePanelState();
    RefreshChildNode(FieldText(cdsYeJBXX, "XH"), FieldText(cdsYeJBXX, "XM"), false);
}

// ---- Actions

void TYeJbxxManForm::actInsertExecute()
{
    if (BasicTabShown() && CurNode.Level == 2 && !cdsYeJBXX.Active())
        LoadPage();
    TManBaseNormalForm::actInsertExecute();
    UpdatePanelState();
}

void TYeJbxxManForm::actDeleteExecute()
{
    QApplication::beep();
    const QString text = U("确实要永久删除学生%1吗?\r\n\r\n删除该学生将同时删除与该学生有关的所有信息，删除后不可恢复。")
                             .arg(Edit("cdbeXM")->text());
    if (UiSeams::MessageDlg(text, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString xh = FieldText(cdsYeJBXX, "XH");
    const QString xm = FieldText(cdsYeJBXX, "XM");
    cdsYeJBXX.SetData(OpenYeJbxx(11, xh));
    teqa::applyFieldDesc(kChild, cdsYeJBXX);
    RefreshChildNode(xh, xm, true);
    UpdatePanelState();
    UpdateActions();
}

void TYeJbxxManForm::actInsertUpdate()
{
    actInsert->setEnabled(!ProgressShown() && BasicTabShown() && (CurNode.Level == 2 || CurNode.Level == 3) && !IsModified());
}

void TYeJbxxManForm::actDeleteUpdate()
{
    actDelete->setEnabled(!ProgressShown() && BasicTabShown() && cdsYeJBXX.Active() && !cdsYeJBXX.IsEmpty() && !IsModified());
}

void TYeJbxxManForm::UpdateActions()
{
    TManBaseNormalForm::UpdateActions();
    if (!actSelHKSZD)
        return;
    const auto pickerEnabled = [this](const char* edit, const QString& mode) {
        return BasicTabShown() && mode != YesText && !Edit(edit)->ReadOnly() && cdsYeJBXX.Active() && !ProgressShown();
    };
    actSelXZ->setEnabled(pickerEnabled("cdbeXZ", XzSelectMode));
    actSelHKSZD->setEnabled(pickerEnabled("cdbeHKSZD", HkszdSelectMode));
}
