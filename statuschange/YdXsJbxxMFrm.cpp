/*
 * Builds a one-record entry page from the kEntry description and registers the finished record
 * through one server call. PageActivated takes the YdData handed over: a modification opens its
 * record at once, while a new registration stays locked until actSelBjExecute has picked a class.
 * Both ways then run OpenStudentRecord and ApplyClassFilters, which rely on ClassCode, GradeCode
 * and ClassType being set. SaveData checks the identity number, posts the record through the
 * checks of DataSetBeforePost and sends it as a positional list, whereas a photo is saved as soon
 * as it is read in. WorkData is a scratch dataset that one server reply after another overwrites,
 * so a reply has to be read before the next call.
 */
#include "statuschange/YdXsJbxxMFrm.h"
#include "statuschange/YdListUtils.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcDBImage.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/JbxxEditUtil.h"
#include "exchange/JbxxEntryRules.h"
#include "exchange/StudentRecordDesc.h"
#include "exchange/XsJbxxScanFrm.h"
#include "platform/dataset/AppError.h"
#include "shell/PageDesc.h"
#include "shell/SelectHkszdFrm.h"
#include "shell/SelectOneFrm.h"
#include "shell/SelectXzFrm.h"
#include "statuschange/YdIncreaseDlgs.h"
#include "core/SystemFlags.h"
#include "protocol/StatusChange.h"
#include "protocol/Values.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>

namespace {

using teqa::EditKind;
using teqa::ffRequired;
using teqa::record::Holder;
using teqa::record::HouseholdRows;
namespace record = teqa::record;

// The record's edits (the student record's fields); rows 0 to 2 hold the change's own edits.
const teqa::PageDesc kEntry = {
    .DataSet = "cdsXsJBXX",
    .TableName = "XS_JBXX",
    .Fields = {{"CSRQ", "出生日期", ftDateTime, 0, ffRequired}},
    .Edits = record::join<teqa::EditDesc>({
        record::basicEdits(4, {{"XM", "CYM"}, {"SFZ", "XJFH"}, {"CSRQ", "XBM"}, {"MZM", "TJM"}, {"ZZMMM", "GATQM"},
                               {"RXFSSM", "SXZF", "YBYXX"}, {"BNBH", "XNBH", "SFZS"}, {"SFXQJY"}},
                           {{"XJFH", "原学籍辅号"}}),
        record::householdEdits(13, HouseholdRows::RemarkBesideTown),
        // This page's own caption of the parents' mobile numbers.
        record::familyEdits(16, Holder::Pupil, "父母或监护人手机"),
        {{"cdbeTC", "TC", "特长", EditKind::Text, "", 22, 0, 3}},
        record::remarkEdits(23),
    }),
};

// A field as the registration call sends it: dates as "yyyy-MM-dd".
QString SentText(TClientDataSet& ds, const char* name)
{
    // A missing field and a null one both give empty text, so the value still takes its place in
    // the positional list of SaveData.
    TField* field = ds.FindField(QLatin1String(name));
    if (!field || field->IsNull())
        return QString();
    // The time of day is dropped: 2012-09-01 08:30 goes out as "2012-09-01".
    if (field->DataType() == ftDate || field->DataType() == ftDateTime)
        return field->AsDateTime().ToDate().toString(Qt::ISODate);
    return field->AsString();
}

// A row that OpenStudentRecord has just appended is still in dsInsert and is left in that state;
// only a browsed row is switched to editing.
void EditIfBrowsing(TClientDataSet& ds)
{
    if (ds.State() != dsEdit && ds.State() != dsInsert)
        ds.Edit();
}

// The record's values of the registration call, in the order the server reads them.
const char* const kRecordOrder[] = {"MZM", "XBM", "ZZMMM", "HKLBM", "CYM", "CSRQ", "JTDZ", "JTDH", "JHRSJ", "JTYM", "BZ",
                                    "PY", "BNBH", "SFZS", "HKSXM", nullptr, "HKBZ", "JHR", "SFZ", "XJFH", nullptr, "TJM",
                                    "SFXQJY", "YBYXX", "SXZF", "GATQM", "TC", "FQ", "FQDW", "MQ", "MQDW", "XNBH", "XZSM",
                                    "HKSZDSM", "JTXZSM", "JTHKSZDSM", "RXFSSM", "BZ2", "RXNF", "JHRGXSM"};

// The sources ClearCodeFilters resets: the three that ApplyClassFilters narrows by class, and the
// town and community sources. A filter put on a further shared source has to be listed here as
// well, or it outlives the page.
const char* const kFilteredSources[] = {"dsZZMM", "dsTJ", "dsRXFS", "dsXZ", "dsXZ2", "dsHKSZD", "dsHKSZD2"};

// Null as long as there is no MBDataModule, so callers either test the module first or test the
// result.
TDataSource* Source(const char* name) { return MBDataModule ? MBDataModule->CodeTableSource(QLatin1String(name)) : nullptr; }

} // namespace

