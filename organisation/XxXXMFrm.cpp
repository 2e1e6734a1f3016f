/*
 * Shows and edits the full record of the one school chosen in the index. The constructor
 * rearranges the widgets built from kSchool, AfterOpen narrows the region code tables, and
 * LoadData fetches the record and narrows the key-school levels to its type. UpdatePanelState then
 * opens edits according to the class flags and type in that record. On saving, DataSetBeforePost
 * checks the entries against the same flags and derives PY before the base stores the row. The
 * filters sit on code tables of the data module, so the destructor takes them off again.
 */
#include "organisation/XxXXMFrm.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/EntryFieldEdits.h"
#include "core/widgets/JbxxEditUtil.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "protocol/Organisation.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;

// Edits stand at the row and column given last; rows 0, 7, 10 and 16 are left to the section
// headings. Edit names carry a rule: "cdbe" plus the field, without a code field's final M, as in
// cdbeYJNZ for YJNZM. DataSetBeforePost finds the edit of a faulty field by that rule, so a
// renamed edit would no longer be found.
const teqa::PageDesc kSchool = {
    .DataSet = "cdsXxXx",
    .TableName = "XX_XX",
    .Fields = {{"XXDM", "学校代码", ftString, protocol::kSchoolCodeWidth},      {"QTDM", "学校会考代码", ftString, 12}, {"DQXZM", "地区性质", ftString, 1, ffHidden},
               {"DQXZLook", "地区性质", ftString, 20, ffLookup, -1, "DQXZ"},
               {"BXXZM", "办学类别", ftString, 1, ffHidden}, {"XXLXM", "学校类别", ftString, 2, ffHidden},
               {"XXLXLook", "学校类别", ftString, 30, ffLookup, -1, "XXLX"},
               {"SZSXM", "所在省县", ftString, 6, ffHidden}, {"XZSM", "所在乡镇街道", ftString, 20},
               {"XXSZDM", "所在地性质", ftString, 1, ffHidden},
               {"XXSZDLook", "所在地性质", ftString, 20, ffLookup, -1, "XXSZD"},
               {"JYJSXM", "", ftString, 6, ffHidden},      {"XXMC", "学校名称", ftString, 60},
               {"XXJC", "学校简称", ftString, 16},         {"XXDZ", "学校地址", ftString, 60},
               {"YZBM", "邮编", ftString, 6},              {"JZGBZ", "教职工编制数", ftInteger},
               {"BZZNXRS", "编制中女性数", ftInteger},      {"LXDH", "联系电话", ftString, 30},
               {"FAX", "传真", ftString, 30},              {"SFSSMZXX", "少数民族学校", ftString, 2},
               {"XXRXNL", "小学入学年龄", ftInteger},       {"CZRXNL", "初中入学年龄", ftInteger},
               {"PY", "", ftString, 6, ffHidden},          {"SFFSB", "", ftString, 2, ffHidden},
               {"DZYJ", "电子邮箱", ftString, 50},          {"XXZY", "学校主页", ftString, 60},
               {"YJNZM", "义务教学年制", ftString, 1, ffHidden}},
    // Four headed sections; the introduction has a page of its own.
    .Edits = {{"cdbeXXDM", "XXDM", "学校代码", EditKind::Text, "", 1, 0},
              {"cdbeXXLX", "XXLXLook", "学校类别", EditKind::Text, "", 1, 1},
              {"cdbeQTDM", "QTDM", "学校会考代码", EditKind::Text, "", 1, 2},
              {"cdbeXXMC", "XXMC", "学校名称", EditKind::Text, "", 2, 0, 2},
              {"cdbeXXJC", "XXJC", "学校简称", EditKind::Text, "", 2, 2},
              {"cdbePXH", "PXH", "学校排序号", EditKind::Text, "", 3, 0},
              {"cdbeDQXZ", "DQXZM", "地区性质", EditKind::Code, "DQXZ", 3, 1},
              {"cdbeBXXZ", "BXXZM", "办学类别", EditKind::Code, "BXXZ", 3, 2},
              {"cdbeSZSX", "SZSXM", "所在省县", EditKind::Code, "KVSX", 4, 0},
              {"cdbeXZ", "XZSM", "所在乡镇街道", EditKind::CodeHelp, "XZ", 4, 1},
              {"cdbeXXSZD", "XXSZDM", "所在地性质", EditKind::Code, "XXSZD", 4, 2},
              {"cdbeYJNZ", "YJNZM", "义务教学年制", EditKind::Code, "YJNZ", 5, 0},
              {"cdbeXXRXNL", "XXRXNL", "小学入学年龄", EditKind::Text, "", 5, 1},
              {"cdbeCZRXNL", "CZRXNL", "初中入学年龄", EditKind::Text, "", 5, 2},
              {"cdbeJZGBZ", "JZGBZ", "教职工编制数", EditKind::Text, "", 6, 0},
              {"cdbeBZZNXRS", "BZZNXRS", "编制中女性数", EditKind::Text, "", 6, 1},
              {"cdbeZDJB", "ZDJBM", "重点高中级别", EditKind::Code, "ZDJB", 6, 2},
              {"cdbeXZXM", "XZXM", "校长", EditKind::Text, "", 8, 0},
              {"cdbeXJFGXZ", "XJFGXZ", "学籍分管校长", EditKind::Text, "", 8, 1},
              {"cdbeJWZR", "JWZR", "教务/导主任", EditKind::Text, "", 8, 2},
              {"cdbeNBFZR", "NBFZR", "年报统计负责人", EditKind::Text, "", 9, 0},
              {"cdbeXXDZ", "XXDZ", "学校地址", EditKind::Text, "", 11, 0, 2},
              {"cdbeYZBM", "YZBM", "邮编", EditKind::Text, "", 11, 2},
              {"cdbeLXDH", "LXDH", "联系电话", EditKind::Text, "", 12, 0},
              {"cdbeFAX", "FAX", "传真", EditKind::Text, "", 12, 1},
              {"cdbeDZYJ", "DZYJ", "电子邮箱", EditKind::Text, "", 12, 2},
              {"cdbeXXZY", "XXZY", "学校主页", EditKind::Text, "", 13, 0, 2},
              {"cdbeXJGLY_XM", "XJGLY_XM", "学籍管理员姓名", EditKind::Text, "", 14, 0},
              {"cdbeXJGLY_LXFS", "XJGLY_LXFS", "联系方式", EditKind::Text, "", 14, 1},
              {"cdbeXJGLY_DZYJ", "XJGLY_DZYJ", "电子邮件", EditKind::Text, "", 14, 2},
              {"cdbeWLGLY_XM", "WLGLY_XM", "网络管理员姓名", EditKind::Text, "", 15, 0},
              {"cdbeWLGLY_LXFS", "WLGLY_LXFS", "联系方式", EditKind::Text, "", 15, 1},
              {"cdbeWLGLY_DZYJ", "WLGLY_DZYJ", "电子邮件", EditKind::Text, "", 15, 2},
              {"cdbeXQR", "XQR", "校庆日", EditKind::Text, "", 17, 0},
              {"cdbeZSQY", "ZSQY", "招生区域", EditKind::Text, "", 17, 1},
              {"cdbeXXRYCC", "XXRYCC", "学校荣誉/层次", EditKind::Text, "", 18, 0, 2},
              {"dckZHGZ", "SFZHGZ", "综合高中", EditKind::Check, "", 19, 0},
              {"dckMK", "SFMK", "会考免考学校", EditKind::Check, "", 19, 1},
              {"dckJSZ", "SFJSZ", "寄宿制学校", EditKind::Check, "", 19, 2},
              {"dckSSMZXX", "SFSSMZXX", "少数民族学校", EditKind::Check, "", 20, 0},
              {"dckSYXX", "SFSYXX", "实验学校", EditKind::Check, "", 20, 1},
              {"dckSFXX", "SFSFXX", "示范学校", EditKind::Check, "", 20, 2},
              {"dckZXXX", "SFZXXX", "中心学校", EditKind::Check, "", 21, 0},
              {"dckLDRKXX", "SFLDRKXX", "流动人口学校", EditKind::Check, "", 21, 1},
              // Moved onto the page "简介", which names it.
              {"dmoBZ", "BZ", "", EditKind::Memo, "", 22, 0, 3}},
    .Sections = {{"常用数据", 0}, {"负责人", 7}, {"联系数据", 10}, {"其他数据", 16}},
    // The record is a school's: the base's hint would send the user to a student.
    .Info = "提示: 操作前请先在左边索引栏里选择学校。",
    .SingleRecord = true,
    // 年报统计负责人 and the two officers' names are longer than the first label column.
    .LabelRoom = 30,
};

QString Yes()
{
    return QStringLiteral("是");
}

} // namespace

// The base has built the panel, its edits and the dataset by the time the body runs; the body only
// moves them into a scroll box and a second page.
TXxXXManForm::TXxXXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kSchool), cdsXxXx(*DescribedData())
{
    UsesIndex = true;
    Edit("cdbePXH")->setToolTip(QStringLiteral("由教育局设置，作为义务教育学籍辅号产生的依据"));
    // The same field list drives BadEntryEdit in DataSetBeforePost, so what an edit accepts and
    // what is checked on posting come from one place.
    SetEntryKinds(pnlData, protocol::school::kSchoolEntryFields);
    pgcMain->setTabText(0, QStringLiteral("学校基本信息"));
    // The long record scrolls inside its page; the wheel anywhere on it scrolls the box.
    auto* tabLayout = static_cast<QVBoxLayout*>(tabMain->layout());
    // The panel leaves the page's layout before the scroll box takes it over as its child; the box
    // then fills the panel's old place at index 0 with stretch 1.
    tabLayout->removeWidget(pnlData);
    ScrollBox = new QScrollArea(tabMain);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    // The scroll box resizes the panel to its own width. This minimum, the right edge of the third
    // column plus a margin, makes a narrow window scroll sideways and keeps the columns from being
    // cut off.
    pnlData->setMinimumWidth(teqa::cellRect(0, 2).right() + teqa::PanelGrid::Top);
    ScrollBox->setWidget(pnlData);
    tabLayout->insertWidget(0, ScrollBox, 1);
    QWidget* intro = AddSheet(pgcMain, "tabJJ", QStringLiteral("简介"));
    auto* memo = pnlData->findChild<QWidget*>(QStringLiteral("dmoBZ"));
    // The memo becomes a child of the new page, so a search from pnlData no longer finds it; one
    // from the form still does.
    memo->setParent(intro);
    // Drops the minimum height from the panel, since the page's layout decides the size from here
    // on.
    memo->setMinimumHeight(0);
    intro->layout()->addWidget(memo);
}