// The record's dataset and source are references to the base's described pair; only the photo,
// class list and work datasets are members of this page. The enabled rules and exit handlers set
// up here are lambdas that look at the page's state when they are called, not at the time of
// construction.
TYdXsJbxxManForm::TYdXsJbxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet, &kEntry, false), cdsXsJBXX(*DescribedData()), dsXsJBXX(*DescribedSource())
{
    setWindowTitle(QStringLiteral("YdXsJbxxManForm"));
    cdsXsZP.SetName(QStringLiteral("cdsXsZP"));
    cdsBj.SetName(QStringLiteral("cdsBj"));
    WorkData.SetName(QStringLiteral("WorkData"));
    // Only the page's own buttons: the inherited close, insert, delete and cancel do nothing here.
    HideBaseActions({actClose, actInsert, actDelete, actCancel}, TBaseKey::Off);

    ScrollBox = new QScrollArea(pnlMain);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    // The panel keeps the fixed size set further down and scrolls, instead of being squeezed to
    // the viewport.
    ScrollBox->setWidgetResizable(false);
    pnlRecord = new QWidget;
    pnlRecord->setObjectName(QStringLiteral("pnlRecord"));
    ScrollBox->setWidget(pnlRecord);
    pnlMain->layout()->addWidget(ScrollBox);
    // Has to run before the Edit() and DateEdit() calls below, which look up by name the edits
    // described in kEntry.
    BuildDescribedPanel(pnlRecord, 0, nullptr);
    teqa::record::markRecordInputs(pnlRecord);

    // Each header takes the row just above its group. The basic edits start at row 4 and are
    // described in eight groups, filling rows 4 to 11, so the next header stands at 12 and the
    // household edits begin at 13. Moving a group in kEntry means moving its header here too.
    const std::pair<const char*, int> sections[] = {{"变更信息", 0}, {"常用", 3}, {"户籍", 12}, {"家庭", 15}, {"其它", 21}};
    for (const auto& [caption, row] : sections) {
        auto* header = new QLabel(U(caption), pnlRecord);
        header->setStyleSheet(QStringLiteral("background: #87ceeb; font-weight: bold; padding: 2px 8px"));
        header->setGeometry(8, teqa::cellRect(row, 0).top() + 4, teqa::cellRect(0, 3).left() - 20, 22);
    }
    // The change's own edits, backed by no field.
    auto plain = [this](TCcEdit*& edit, const char* name, const char* caption, int row, int column) {
        edit = new TCcEdit(pnlRecord);
        edit->setObjectName(QLatin1String(name));
        edit->EditLabel()->SetCaption(U(caption));
        edit->setGeometry(teqa::cellRect(row, column));
    };
    plain(cedtXBJ, "cedtXBJ", "*编入班级", 1, 0);
    cedtXBJ->resize(teqa::cellRect(1, 0, 2).width() - 30, teqa::PanelGrid::EditHeight);
    // The class is chosen through actSelBj, which sets ClassCode, grade and type together; typed
    // text could set none of them.
    cedtXBJ->setReadOnly(true);
    plain(cedtYBJ, "cedtYBJ", "*原学校班级", 1, 2);
    plain(cedtYSXM, "cedtYSXM", "来源省县", 2, 0);
    cedtYSXM->SetKeyMode(kmSX);
    plain(cedtYY, "cedtYY", "*增加原因", 2, 1);

    auto action = [this](QAction*& a, const char* name, const char* caption, const char* hint, void (TYdXsJbxxManForm::*handler)(),
                         TEnabledRule rule, const TButtonPlace& place = {}) {
        a = AddPageAction(U(caption), U(hint), handler, std::move(rule), place);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    // These rules run again later, so they read the dataset and ClassCode afresh. An open record
    // without a class is not enough for the photo or the restore.
    const auto open = [this] { return cdsXsJBXX.Active(); };
    const auto onRecord = [this, open] { return open() && !cdsXsJBXX.IsEmpty() && !ClassCode.isEmpty(); };
    // Before the first choice the whole panel is read-only, but the dataset is closed, so the test
    // of open() keeps the button usable. Once a restore has locked the name, the class can no
    // longer be changed, and a registered change never offers the choice.
    action(actSelBj, "actSelBj", "选择", "选择要编入的班级", &TYdXsJbxxManForm::actSelBjExecute,
           [this, open] { return !YdData.IsModify && !(open() && Edit("cdbeXM")->ReadOnly()); });
    QPushButton* choose = ActionButton(actSelBj, pnlRecord);
    choose->setObjectName(QStringLiteral("btnSelBj"));
    choose->setGeometry(cedtXBJ->x() + cedtXBJ->width() + 4, cedtXBJ->y(), 48, 24);

    // The last member points to the mode text instead of copying it, because ApplyPlaceEntryModes
    // fills the modes only when the page is activated.
    const std::tuple<QAction**, const char*, const char*, const char*, void (TYdXsJbxxManForm::*)(), const QString*> pickers[] = {
        {&actSelXZ, "actSelXZ", "cdbeXZ", "选择户口所在乡镇或街道", &TYdXsJbxxManForm::actSelXZExecute, &XzSelectMode},
        {&actSelHKSZD, "actSelHKSZD", "cdbeHKSZD", "选择户口所在的社区或村", &TYdXsJbxxManForm::actSelHKSZDExecute, &HkszdSelectMode},
        {&actSelJTXZ, "actSelJTXZ", "cdbeJTXZ", "选择家庭所在乡镇或街道", &TYdXsJbxxManForm::actSelJTXZExecute, &XzSelectMode},
        {&actSelJTHKSZD, "actSelJTHKSZD", "cdbeJTHKSZD", "选择家庭所在的社区或村", &TYdXsJbxxManForm::actSelJTHKSZDExecute,
         &HkszdSelectMode}};
    for (const auto& [slot, name, edit, hint, handler, mode] : pickers) {
        // The captures are written as edit = edit and mode = mode because a structured binding
        // cannot be captured directly in C++17.
        action(*slot, name, "选", hint, handler, [this, edit = edit, mode = mode] { return PickerEnabled(edit, *mode); });
        QPushButton* b = ActionButton(*slot, pnlRecord);
        // Tab passes over these buttons, and a click on one does not take the focus from the edit
        // being filled in.
        b->setFocusPolicy(Qt::NoFocus);
        teqa::placeBeside(Edit(edit), b);
    }

    // The photo comes from cdsXsZP, not from the record; AfterOpen attaches its source.
    dbiZP = new TCcDBImage(pnlRecord);
    dbiZP->setObjectName(QStringLiteral("dbiZP"));
    dbiZP->setGeometry(QRect(teqa::cellRect(4, 2).topLeft(), QSize(110, 154)));
    dbiZP->SetDataField(QStringLiteral("ZP"));
    dbiZP->setAttribute(Qt::WA_StyledBackground);
    dbiZP->setStyleSheet(QStringLiteral("border: 1px solid gray"));
    pnlRecord->resize(teqa::cellRect(0, 3).left() + 20, teqa::cellRect(25, 0).top());

    Edit("cdbeXNBH")->setToolTip(U("义务段如果不填，系统将产生缺省编号"));
    Edit("cdbeSXZF")->SetKeySet(ksReal);
    Edit("cdbeSXZF")->SetMaxLength(5);
    Edit("cdbeJTYM")->SetKeySet(ksNumber);
    Edit("cdbeJTDH")->SetKeySet(ksPhone);
    Edit("cdbeJHRSJ")->SetKeySet(ksNumber);
    for (const char* county : {"cdbeHKSX", "cdbeJG"})
        Edit(county)->SetKeyMode(kmSX);
    // These three edits send their key presses through eventFilter, which passes them to
    // RecordEditKeyPress.
    Edit("cdbeSFZ")->installEventFilter(this);
    for (const char* name : {"cdbeXZ", "cdbeJTXZ"})
        Edit(name)->installEventFilter(this);
    // Leaving the identity number may fill in birth date and sex. Nothing is filled if either
    // target is read-only, as both are in a modification and after a restore.
    // BirthFilledFromNumber is kept between calls, so that a corrected number can replace what the
    // earlier one filled in.
    Edit("cdbeSFZ")->OnExit = [this](QObject*) {
        UiSeams::Guard([this] {
            if (cdsXsJBXX.Active() && !Edit("cdbeXB")->ReadOnly() && !DateEdit("cdbeCSRQ")->ReadOnly())
                FillBirthSexFromIdCard(&cdsXsJBXX, Edit("cdbeSFZ")->text(), Edit("cdbeGATQ")->text(), Edit("cdbeXB")->text(),
                                       DateEdit("cdbeCSRQ")->text(), &BirthFilledFromNumber);
        });
    };
    // Runs after the father's edit is left and hands over the current guardian texts; it does
    // nothing unless both the guardian and the relation can be edited.
    Edit("cdbeFQ")->OnAfterExit = [this](QObject*) {
        UiSeams::Guard([this] {
            if (cdsXsJBXX.Active() && !Edit("cdbeJHR")->ReadOnly() && !Edit("cdbeJHRGX")->ReadOnly())
                SetDefaultGuardian(&cdsXsJBXX, Edit("cdbeFQ")->text(), Edit("cdbeJHR")->text(), Edit("cdbeJHRGX")->text());
        });
    };
    Edit("cdbeHKSX")->OnAfterExit = [this](QObject*) {
        UiSeams::Guard([this] {
            if (cdsXsJBXX.Active() && !Edit("cdbeXZ")->ReadOnly() && !Edit("cdbeHKSZD")->ReadOnly())
                SetOutsideHkTexts(&cdsXsJBXX, Edit("cdbeHKSX")->text(), Edit("cdbeXZ")->text(), XzSelectMode, HkszdSelectMode,
                                  Edit("cdbeHKSZD")->text());
        });
    };
    // The town table is narrowed at the moment of entry, so it follows the county that stands in
    // cdbeHKSX just then. An edit with key mode kmNone does not look up codes and needs no filter.
    Edit("cdbeXZ")->OnBeforeEnter = [this](QObject*, bool&) {
        if (Edit("cdbeXZ")->KeyMode() != kmNone && !Edit("cdbeXZ")->ReadOnly())
            FilterXzByCounty(Edit("cdbeHKSX"), Edit("cdbeXZ"));
    };

    lblInfo->setText(QStringLiteral("提示：请先选择要编入的班级后再登记其他信息。"));
    actSave->setText(QStringLiteral("保存(S)"));
    action(actScan, "actScan", "照片录入", "从文件中读入照片", &TYdXsJbxxManForm::actScanExecute, onRecord, OnFuncPanelNoFocus);
    action(actReturn, "actReturn", "返回", "", &TYdXsJbxxManForm::actReturnExecute, {}, OnFuncPanelNoFocus);
    // Only a number that can still be corrected is offered for checking; it is read-only in a
    // modification and after a restore that found it valid.
    action(actCheckSFZ, "actCheckSFZ", "身份证检查", "验证身份证正确性和唯一性，恢复以前档案", &TYdXsJbxxManForm::actCheckSFZExecute,
           [this, open] { return open() && !Edit("cdbeSFZ")->text().isEmpty() && !Edit("cdbeSFZ")->ReadOnly(); },
           OnFuncPanelNoFocus);
    action(actRestore, "actRestore", "恢复档案", "", &TYdXsJbxxManForm::actRestoreExecute,
           [this, onRecord] { return !YdData.IsModify && onRecord(); }, OnFuncPanelNoFocus);
    // One record: the page neither adds nor deletes rows, nor takes a change back.
    EnableWhen({actInsert, actDelete, actCancel}, [] { return false; });
}

TYdXsJbxxManForm::~TYdXsJbxxManForm()
{
    // The code tables' sources live for the run: the filters this page set go with it.
    if (m_filtered)
        ClearCodeFilters();
    // The members, among them cdsXsZP and dsXsZP, are destroyed right after this body, while the
    // widgets live on until their Qt parents delete them. Detaching first keeps the image and the
    // edits from reaching a source that is gone.
    dbiZP->SetDataSource(nullptr);
    BindDataSource(pnlRecord, nullptr);
}

// Each source has its own try, so one that fails does not leave the others filtered. Nothing may
// escape from here, since the destructor calls it too.
void TYdXsJbxxManForm::ClearCodeFilters()
{
    for (const char* name : kFilteredSources) {
        try {
            ClearDataSetFilter(Source(name));
        } catch (...) {
            // A source that cannot load carries no filter of this page.
        }
    }
}

// ---- Opening and activation

void TYdXsJbxxManForm::AfterOpen()
{
    if (MBDataModule)
        MBDataModule->CodeTableSources({"dsXB", "dsMZ", "dsZZMM", "dsSX", "dsSX2", "dsHKLB", "dsTJ", "dsGATQ", "dsRXFS", "dsJHRGX",
                                        "dsSX3", "dsXZ", "dsXZ2", "dsHKSZD", "dsHKSZD2"});
    TManBaseNormalForm::AfterOpen();
    if (MBDataModule) {
        // The shared sources: the class narrows student kinds, entry modes and political status.
        teqa::bindDescribedCodeSources(kEntry, pnlRecord, CcHintWnd, [](const QString& code) { return Source(("ds" + code).toLatin1().constData()); });
        // These bindings follow the described ones so that they have the last word. The
        // household's and the family's places use different sources: dsXZ and dsHKSZD for the one,
        // dsXZ2 and dsHKSZD2 for the other, the same pairs as in ApplyPlaceEntryModes.
        BindCodeSource(Edit("cdbeHKSX"), Source("dsSX2"));
        BindCodeSource(Edit("cdbeJTXZ"), Source("dsXZ2"));
        BindCodeSource(Edit("cdbeJTHKSZD"), Source("dsHKSZD2"));
        BindCodeSource(cedtYSXM, Source("dsSX3"));
    }
    dbiZP->SetDataSource(&dsXsZP);
    MarkRequiredFields(pnlRecord, &dsXsJBXX);
    UsesIndex = false;
}

// Sets the page up anew for each student. Coming from any page other than 11 or 12 leaves the
// record as it is.
void TYdXsJbxxManForm::PageActivated(const void* AParam, int APrevPage)
{
    if (APrevPage != 11 && APrevPage != 12)
        return;
    // AParam is untyped, so the calling page has to pass a TXSYDData. It is copied, and without a
    // parameter the values of the previous visit stay in force.
    if (AParam)
        YdData = *static_cast<const TXSYDData*>(AParam);
    ClassCode = YdData.NewClassCode;
    cedtYBJ->setText(YdData.OrigClassName);
    cedtYY->setText(YdData.Reason);
    cedtXBJ->setText(YdData.NewClassName);
    cedtYSXM->setText(YdData.OrigCountyCode);
    // The edit shows the county's name, not its code; SourceCountyCode turns the name back into
    // the code. Without the code tables the code itself remains visible.
    if (!YdData.OrigCountyCode.isEmpty() && MBDataModule) {
        QString name;
        MBDataModule->CodeToText(QStringLiteral("SX"), QStringLiteral("SXM"), name, QStringLiteral("SXSM"), YdData.OrigCountyCode);
        cedtYSXM->setText(name);
    }
    cdsXsJBXX.Close();
    cdsXsZP.Close();
    // The filters of the previous student's class would otherwise still narrow the tables for this
    // one.
    ClearCodeFilters();
    ApplyEntryMode();
    if (YdData.IsModify) {
        // The reply describes the class in ClassCode, set above. Its grade and type have to be
        // stored before the record is opened and the tables are filtered, as both steps use them.
        WorkData.SetData(OpenYdData(104, QString()));
        GradeCode = FieldText(WorkData, "NJM");
        ClassType = FieldText(WorkData, "BJLXM");
        OpenStudentRecord();
        ApplyClassFilters();
        // Comes after OpenStudentRecord because it returns at once while the dataset is closed.
        UpdatePanelState();
    } else {
        // No record is opened yet: grade and type stay empty and the panel locked until a class is
        // chosen.
        GradeCode.clear();
        ClassType.clear();
        SetContainerReadOnly(pnlRecord, true, BtnFaceColor());
        cedtXBJ->setText(QStringLiteral("请先选择要编入的班级"));
    }
    ApplyPlaceEntryModes();
}

void TYdXsJbxxManForm::ApplyEntryMode()
{
    // An other increase picks its reason from the dsQTZJ table and leaves the source county
    // read-only; a transfer in has no table for the reason and must name the county. The asterisks
    // in the captions move accordingly, and DataSetBeforePost asks for the required values by the
    // same flag.
    const bool other = YdData.IsOtherIncrease;
    if (other) {
        cedtYY->SetKeyMode(kmOther);
        cedtYY->SetKeySet(ksAlNum);
        if (TDataSource* reasons = Source("dsQTZJ"))
            BindCodeSource(cedtYY, reasons);
    } else {
        cedtYY->SetKeyMode(kmNone);
        cedtYY->SetKeySet(ksNone);
    }
    cedtYY->EditLabel()->SetCaption(other ? QStringLiteral("*增加原因") : QStringLiteral("*转学原因"));
    cedtYSXM->EditLabel()->SetCaption(other ? QStringLiteral("来源省县") : QStringLiteral("*来源省县"));
    cedtYSXM->setReadOnly(other);
    // A new transfer, for example, gets "省外转入学生基本信息登记(" followed by the school's name and ")".
    // actReturnExecute uses this caption in its question about unsaved data.
    const QString word = YdData.IsModify ? QStringLiteral("修改") : QStringLiteral("登记");
    SetPanelCaption((other ? QStringLiteral("其他增加学生基本信息") : QStringLiteral("省外转入学生基本信息")) + word + QLatin1Char('(')
                    + YdData.SchoolName + QLatin1Char(')'));
}

// Every operation sends the same six values, so GradeCode and ClassCode must be current before the
// call. AValue depends on AOp: the record's GUID for 101 to 103, the student number for 108, and
// empty for 104, 105 and 107.
QByteArray TYdXsJbxxManForm::OpenYdData(int AOp, const QString& AValue) const
{
    return teqa::openProc(protocol::open_xs_yd::Proc, AOp,
                          protocol::Values<protocol::open_xs_yd::Proc>{
                              {"school", YdData.SchoolCode}, {"grade", GradeCode}, {"class", ClassCode}, {"year", SysInfo.XN},
                              {"term", SysInfo.XQ}, {"extra", AValue}});
}

void TYdXsJbxxManForm::OpenStudentRecord()
{
    // The kind of change selects the operation, 101 for an other increase and 102 for a transfer
    // in; the photo is fetched by the same GUID into its own dataset.
    cdsXsJBXX.SetData(OpenYdData(YdData.IsOtherIncrease ? 101 : 102, YdData.RecordGuid));
    teqa::applyFieldDesc(kEntry, cdsXsJBXX);
    cdsXsZP.SetData(OpenYdData(103, YdData.RecordGuid));
    SetDataSource(&dsXsJBXX);
    // An empty reply means that nothing is stored under this GUID yet, so one row is appended and
    // filled from the class. A record already on the server is shown unchanged.
    if (cdsXsJBXX.IsEmpty()) {
        cdsXsJBXX.Append();
        TDataSource* rxfs = Source("dsRXFS");
        // Whether the entry mode is required is read from the asterisk its caption carries at this
        // moment; ApplyClassFilters sets the marks anew only after this method.
        const bool rxfsRequired = Edit("cdbeRXFS")->EditLabel()->Caption().startsWith(QLatin1Char('*'));
        SetNewStudentDefaults(&cdsXsJBXX, rxfs ? rxfs->DataSet() : nullptr, YdData.SchoolCode, rxfsRequired, ClassType, ClassName,
                              ClassCode, GradeCode);
    }
}

void TYdXsJbxxManForm::ApplyClassFilters()
{
    if (MBDataModule) {
        // Set before the first filter, so that the destructor clears the tables even if one of the
        // filter calls throws.
        m_filtered = true;
        FilterTjmByClassType(Source("dsTJ")->DataSet(), ClassType);
        FilterRxfsByStage(Source("dsRXFS")->DataSet(), GradeCode);
        FilterZzmmByStage(Source("dsZZMM")->DataSet(), GradeCode);
    }
    WorkData.SetData(OpenYdData(107, QString()));
    const QString required = FieldText(WorkData, "REQFIELDSM").toUpper();
    // Marks left from another class are removed first, "*姓名" becoming "姓名", or fields no longer
    // required would keep theirs. The change's own edits are plain TCcEdit objects and are not
    // found here, so they keep the marks from ApplyEntryMode.
    for (TCcDBEdit* edit : pnlRecord->findChildren<TCcDBEdit*>()) {
        const QString caption = edit->EditLabel()->Caption();
        if (caption.startsWith(QLatin1Char('*')))
            edit->EditLabel()->SetCaption(caption.mid(1));
    }
    MarkRequiredControls(this, &dsXsJBXX, required);
    TBoundLabel* xjfh = Edit("cdbeXJFH")->EditLabel();
    // A general high class requires this number whatever the server's list says. The test for an
    // asterisk avoids a second one if the list has already marked it.
    if (IsGeneralHighClass(GradeCode, ClassType) && !xjfh->Caption().startsWith(QLatin1Char('*')))
        xjfh->SetCaption(QLatin1Char('*') + xjfh->Caption());
}

// One mode governs both town edits and another both community edits. YesText makes an edit take
// its value from the code table; with any other mode PickerEnabled offers the button beside it
// instead.
void TYdXsJbxxManForm::ApplyPlaceEntryModes()
{
    ReadPlaceEntryModes(XzSelectMode, HkszdSelectMode);
    const bool communities = HkszdSelectMode == YesText;
    const bool towns = XzSelectMode == YesText;
    SetCodeEditMode(Edit("cdbeHKSZD"), communities, Source("dsHKSZD"));
    SetCodeEditMode(Edit("cdbeJTHKSZD"), communities, Source("dsHKSZD2"));
    SetCodeEditMode(Edit("cdbeXZ"), towns, Source("dsXZ"));
    SetCodeEditMode(Edit("cdbeJTXZ"), towns, Source("dsXZ2"));
}

void TYdXsJbxxManForm::UpdatePanelState()
{
    if (!cdsXsJBXX.Active())
        return;
    const bool modify = YdData.IsModify;
    // Unlocks the whole panel first, so the locks below must follow it. In a modification the
    // student's identity, the original class and the reason stay fixed, and the rest of the record
    // remains open.
    SetContainerReadOnly(pnlRecord, false, BtnFaceColor());
    for (QObject* edit : QList<QObject*>{cedtYBJ, cedtYY, Edit("cdbeXM"), Edit("cdbeHKSX"), Edit("cdbeSFZ"), Edit("cdbeXJFH"),
                                         Edit("cdbeXB"), DateEdit("cdbeCSRQ")})
        SetControlsReadOnly({edit}, modify);
    cedtYSXM->setReadOnly(YdData.IsOtherIncrease || modify);
    cedtXBJ->setReadOnly(true);
}

// ---- The class and the record

void TYdXsJbxxManForm::actSelBjExecute()
{
    cdsBj.SetData(OpenYdData(105, QString()));
    cdsBj.FieldByName(QStringLiteral("BJBH"))->SetDisplayLabel(QStringLiteral("班级编号"));
    cdsBj.FieldByName(QStringLiteral("BJMC"))->SetDisplayLabel(QStringLiteral("班级名称"));
    cdsBj.FieldByName(QStringLiteral("BJMC"))->SetDisplayWidth(15);
    // Hidden from the list only; both fields are read from the chosen row below.
    for (const char* hidden : {"NJM", "BJLXM"})
        cdsBj.FieldByName(QLatin1String(hidden))->SetVisible(false);
    QString name, code;
    if (SelectOne(&cdsBj, QStringLiteral("班级选择"), QStringLiteral("请选择将学生编入到哪个班级。"), true, name, code, QStringLiteral("BJMC"),
                  QStringLiteral("BJBH"))
        != QDialog::Accepted)
        return;
    // Nothing is assigned until the dialog is accepted, so cancelling keeps the former class.
    // Grade and type come from the current row of cdsBj, which therefore has to be the class just
    // picked.
    GradeCode = FieldText(cdsBj, "NJM");
    ClassType = FieldText(cdsBj, "BJLXM");
    ClassCode = code;
    ClassName = name;
    cedtXBJ->setText(YdData.SchoolName + ClassName);
    SetContainerReadOnly(pnlRecord, false, BtnFaceColor());
    cedtXBJ->setReadOnly(true);
    cedtYSXM->setReadOnly(YdData.IsOtherIncrease);
    // Opening again replaces the dataset's contents, so entries typed for a previously chosen
    // class are not carried over.
    OpenStudentRecord();
    ApplyClassFilters();
}

QString TYdXsJbxxManForm::SourceCountyCode() const
{
    QString code;
    // The reverse of the lookup in PageActivated: there SXM gives SXSM, here the text SXSM gives
    // the code SXM.
    if (MBDataModule && !cedtYSXM->text().isEmpty())
        MBDataModule->CodeToText(QStringLiteral("SX"), QStringLiteral("SXSM"), code, QStringLiteral("SXM"), cedtYSXM->text());
    return code;
}

void TYdXsJbxxManForm::CheckIdCard(bool AAnnounce)
{
    // An empty number passes without any check; whether one is required is decided when the record
    // is posted.
    const QString sfz = Edit("cdbeSFZ")->text().trimmed();
    if (sfz.isEmpty())
        return;
    // The system setting is fetched once and kept as text for the life of the page; empty means
    // not read yet.
    if (SameSexBirth.isEmpty())
        SameSexBirth = protocol::FlagText(teqa::systemFlag(protocol::SystemSetting::SameSexBirth));
    // Only with the setting on are birth date and sex handed over for comparison with the number;
    // otherwise empty texts go in their place.
    const bool compare = SameSexBirth == YesText;
    const QString name = Edit("cdbeXM")->text();
    int code = -1;
    QString message;
    Check(!CheckIdCardNo(FieldText(cdsXsJBXX, "GATQM"), sfz, name, code, message, compare ? DateFieldText(cdsXsJBXX, "CSRQ") : QString(),
                         compare ? FieldText(cdsXsJBXX, "XBM") : QString()),
          message, Edit("cdbeSFZ"));
    QString text;
    // The record's own student number goes along with the identity number. Any hit shows the list
    // of students found and then aborts without a further message, which also stops a save before
    // its confirmation.
    if (RemoteServerDataModule->GetSfzCount(FieldText(cdsXsJBXX, "XH"), sfz, text) > 0) {
        QApplication::beep();
        ShowMultiSfzForm(true, GradeCode, sfz);
        throw SilentAbort();
    }
    if (AAnnounce)
        UiSeams::MessageDlg(QStringLiteral("经检查，学生%1的身份证号正确且在全省范围内没有注册过。").arg(name), CcUi::mtInformation,
                            QMessageBox::Yes | QMessageBox::No);
}

void TYdXsJbxxManForm::DataSetAfterInsert(TClientDataSet&)
{
    // A new record takes its defaults from the class (OpenStudentRecord), nothing else.
}

void TYdXsJbxxManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    if (m_copying)
        return;
    TManBaseNormalForm::DataSetBeforePost(DataSet);
    // The registration's own fields, as the server holds them; then the class chosen.
    const auto registration = [this](const char* name) {
        // Any name other than YBJ and YSXM reads the reason, so a further required value needs its
        // own branch here.
        const QLatin1String n(name);
        return (n == QLatin1String("YBJ") ? cedtYBJ : n == QLatin1String("YSXM") ? cedtYSXM : cedtYY)->text();
    };
    if (const auto* missing = protocol::registration::FirstMissing(protocol::registration::IncreaseRequired(YdData.IsOtherIncrease), registration))
        Check(true, protocol::registration::MissingMessage(*missing), nullptr);
    // mid(1) drops the asterisk, giving "编入班级不能为空!".
    Check(cedtXBJ->text().trimmed().isEmpty(), QStringLiteral("%1不能为空!").arg(cedtXBJ->EditLabel()->Caption().mid(1)), nullptr);
    CheckRequired(pnlRecord);
    // A value counts as present when its source or dataset is missing, so a table that is not
    // there does not block saving. The lookups use the same datasets that ApplyClassFilters
    // narrows.
    const auto inTable = [](const char* source, const char* field, const QString& value) {
        TDataSource* s = Source(source);
        return !s || !s->DataSet() || LocateCodeValue(s->DataSet(), QLatin1String(field), value);
    };
    const QString tjm = FieldText(DataSet, "TJM");
    // Here and in the two checks below an empty value passes; CheckRequired above deals with
    // required ones.
    Check(!tjm.isEmpty() && !inTable("dsTJ", "TJM", tjm), QStringLiteral("请在代码表中选择学生类型"), Edit("cdbeTJ"));
    const QString rxfs = FieldText(DataSet, "RXFSSM");
    Check(!rxfs.isEmpty() && !inTable("dsRXFS", "RXFSSM", rxfs), QStringLiteral("请在代码表中选择入学方式"), Edit("cdbeRXFS"));
    const QString zzmm = FieldText(DataSet, "ZZMMM");
    Check(!zzmm.isEmpty() && !inTable("dsZZMM", "ZZMMM", zzmm), QStringLiteral("请在代码表中选择学生政治面貌"), Edit("cdbeZZMM"));
    // Applies to transfers only: a source county code such as "470100" is refused because students
    // from within the province use the online transfer, while "110101" passes.
    Check(!YdData.IsOtherIncrease && SourceCountyCode().startsWith(QStringLiteral("47")), QStringLiteral("泓屿省内的学生转学请使用网上转入"), cedtYSXM);
    teqa::CheckStudentRecordEntry(*this, pnlRecord, DataSet, GradeCode, ClassType, XzSelectMode, HkszdSelectMode);
}

// The order matters: number check, confirmation, post, server call. A refusal at any step leaves
// the entries on the page and sends nothing. A modification skips the confirmation.
void TYdXsJbxxManForm::SaveData()
{
    CheckIdCard(false);
    const QString name = Edit("cdbeXM")->text();
    if (!YdData.IsModify
        && UiSeams::MessageDlg(QStringLiteral("您确实要%1学生%2吗? 执行该操作后有可能不能恢复.")
                                   .arg(YdData.IsOtherIncrease ? QStringLiteral("增加") : QStringLiteral("省外转入"), name),
                               CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    // Posting triggers DataSetBeforePost, and a failed check there ends the save.
    if (cdsXsJBXX.State() == dsEdit || cdsXsJBXX.State() == dsInsert)
        cdsXsJBXX.Post();

    // [4 school .. 63 GUID, 64 native] of the other increase; the transfer in has four more
    // before the record.
    const bool other = YdData.IsOtherIncrease;
    // The server reads these values by position. Counting from 4, the first twelve are 4 to 15. An
    // other increase adds six (16 to 21), the forty of kRecordOrder follow (22 to 61), then
    // YesText at 62 and the GUID at 63. A transfer adds ten instead of six, which moves the record
    // to 26 to 65 and the GUID to 67.
    QVariantList p{YdData.SchoolCode, YdData.SchoolName, name, FieldText(cdsXsJBXX, "XH"), SysInfo.XN, SysInfo.XQ,
                   other ? FieldText(cdsXsJBXX, "NJM") : GradeCode, SysInfo.ServerDate, SentText(cdsXsJBXX, "LRRQ"),
                   FieldText(cdsXsJBXX, "LRR"), SentText(cdsXsJBXX, "XGRQ"), FieldText(cdsXsJBXX, "XGR")};
    // The loop below tells the two null entries of kRecordOrder apart by index: 15 takes
    // SysInfo.SXM and the other, 20, takes "01". A name inserted before them in the table means
    // changing the 15 too.
    if (other)
        p << YdData.SchoolCode << ClassCode << cedtXBJ->text() << ClassName << cedtYBJ->text() << cedtYY->text();
    else
        p << SourceCountyCode() << QString() << QString() << cedtYBJ->text() << SysInfo.SXM << YdData.SchoolCode << ClassCode
          << cedtXBJ->text() << ClassName << cedtYY->text();
    // Two values between the record's are the server's: the county of the signed-in unit and the state.
    for (int i = 0; i < int(std::size(kRecordOrder)); ++i)
        p << (kRecordOrder[i] ? SentText(cdsXsJBXX, kRecordOrder[i]) : i == 15 ? SysInfo.SXM : QStringLiteral("01"));
    p << YesText << YdData.RecordGuid << FieldText(cdsXsJBXX, "SXM");
    namespace qtzj = protocol::open_xs_yd_qtzj_insert;
    namespace swzr = protocol::open_xs_yd_zx_insert_sw_zr;
    WorkData.SetData(other ? teqa::openProc(qtzj::Proc, qtzj::Register, p) : teqa::openProc(swzr::Proc, swzr::Register, p));
    // Merged only after the call has returned. If it throws, the change count stays above zero,
    // IsModified still reports unsaved data and the save can be repeated.
    cdsXsJBXX.MergeChangeLog();
    ShowDataSetState(&cdsXsJBXX);
    if (YdData.IsModify)
        return;
    UiSeams::MessageDlg(FieldText(WorkData, "SPRESULT"), CcUi::mtInformation, QMessageBox::Yes);
    // With either of these two states the page goes back to the list. With any other it stays open
    // on the same record.
    const QString state = FieldText(WorkData, "SPLXM");
    if (state == QLatin1String("33330000") || state == QLatin1String("33333333")) {
        TargetPage = YdData.ReturnPage;
        PageParam = nullptr;
        SwitchPage();
        return;
    }
    // The change now exists on the server, so the next save is a modification: no confirmation,
    // and the identity fields are locked.
    YdData.IsModify = true;
    UpdatePanelState();
}

bool TYdXsJbxxManForm::IsModified()
{
    // A newly appended record counts as modified even before anything is typed, because it is
    // still in dsInsert.
    return cdsXsJBXX.Active() && (cdsXsJBXX.State() == dsEdit || cdsXsJBXX.State() == dsInsert || cdsXsJBXX.ChangeCount() > 0);
}

// ---- Photo, restore, return

void TYdXsJbxxManForm::actScanExecute()
{
    if (ShowXsJbxxScanForm(QStringLiteral("学生照片录入")) != QDialog::Accepted)
        return;
    QFile file(TXsJbxxScanForm::ResultJpgFile());
    // Fails before the present photo is touched, so an unreadable file changes nothing.
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("照片文件读取失败：%1").arg(file.fileName()));
    const QByteArray jpeg = file.readAll();
    // The new row replaces the stored photo on the server in one transaction: the old one is
    // never deleted before the new one has arrived.
    if (!cdsXsZP.IsEmpty()) {
        cdsXsZP.Delete();
        // Merging takes the deletion out of the change log, so only the new row is sent as a
        // change.
        cdsXsZP.MergeChangeLog();
    }
    cdsXsZP.Append();
    cdsXsZP.FieldByName(QStringLiteral("ZP"))->SetAsBytes(jpeg);
    // The photo row carries its own keys, the record's GUID, school, grade and student number,
    // because it is saved apart from the record.
    for (const auto& [field, value] :
         {std::pair{"SFQTZJ", YdData.IsOtherIncrease ? YesText : NoText}, std::pair{"LRR", SysInfo.UserName},
          std::pair{"GUID_ID", YdData.RecordGuid}, std::pair{"XXDM", YdData.SchoolCode}, std::pair{"NJM", GradeCode},
          std::pair{"XH", FieldText(cdsXsJBXX, "XH")}, std::pair{"BS", QStringLiteral("1")}})
        cdsXsZP.FieldByName(QLatin1String(field))->SetAsString(value);
    cdsXsZP.Post();
    // Sent at once, without waiting for SaveData; cancelling the record afterwards does not take
    // the photo back.
    RemoteServerDataModule->SaveClientDataV(QStringLiteral("XS_YD_JBXX_ZP"), cdsXsZP, SysInfo.AppId, false, QString());
}

void TYdXsJbxxManForm::actRestoreExecute()
{
    QString classText, name, studentNo;
    if (ShowYdQtzjSearchForm(ImeName, GradeCode, YdData.SchoolCode, classText, name, studentNo) != QDialog::Accepted)
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确实要从数据库中恢复学生%1的档案吗? 点\"是\"后将取出该学生以前的基本信息，点\"否\"将退出不处理。").arg(name),
                            CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Turns off the checks in DataSetBeforePost while the archive is copied. Both ways out reset
    // it, since a flag left on would let every later save pass unchecked.
    m_copying = true;
    try {
        WorkData.SetData(OpenYdData(108, studentNo));
        // The copied values stay in an open edit, so the restored record reaches the server only
        // when the user saves.
        EditIfBrowsing(cdsXsJBXX);
        cdsXsJBXX.FieldByName(QStringLiteral("BS"))->SetAsString(QStringLiteral("1"));
        cdsXsJBXX.FieldByName(QStringLiteral("ISSEND"))->SetAsString(QStringLiteral("1"));
        CopyRecordFields(WorkData, cdsXsJBXX);
    } catch (...) {
        m_copying = false;
        throw;
    }
    m_copying = false;
    // The archive keeps its name, class, sex and birth date; the page lives on in its class.
    cedtYBJ->setText(classText);
    SetControlsReadOnly({Edit("cdbeXM"), cedtYBJ, Edit("cdbeXB"), DateEdit("cdbeCSRQ")}, true);
    int code = -1;
    QString message;
    const QString sfz = FieldText(cdsXsJBXX, "SFZ");
    // Only a number that passes the check is locked; an empty or faulty one from the archive can
    // still be corrected.
    if (!sfz.isEmpty() && CheckIdCardNo(FieldText(cdsXsJBXX, "GATQM"), sfz, FieldText(cdsXsJBXX, "XM"), code, message))
        SetControlsReadOnly({Edit("cdbeSFZ")}, true);
}