// Returns the page control and not pnlData, so that what the base does with its data panel also
// reaches the memo on the page tabJJ.
QWidget* TXxXXManForm::DataPanel() const { return pgcMain; }

// The three tables filtered by this form belong to the data module and can outlive it; a filter
// left behind would hide rows from their other users. Another table filtered here needs its name
// in this list. The data module may already be gone when the form closes.
TXxXXManForm::~TXxXXManForm()
{
    if (MBDataModule)
        for (const char* name : {"dsKVSX", "dsXZ", "dsZDJB"})
            ClearDataSetFilter(MBDataModule->CodeTableSource(QLatin1String(name)));
}

// False for a closed dataset, a field the record does not have, and a value other than 是, an empty
// one included. FindField gives null for a missing field, so the method can be called before a
// record is loaded.
bool TXxXXManForm::Has(const char* AFlag) const
{
    TField* field = cdsXxXx.Active() ? cdsXxXx.FindField(QLatin1String(AFlag)) : nullptr;
    return field && field->AsString() == Yes();
}

void TXxXXManForm::AfterOpen()
{
    TManBase3Form::AfterOpen();
    // The region sources need no record, only the signed-in user's settings, so they are set up
    // once here and not in each LoadData.
    SetupRegionSources();
    UpdatePanelState();
}

void TXxXXManForm::SetupRegionSources()
{
    if (!MBDataModule)
        return;
    const bool select = SysInfo.SelectRegion == Yes();
    TDataSource* counties = MBDataModule->CodeTableSource(QStringLiteral("dsKVSX"));
    Edit("cdbeSZSX")->SetMBSource(counties);
    // With free choice the bounds come from the first four digits of the user's own code: "123456"
    // gives "123401" to "123499", with "123400" left out. The codes are compared as text, which
    // orders them like numbers as long as they are equally long. Without free choice exactly
    // "123456" remains.
    if (counties && counties->DataSet()) {
        // Without free choice only the user's own county; with it every county of the city.
        counties->DataSet()->SetFilter(select ? QStringLiteral("SXM >= '%1' AND SXM <= '%2' AND SXM <> '%3'")
                                                    .arg(SysInfo.SXM.left(4) + QStringLiteral("01"), SysInfo.SXM.left(4) + QStringLiteral("99"),
                                                         SysInfo.SXM.left(4) + QStringLiteral("00"))
                                              : QStringLiteral("SXM= '%1'").arg(SysInfo.SXM));
        counties->DataSet()->SetFiltered(true);
    }
    TDataSource* towns = MBDataModule->CodeTableSource(QStringLiteral("dsXZ"));
    // Only a user tied to one county gets this filter, which drops town codes from '997' upwards
    // in text order.
    if (towns && towns->DataSet() && !select) {
        towns->DataSet()->SetFilter(QStringLiteral("XZM<'997'"));
        towns->DataSet()->SetFiltered(true);
    }
    // Code mode is on in just the case where the town table was filtered above; with free choice
    // of county it is off.
    SetCodeEditMode(Edit("cdbeXZ"), !select, towns);
}