void TYdXsJbxxManForm::actReturnExecute()
{
    if (IsModified()) {
        QApplication::beep();
        const int answer = UiSeams::MessageDlg(QStringLiteral("%1尚未保存，需要保存吗?").arg(PanelCaption()), CcUi::mtConfirmation,
                                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes) {
            // The page is not left from here: SaveData itself switches after a completed
            // registration and otherwise stays, so a record still in work is not closed.
            SaveData();
            return;
        }
        cdsXsJBXX.CancelUpdates();
    }
    TargetPage = YdData.ReturnPage;
    PageParam = nullptr;
    // Closed before switching, which also makes IsModified return false for the page left behind.
    cdsXsJBXX.Close();
    cdsXsZP.Close();
    SwitchPage();
}

// ---- Pickers and keys

bool TYdXsJbxxManForm::PickerEnabled(const char* AEdit, const QString& AMode) const
{
    return cdsXsJBXX.Active() && AMode != YesText && !Edit(AEdit)->ReadOnly();
}

void TYdXsJbxxManForm::actSelXZExecute() { teqa::PickHouseholdTown(*this, pnlRecord, cdsXsJBXX); }

void TYdXsJbxxManForm::actSelHKSZDExecute() { teqa::PickHouseholdCommunity(*this, pnlRecord, cdsXsJBXX); }

void TYdXsJbxxManForm::actSelJTXZExecute() { teqa::PickFamilyTown(cdsXsJBXX); }

void TYdXsJbxxManForm::actSelJTHKSZDExecute() { teqa::PickFamilyCommunity(*this, cdsXsJBXX); }

bool TYdXsJbxxManForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    auto* edit = qobject_cast<TCcDBEdit*>(AWatched);
    // Other events, read-only edits and a closed record take the base's normal path.
    if (!edit || AEvent->type() != QEvent::KeyPress || edit->ReadOnly() || !cdsXsJBXX.Active())
        return TManBaseNormalForm::eventFilter(AWatched, AEvent);
    // True swallows the key press, so the edit does not see it as well. The last argument tells
    // the helper whether the key belongs to the identity number or to one of the town edits.
    bool taken = false;
    UiSeams::Guard([&] { taken = RecordEditKeyPress(edit, static_cast<QKeyEvent*>(AEvent), cdsXsJBXX, edit == Edit("cdbeSFZ")); });
    return taken;
}