void TXxXXManForm::LoadData(const TNaviNode* ANode)
{
    // The node's Level1Code is the school code and the only parameter filled. ANode is used
    // without a test, so a caller must pass a node.
    cdsXxXx.SetData(teqa::openProc(protocol::open_xx_xx::Proc, protocol::open_xx_xx::SchoolRecord, {ANode->Level1Code, QString(), QString()}));
    teqa::applyFieldDesc(kSchool, cdsXxXx);
    SetDataSource(EditSource);
    // The key-school levels a school of its type can hold.
    if (MBDataModule)
        if (TDataSource* levels = MBDataModule->CodeTableSource(QStringLiteral("dsZDJB")); levels && levels->DataSet()) {
            // An empty result gives an empty type, which falls into the second filter below and
            // needs no case of its own.
            const QString type = cdsXxXx.IsEmpty() ? QString() : cdsXxXx.FieldByName(QStringLiteral("XXLXM"))->AsString();
            // The type is compared as text. Types "40" to "44" leave out levels 2, 3 and 4; other
            // types leave out level 1 only. The filter depends on the record, so it is set again
            // with each school loaded.
            levels->DataSet()->SetFilter(type >= QLatin1String("40") && type <= QLatin1String("44")
                                             ? QStringLiteral("ZDJBM<>'2' and ZDJBM<>'3' and ZDJBM<>'4'")
                                             : QStringLiteral("ZDJBM<>'1' "));
            levels->DataSet()->SetFiltered(true);
            Edit("cdbeZDJB")->SetMBSource(levels);
        }
}

void TXxXXManForm::UpdatePanelState()
{
    TManBase3Form::UpdatePanelState();
    // Besides a missing record, an index node of a level other than 1 closes the page, because
    // only level 1 stands for a school.
    const bool readOnly = !cdsXxXx.Active() || cdsXxXx.IsEmpty() || CurNode.Level != 1;
    const auto setEdit = [](QWidget* w, bool editable) {
        SetControlsReadOnly({w}, !editable);
    };
    // Marks a required field with a leading star. Callers pass the bare caption each time, so
    // repeated updates never pile up stars and a star goes away when the field stops being
    // required.
    const auto setCaption = [this](const char* name, const QString& caption, bool required) {
        if (TCcDBEdit* e = Edit(name))
            e->EditLabel()->SetCaption(required ? QLatin1Char('*') + caption : caption);
    };
    const bool primary = Has("SFXXB");
    // Either of the two flags makes a school junior. One with only SFZCB gets a starred and open
    // junior entry age and year system, while its primary entry age stays closed.
    const bool junior = Has("SFCZB") || Has("SFZCB");
    setCaption("cdbeXXRXNL", QStringLiteral("小学入学年龄"), !readOnly && primary);
    setCaption("cdbeCZRXNL", QStringLiteral("初中入学年龄"), !readOnly && junior);
    setCaption("cdbeYJNZ", QStringLiteral("义务教学年制"), !readOnly && (primary || junior));
    // Both boxes are display only on this page, with or without a record, so this comes before the
    // early return.
    for (const char* name : {"dckJSZ", "dckLDRKXX"})
        findChild<QWidget*>(QLatin1String(name))->setEnabled(false);
    if (readOnly)
        return;
    // Shown but not editable here, whatever the school.
    for (const char* name : {"cdbeXXDM", "cdbeXXLX", "cdbePXH", "cdbeQTDM"})
        setEdit(Edit(name), false);
    // These three edits open under the same conditions that star their captions above. Changing
    // one side alone would leave a required field that cannot be filled, or an open one without
    // its mark.
    setEdit(Edit("cdbeXXRXNL"), primary);
    setEdit(Edit("cdbeCZRXNL"), junior);
    setEdit(Edit("cdbeYJNZ"), primary || junior);
    const QString type = cdsXxXx.FieldByName(QStringLiteral("XXLXM"))->AsString();
    const bool senior = Has("SFGZB") || Has("SFZGB");
    const bool comprehensive = protocol::school::MayBeComprehensive(type, senior);
    findChild<QWidget*>(QStringLiteral("dckZHGZ"))->setEnabled(comprehensive);
    // Exemption from the exam lets a school keep its own scores: the bureau decides it.
    findChild<QWidget*>(QStringLiteral("dckMK"))->setEnabled(comprehensive && SysInfo.IsBureauUser);
    // A school with no primary classes can still qualify through SFYEB; the final decision also
    // depends on the type.
    findChild<QWidget*>(QStringLiteral("dckZXXX"))->setEnabled(protocol::school::MayBeCentral(type, primary || Has("SFYEB")));
    setEdit(Edit("cdbeZDJB"), protocol::school::MayHaveKeyLevel(type, senior));
}

// Order matters: single entries are checked first, so the record rules that follow compare values
// already known to be well formed. PY is written last, when the row has passed.
void TXxXXManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforePost(DataSet);
    // The record's rules are the server's too: first what each field may hold, then how they agree.
    QString message;
    // Returns the first edit with a bad entry and puts the reason into message; null means that
    // all entries passed.
    TCcDBEdit* bad = BadEntryEdit(pnlData, protocol::school::kSchoolEntryFields, message);
    Check(bad != nullptr, message, bad);
    protocol::school::RecordValues r;
    // Region and site are taken as the text shown in their edits, the remaining values from the
    // dataset.
    r.RegionText = Edit("cdbeDQXZ")->text().trimmed();
    r.SiteText = Edit("cdbeXXSZD")->text().trimmed();
    // Primary and Junior are worked out as in UpdatePanelState, so the rules judge the record by
    // the same flags that starred and opened the edits.
    r.Primary = Has("SFXXB");
    r.Junior = Has("SFCZB") || Has("SFZCB");
    r.PrimaryAge = DataSet.FieldByName(QStringLiteral("XXRXNL"))->AsString();
    r.JuniorAge = DataSet.FieldByName(QStringLiteral("CZRXNL"))->AsString();
    r.YearSystem = DataSet.FieldByName(QStringLiteral("YJNZM"))->AsString();
    r.Postcode = DataSet.FieldByName(QStringLiteral("YZBM"))->AsString();
    r.Staff = DataSet.FieldByName(QStringLiteral("JZGBZ"))->AsString();
    r.StaffWomen = DataSet.FieldByName(QStringLiteral("BZZNXRS"))->AsString();
    const protocol::school::RecordFault fault = protocol::school::RecordFaultOf(r);
    // An edit is named after its field, a code edit without the code's "M".
    const auto editOf = [this](const QString& field) -> QWidget* {
        if (field.isEmpty())
            return nullptr;
        // The full field name is tried first, then the name without its last letter: XXRXNL finds
        // cdbeXXRXNL at once, while YJNZM finds no cdbeYJNZM and goes on to cdbeYJNZ. If neither
        // exists the result is null and the message comes without an edit.
        if (TCcDBEdit* e = findChild<TCcDBEdit*>(QStringLiteral("cdbe") + field))
            return e;
        return findChild<TCcDBEdit*>(QStringLiteral("cdbe") + field.chopped(1));
    };
    Check(!fault.Message.isEmpty(), fault.Message, editOf(fault.Field));
    // PY is not shown for editing. It is rebuilt from the short name at each post, limited to 6
    // characters, the width of its field.
    DataSet.FieldByName(QStringLiteral("PY"))->SetAsString(PinyinInitials(DataSet.FieldByName(QStringLiteral("XXJC"))->AsString(), 6));
}

void TXxXXManForm::SaveData()
{
    // Compares the value as loaded with the present one, as text; it needs an open dataset with a
    // row.
    const auto changed = [this](const char* name) {
        TField* f = cdsXxXx.FieldByName(QLatin1String(name));
        return f->OldValue().toString() != f->AsString();
    };
    // Worked out before the base saves, since the old values are needed and a save may renew them.
    // The tests for an open and filled dataset come first so that changed is not called without a
    // row.
    const bool named = cdsXxXx.Active() && !cdsXxXx.IsEmpty() && (changed("XXMC") || changed("XXJC"));
    // If saving throws, the refresh below is skipped and the code table keeps the names the server
    // still has.
    TManBase3Form::SaveData();
    // The school pickers show these names.
    if (named && MBDataModule)
        MBDataModule->RefreshCodeTable(QStringLiteral("XX"), true);
}

