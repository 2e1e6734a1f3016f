/*
 * Builds and runs the entry page for one kindergarten's record, laid out from constant
 * descriptions and held in a single dataset. The stable funding sources are the exception: the
 * record keeps them as one text in XMJF, and the page unpacks that text into a small in-memory
 * list for the grid. LoadData fills the record first and the list from it; SaveData packs the list
 * back into XMJF before the inherited save sends the record. The list has its own change log, so
 * saving, cancelling, the modified test and changing the node each have to handle both datasets.
 */
#include "kindergarten/YeXxMFrm.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/EntryFieldEdits.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"
#include "protocol/Kindergarten.h"
#include "protocol/Postcode.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;

// The numbers closing an edit are its row, its column and, where given, the columns it spans:
// cdbeXXMC at 1, 0, 2 fills the first two cells of row 1, so cdbeXXJC follows at column 2. The
// edit names are looked up as strings further down, so renaming one here means renaming it there.
// The category is shown through the lookup field XXLXLook over the hidden XXLXM.
const teqa::PageDesc kRecord = {
    .DataSet = "cdsYeXX",
    .TableName = "YE_XX",
    .Fields = {{"XXLXM", "", ftString, 2, ffHidden}, {"XXLXLook", "幼儿园类别", ftString, 30, ffLookup, -1, "XXLX"}},
    .Edits = {{"cdbeXXDM", "XXDM", "幼儿园代码", EditKind::Text, "", 0, 0},
              {"cdbeQTDM", "QTDM", "其他代码", EditKind::Text, "", 0, 1},
              {"cdbePXH", "PXH", "学校排序号", EditKind::Text, "", 0, 2},
              {"cdbeXXMC", "XXMC", "幼儿园名称", EditKind::Text, "", 1, 0, 2},
              {"cdbeXXJC", "XXJC", "幼儿园简称", EditKind::Text, "", 1, 2},
              {"cdbeXXLX", "XXLXLook", "幼儿园类别", EditKind::Text, "", 2, 0},
              {"cdbeYEDJS", "YEDJSM", "等级(省)", EditKind::Code, "YEDJS", 2, 1},
              {"cdbeYEDJD", "YEDJDSM", "等级(市)", EditKind::Code, "YEDJD", 2, 2},
              {"cdbeYEBYXZ", "YEBYXZM", "办园性质", EditKind::Code, "YEBYXZ", 3, 0},
              {"cdbeDQXZ", "DQXZM", "地区性质", EditKind::Code, "DQXZ", 3, 1},
              {"cdbeYEBYXS", "YEBYXSM", "办园形式", EditKind::Code, "YEBYXS", 3, 2},
              {"cdbeYECQXZ", "YECQXZM", "园所产权性质", EditKind::Code, "YECQXZ", 4, 0},
              {"cdbeYZXM", "YZXM", "园长姓名", EditKind::Text, "", 4, 1},
              {"cdbeNBFZR", "NBFZR", "年报负责人", EditKind::Text, "", 4, 2},
              {"cdbeLXDH", "LXDH", "联系电话", EditKind::Text, "", 5, 0},
              {"cdbeZBR", "ZBR", "主办单位/人", EditKind::Text, "", 5, 1},
              {"cdbeFZRZW", "FZRZW", "负责人职务", EditKind::Text, "", 5, 2},
              {"cdbeFZRXM", "FZRXM", "负责人姓名", EditKind::Text, "", 6, 0},
              {"cdbeFZRDH", "FZRDH", "负责人电话", EditKind::Text, "", 6, 1},
              {"cdbeCBRQ", "CBRQ", "*创办日期", EditKind::Date, "", 6, 2},
              {"cdbeXXDZ", "XXDZ", "幼儿园地址", EditKind::Text, "", 7, 0, 2},
              {"cdbeYZBM", "YZBM", "邮政编码", EditKind::Text, "", 7, 2},
              {"cdbeFAX", "FAX", "传真", EditKind::Text, "", 8, 0},
              {"cdbeDZYJ", "DZYJ", "电子邮箱", EditKind::Text, "", 8, 1},
              {"cdbeXXZY", "XXZY", "幼儿园主页", EditKind::Text, "", 8, 2},
              {"cdbeXJGLY_XM", "XJGLY_XM", "学籍管理员姓名", EditKind::Text, "", 9, 0},
              {"cdbeXJGLY_LXFS", "XJGLY_LXFS", "联系方式", EditKind::Text, "", 9, 1},
              {"cdbeXJGLY_DZYJ", "XJGLY_DZYJ", "电子邮件", EditKind::Text, "", 9, 2},
              {"cdbeWLGLY_XM", "WLGLY_XM", "网络管理员姓名", EditKind::Text, "", 10, 0},
              {"cdbeWLGLY_LXFS", "WLGLY_LXFS", "联系方式", EditKind::Text, "", 10, 1},
              {"cdbeWLGLY_DZYJ", "WLGLY_DZYJ", "电子邮件", EditKind::Text, "", 10, 2},
              {"dckSSMMXX", "SFSSMMXX", "是否少数民族幼儿园", EditKind::Check, "", 11, 0},
              {"dmoYSJL", "YSJL", "建园以来受过何种奖励", EditKind::Memo, "", 12, 0, 3}},
    // The record is a kindergarten's: the base's hint would send the user to a pupil.
    .Info = "提示: 操作前请先在左边索引栏里选择幼儿园。",
    .SingleRecord = true,
    .LabelRoom = 30, // 学籍管理员姓名, 网络管理员姓名
};

// The premises sheet: each room's count beside its area, then the outdoor grounds and the equipment.
// The four grounds are flags like every flag of the record ("是"/"否"); only the group's title says 有/无.
const teqa::PageDesc kPremises = {
    .Edits = {{"cdbeXXDM2", "XXDM", "幼儿园代码", EditKind::Text, "", 0, 0},
              {"cdbeXXMC2", "XXMC", "幼儿园名称", EditKind::Text, "", 0, 1, 2},
              {"cdbeSS_ZZDMJ", "SS_ZZDMJ", "占地面积", EditKind::Text, "", 2, 0},
              {"cdbeSS_ZJZMJ", "SS_ZJZMJ", "总建筑面积", EditKind::Text, "", 2, 1},
              {"cdbeSS_HWCDMJ", "SS_HWCDMJ", "户外场地面积", EditKind::Text, "", 2, 2},
              {"cdbeSS_LHMJ", "SS_LHMJ", "绿化面积", EditKind::Text, "", 3, 0},
              {"cdbeSS_BJHDSS", "SS_BJHDSS", "班级活动室数", EditKind::Text, "", 4, 0},
              {"cdbeSS_BJHDSMJ", "SS_BJHDSMJ", "班级活动室面积", EditKind::Text, "", 4, 1},
              {"cdbeSS_DGNHDSS", "SS_DGNHDSS", "多功能室数", EditKind::Text, "", 5, 0},
              {"cdbeSS_DGNHDSMJ", "SS_DGNHDSMJ", "多功能室面积", EditKind::Text, "", 5, 1},
              {"cdbeSS_ZYHDSS", "SS_ZYHDSS", "专用活动室数", EditKind::Text, "", 6, 0},
              {"cdbeSS_ZYHDSMJ", "SS_ZYHDSMJ", "专用活动室面积", EditKind::Text, "", 6, 1},
              {"cdbeSS_GXSS", "SS_GXSS", "盥洗室数", EditKind::Text, "", 7, 0},
              {"cdbeSS_GXSMJ", "SS_GXSMJ", "盥洗室面积", EditKind::Text, "", 7, 1},
              {"cdbeSS_BGSS", "SS_BGSS", "办公室数", EditKind::Text, "", 8, 0},
              {"cdbeSS_BGSMJ", "SS_BGSMJ", "办公室面积", EditKind::Text, "", 8, 1},
              {"cdbeSS_CFS", "SS_CFS", "厨房数", EditKind::Text, "", 9, 0},
              {"cdbeSS_CFMJ", "SS_CFMJ", "厨房面积", EditKind::Text, "", 9, 1},
              {"cdbeSS_BJSS", "SS_BJSS", "保健室数", EditKind::Text, "", 10, 0},
              {"cdbeSS_BJSMJ", "SS_BJSMJ", "保健室面积", EditKind::Text, "", 10, 1},
              {"cdbeSS_AQZK", "SS_AQZK", "安全状况", EditKind::CodeHelp, "YETJ", 4, 2},
              {"cdbeSS_CGZK", "SS_CGZK", "采光状况", EditKind::CodeHelp, "YETJ", 5, 2},
              {"cdbeSS_TFTJ", "SS_TFTJ", "通风条件", EditKind::CodeHelp, "YETJ", 6, 2},
              {"cdbeSS_QNSB", "SS_QNSB", "取暖设备", EditKind::CodeHelp, "YETJ", 7, 2},
              {"dckSS_WSD", "SS_WSD", "玩沙地", EditKind::Check, "", 12, 0},
              {"dckSS_WSHD", "SS_WSHD", "玩水地", EditKind::Check, "", 12, 1},
              {"dckSS_DWSYJ", "SS_DWSYJ", "动物饲养角", EditKind::Check, "", 12, 2},
              {"dckSS_ZZXYD", "SS_ZZXYD", "种植小园地", EditKind::Check, "", 13, 0},
              {"cdbeSS_HWHDQXS", "SS_HWHDQXS", "户外器械数", EditKind::Text, "", 15, 0},
              {"cdbeSS_TYYDQJS", "SS_TYYDQJS", "体育器具数", EditKind::Text, "", 15, 1},
              {"cdbeSS_WJJS", "SS_WJJS", "玩教具数", EditKind::Text, "", 15, 2},
              {"cdbeSS_GQS", "SS_GQS", "钢琴数", EditKind::Text, "", 16, 0},
              {"cdbeSS_FQS", "SS_FQS", "风琴数", EditKind::Text, "", 16, 1},
              {"cdbeSS_DZQS", "SS_DZQS", "电子琴数", EditKind::Text, "", 16, 2},
              {"cdbeSS_YETSS", "SS_YETSS", "幼儿图书数", EditKind::Text, "", 17, 0},
              {"cdbeSS_YEZZ", "SS_YEZZ", "幼儿杂志数", EditKind::Text, "", 17, 1},
              {"cdbeSS_YEYZ", "SS_YEYZ", "音像资料数", EditKind::Text, "", 17, 2},
              {"cdbeSS_LYJS", "SS_LYJS", "录音机数", EditKind::Text, "", 18, 0},
              {"cdbeSS_CBJS", "SS_CBJS", "CD播放机数", EditKind::Text, "", 18, 1},
              {"cdbeSS_HDJS", "SS_HDJS", "幻灯机数", EditKind::Text, "", 18, 2},
              {"cdbeSS_DSS", "SS_DSS", "电视机数", EditKind::Text, "", 19, 0},
              {"cdbeSS_DNS", "SS_DNS", "电脑数", EditKind::Text, "", 19, 1},
              {"cdbeSS_BXS", "SS_BXS", "冰箱数", EditKind::Text, "", 19, 2},
              {"cdbeSS_XDGS", "SS_XDGS", "消毒柜数", EditKind::Text, "", 20, 0},
              {"cdbeSS_XYJS", "SS_XYJS", "洗衣机数", EditKind::Text, "", 20, 1},
              {"cdbeSS_YSSBS", "SS_YSSBS", "饮水设备数", EditKind::Text, "", 20, 2},
              {"cdbeYEPBDJ", "YEPBDJM", "玩教具配备等级", EditKind::Code, "YEPBDJ", 21, 0}},
    .Sections = {{"园所情况(面积单位:平方米)", 1}, {"户外场地(有/无)", 11}, {"设备", 14}},
};

// The funding sheet: each group's title names its row, the edits of the three yearly rows carry the
// years (set with the session's term).
const teqa::PageDesc kFunding = {
    .Edits = {{"cdbeXXDM3", "XXDM", "幼儿园代码", EditKind::Text, "", 0, 0},
              {"cdbeXXMC3", "XXMC", "幼儿园名称", EditKind::Text, "", 0, 1, 2},
              {"cdbeJF_GLF", "JF_GLF", "管理费", EditKind::Text, "", 2, 0},
              {"cdbeJF_BYF", "JF_BYF", "保育费", EditKind::Text, "", 2, 1},
              {"cdbeJF_HJ", "JF_HJ", "合计", EditKind::Text, "", 2, 2},
              {"cdbeJF_JY3", "JF_JY3", "", EditKind::Text, "", 4, 0},
              {"cdbeJF_JY2", "JF_JY2", "", EditKind::Text, "", 4, 1},
              {"cdbeJF_JY1", "JF_JY1", "", EditKind::Text, "", 4, 2},
              {"cdbeJF_GY3", "JF_GY3", "", EditKind::Text, "", 6, 0},
              {"cdbeJF_GY2", "JF_GY2", "", EditKind::Text, "", 6, 1},
              {"cdbeJF_GY1", "JF_GY1", "", EditKind::Text, "", 6, 2},
              {"cdbeJF_NSR3", "JF_NSR3", "", EditKind::Text, "", 8, 0},
              {"cdbeJF_NSR2", "JF_NSR2", "", EditKind::Text, "", 8, 1},
              {"cdbeJF_NSR1", "JF_NSR1", "", EditKind::Text, "", 8, 2},
              {"cdbeJF_ZF", "JF_ZF", "杂费(元)", EditKind::Text, "", 10, 0},
              {"cdbeGZTYF", "GZTYF", "教师工资及解决医疗退养办法", EditKind::Text, "", 11, 1, 2}, // its long caption stands over the empty cell before it
              {"dmoJF_BZ", "JF_BZ", "备注", EditKind::Memo, "", 12, 0, 3}},
    .Sections = {{"月收费标准(元)", 1},
                 {"年生均教育经费(元)", 3},
                 {"年生均公用经费(元)", 5},
                 {"专任教师人均年收入(元)", 7},
                 {"其他", 9}},
};

// One memo across all three columns; the sheet needs no caption rows or code tables.
const teqa::PageDesc kIntro = {.Edits = {{"dmoBZ", "BZ", "简介", EditKind::Memo, "", 0, 0, 3}}};

// The order is that of the three parts in each source of the XMJF text. Loading, storing and
// FundingPartFault all go by this index, so another order would put stored parts under the wrong
// columns.
const char* const kFundingColumns[] = {"XMLY", "XMMC", "XMJE"};

} // namespace

// The base is constructed first and creates the dataset from kRecord; only then can the reference
// cdsYeXX be bound to it. The body adds the other three sheets, then the funding list with its
// grid and buttons.
TYeXxManForm::TYeXxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kRecord), cdsYeXX(*DescribedData())
{
    UsesIndex = true;
    Edit("cdbeQTDM")->setToolTip(QStringLiteral("如果有其他代码可以在这里设置"));
    Edit("cdbePXH")->setToolTip(QStringLiteral("由教育局设置，作为学籍辅号产生的依据"));
    pgcMain->setTabText(0, QStringLiteral("基本信息"));
    // Each further sheet is built from its own description but bound to the same source as the
    // first, so all four edit one record and are posted together.
    for (const auto& [desc, name, caption] :
         {std::tuple{&kPremises, "tabSS", QStringLiteral("设施设备")}, std::tuple{&kFunding, "tabJF", QStringLiteral("经费信息")},
          std::tuple{&kIntro, "tabJJ", QStringLiteral("简介")}}) {
        QWidget* panel = AddPanelSheet(name, caption, desc == &kPremises);
        teqa::buildDescribedEdits(*desc, panel, 0);
        BindDataSource(panel, DescribedSource());
    }
    // DataSetBeforePost tests against the same table, so the kinds set on the edits and the final
    // check cannot drift apart.
    SetEntryKinds(pgcMain, protocol::kindergarten::kPremisesEntryFields);
    // The stable funding sources, kept in XMJF.
    cdsJFXM = new TClientDataSet();
    // The amount is text too, like the origin and the name: the list only mirrors the parts of a
    // text. Each part has room for 50 characters.
    for (const char* column : kFundingColumns)
        cdsJFXM->FieldDefs().Add(QLatin1String(column), ftString, 50);
    // The dataset is created here so that its fields exist and can be given captions. It is closed
    // again below and stays so until LoadData, because the buttons, IsModified and SaveData take
    // an active list to mean a loaded record.
    cdsJFXM->CreateDataSet();
    cdsJFXM->FieldByName(QStringLiteral("XMLY"))->SetDisplayLabel(QStringLiteral("来源"));
    cdsJFXM->FieldByName(QStringLiteral("XMMC"))->SetDisplayLabel(QStringLiteral("名称"));
    cdsJFXM->FieldByName(QStringLiteral("XMJE"))->SetDisplayLabel(QStringLiteral("金额"));
    cdsJFXM->Close();
    dsJFXM = new TDataSource(cdsJFXM);
    // This finds the sheet, not the panel inside it, which is named tabJFPanel. The label, grid
    // and buttons therefore follow the described edits in the sheet's layout.
    QWidget* funding = pgcMain->findChild<QWidget*>(QStringLiteral("tabJF"));
    auto* sources = new QLabel(QStringLiteral("稳定的经费来源(元)"), funding);
    sources->setObjectName(QStringLiteral("lblJFXM"));
    QFont bold = sources->font();
    bold.setBold(true);
    sources->setFont(bold);
    funding->layout()->addWidget(sources);
    auto* grid = new TDBGridEhVorendEx(funding);
    grid->setObjectName(QStringLiteral("dbgJF"));
    grid->SetDataSource(dsJFXM);
    funding->layout()->addWidget(grid);
    dbgJF = grid;
    // Shared condition of both buttons: the list and the record are open, a record is there, and
    // the node is the kindergarten itself (level 1). An empty list still allows adding.
    const auto funds = [this] { return cdsJFXM->Active() && cdsYeXX.Active() && !cdsYeXX.IsEmpty() && CurNode.Level == 1; };
    auto* buttons = new QWidget(funding);
    auto* row = new QHBoxLayout(buttons);
    actJfAdd = AddPageAction(QStringLiteral("增加经费"), QString(), &TYeXxManForm::actJfAddExecute, funds, InRow(row));
    // Deleting also needs a row. funds is captured by value because the local is gone when the
    // action is asked again after construction.
    actJfDel = AddPageAction(QStringLiteral("删除经费"), QString(), &TYeXxManForm::actJfDelExecute,
                             [this, funds] { return funds() && !cdsJFXM->IsEmpty(); }, InRow(row));
    row->addStretch();
    funding->layout()->addWidget(buttons);
}

// The list and its source have no parent object to delete them, so they are freed here, in the
// order grid, source, dataset.
TYeXxManForm::~TYeXxManForm()
{
    // The grid outlives this body (a child widget): it lets go of the list first.
    dbgJF->SetDataSource(nullptr);
    // The source points at the dataset and so goes before it.
    delete dsJFXM;
    delete cdsJFXM;
}

// Returns the empty panel for the caller to fill. The panel belongs to the sheet, directly or
// through the scroll area, so the caller must not delete it.
QWidget* TYeXxManForm::AddPanelSheet(const char* AName, const QString& ACaption, bool AScrolls)
{
    QWidget* sheet = AddSheet(pgcMain, AName, ACaption);
    auto* panel = new QWidget;
    panel->setObjectName(QLatin1String(AName) + QStringLiteral("Panel"));
    // Without scrolling the panel sits directly in the sheet. Otherwise it stays without a parent
    // until setWidget hands it to the scroll area.
    if (!AScrolls) {
        panel->setParent(sheet);
        sheet->layout()->addWidget(panel);
        return panel;
    }
    // The premises figures are taller than a small window: their sheet scrolls.
    auto* scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the panel follow the width of the sheet; without it the panel would keep its own size
    // while the window grows.
    scroll->setWidgetResizable(true);
    scroll->setWidget(panel);
    sheet->layout()->addWidget(scroll);
    return panel;
}

void TYeXxManForm::AfterOpen()
{
    TManBase3Form::AfterOpen();
    // The premises sheet picks from code tables the record's own description does not name.
    if (MBDataModule) {
        // The names are "ds" plus the code in the description, and the lambda below builds them
        // the same way: the code YETJ asks for dsYETJ. A new code table in kPremises has to be
        // added to this list as well.
        MBDataModule->CodeTableSources({QStringLiteral("dsYETJ"), QStringLiteral("dsYEPBDJ")});
        teqa::bindDescribedCodeSources(kPremises, pgcMain, CcHintWnd,
                                       [](const QString& code) { return MBDataModule->CodeTableSource(QStringLiteral("ds") + code); });
    }
    pgcMain->setCurrentIndex(0);
    UpdatePanelState();
    // The captions depend on the session's year and term, so they cannot stand in kFunding, where
    // they are left empty.
    SetFundingYearLabels();
}

// Captions the three yearly rows with the last three years. The edit numbered 3 is the newest and
// stands leftmost in kFunding.
void TYeXxManForm::SetFundingYearLabels()
{
    // Relies on the school year beginning with its four-digit first year.
    const int first = SysInfo.XN.left(4).toInt();
    // For a school year starting in 2024, the first term ("上") gives y = 2023 and the captions
    // 2023, 2022, 2021 from left to right; the other term gives 2024, 2023, 2022.
    const int y = SysInfo.XQ == QStringLiteral("上") ? first - 1 : first;
    for (const char* group : {"JY", "GY", "NSR"})
        for (int i = 1; i <= 3; ++i)
            if (auto* e = findChild<TCcDBEdit*>(QStringLiteral("cdbeJF_%1%2").arg(QLatin1String(group)).arg(i)))
                e->EditLabel()->SetCaption(QStringLiteral("%1年").arg(y - (3 - i)));
}

// Needs no dataset, so it is static. "|A^B^100|C^D|" gives the single row A, B, 100: the empty
// pieces around the bars are dropped, and C^D has only two parts.
QList<QStringList> TYeXxManForm::ParseFunding(const QString& AText)
{
    QList<QStringList> rows;
    for (const QString& item : AText.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        // Empty parts are kept here, unlike between the bars: "A^^" still counts as three parts
        // and loads with an empty name and amount.
        const QStringList parts = item.split(QLatin1Char('^'));
        if (parts.size() == 3)
            rows.append(parts);
    }
    return rows;
}

// Replaces the whole list with the sources in the text; an empty text leaves it open without rows,
// ready for adding.
void TYeXxManForm::LoadFundingItems(const QString& AText)
{
    // The list is closed after construction and again when a node change closes the record.
    if (!cdsJFXM->Active())
        cdsJFXM->CreateDataSet();
    cdsJFXM->EmptyDataSet();
    for (const QStringList& parts : ParseFunding(AText)) {
        cdsJFXM->Append();
        for (int i = 0; i < 3; ++i)
            cdsJFXM->FieldByName(QLatin1String(kFundingColumns[i]))->SetAsString(parts[i]);
        cdsJFXM->Post();
    }
    // The rows just appended would count as the user's changes. Merging makes them the starting
    // point, so ChangeCount is 0 after loading and CancelUpdates returns to exactly these rows.
    cdsJFXM->MergeChangeLog();
    // The appends leave the cursor on the last source.
    cdsJFXM->First();
}

// Packs the list into XMJF of the record without saving it. All checks come before the record is
// touched, so a refused list leaves the record as it was.
void TYeXxManForm::StoreFundingItems()
{
    if (!cdsJFXM->Active() || !cdsYeXX.Active() || cdsYeXX.IsEmpty())
        return;
    // A row still being typed is not yet in the change count, so it is posted before the count is
    // read.
    if (cdsJFXM->State() == dsEdit || cdsJFXM->State() == dsInsert)
        cdsJFXM->Post();
    // An unchanged list leaves the stored text exactly as it is and does not put the record into
    // edit state.
    if (cdsJFXM->ChangeCount() == 0)
        return;
    // An emptied list stores the empty text; no part may hold the separators.
    QList<QStringList> items;
    // Walks the dataset itself rather than a copy, so when a part is refused the grid stands on
    // the faulty row.
    for (cdsJFXM->First(); !cdsJFXM->Eof(); cdsJFXM->Next()) {
        QStringList parts;
        for (int i = 0; i < 3; ++i) {
            parts << cdsJFXM->FieldByName(QLatin1String(kFundingColumns[i]))->AsString();
            // The index tells the check which of the three parts it is given, in the order of
            // kFundingColumns.
            const QString fault = protocol::kindergarten::FundingPartFault(i, parts.last());
            Check(!fault.isEmpty(), fault, dbgJF);
        }
        items << parts;
    }
    // A list past the record's column is refused whole: the dataset would cut it, and a cut after
    // a "|" loses the last sources without a word.
    const QString text = protocol::kindergarten::FundingText(items);
    const QString fault = protocol::kindergarten::FundingTextFault(text);
    Check(!fault.isEmpty(), fault, dbgJF);
    // The record may already be in edit or insert state from the user's own typing; Edit is called
    // only when it is not.
    if (cdsYeXX.State() != dsEdit && cdsYeXX.State() != dsInsert)
        cdsYeXX.Edit();
    cdsYeXX.FieldByName(QStringLiteral("XMJF"))->SetAsString(text);
}

void TYeXxManForm::SaveData()
{
    // Must come before the inherited save, which would otherwise send the record with the old
    // funding text.
    StoreFundingItems();
    TManBase3Form::SaveData();
    // Reached only when the save raised no error. After a failed save the changes stay in the log,
    // so IsModified still reports them and the next save packs them again.
    if (cdsJFXM->Active())
        cdsJFXM->MergeChangeLog();
}

// The inherited cancel covers the record only; the list is then taken back to its last merged
// state, that of the last load or save.
void TYeXxManForm::CancelData()
{
    TManBase3Form::CancelData();
    if (cdsJFXM->Active()) {
        // An unposted row is not in the change log, so it is dropped by itself before
        // CancelUpdates undoes the posted changes.
        if (cdsJFXM->State() == dsEdit || cdsJFXM->State() == dsInsert)
            cdsJFXM->Cancel();
        cdsJFXM->CancelUpdates();
        if (ControlPanel)
            ShowDataStatus(ControlPanel, QStringLiteral("正常"), cdsYeXX.Active() ? cdsYeXX.RecNo() : 0, 0,
                           cdsYeXX.Active() ? cdsYeXX.RecordCount() : 0);
    }
    // Cancelling can empty the list or fill it again, and the grid is enabled by that.
    UpdatePanelState();
}

bool TYeXxManForm::IsModified()
{
    if (TManBase3Form::IsModified())
        return true;
    // The state is tested beside the count because a row being typed is counted only once it is
    // posted.
    return cdsJFXM->Active()
           && (cdsJFXM->ChangeCount() > 0 || cdsJFXM->State() == dsEdit || cdsJFXM->State() == dsInsert);
}

void TYeXxManForm::LoadData(const TNaviNode* ANode)
{
    // The record is fetched by the kindergarten's code alone, whatever the level of the node.
    // Editing at deeper levels is prevented by UpdatePanelState.
    cdsYeXX.SetData(teqa::openProc(protocol::open_ye_xx::Proc, protocol::open_ye_xx::Record, {ANode->Level1Code}));
    teqa::applyFieldDesc(kRecord, cdsYeXX);
    SetDataSource(EditSource);
    // Comes after SetData, since the list is read from the new record. With no record the empty
    // text clears the sources of the previous one.
    LoadFundingItems(cdsYeXX.IsEmpty() ? QString() : cdsYeXX.FieldByName(QStringLiteral("XMJF"))->AsString());
    pgcMain->setCurrentIndex(0);
}

void TYeXxManForm::ApplyNode()
{
    TManBase3Form::ApplyNode();
    // Another node closes the record and its funding list together.
    if (!cdsYeXX.Active() && cdsJFXM->Active())
        cdsJFXM->Close();
    pgcMain->setCurrentIndex(0);
}

// Checks in the order required fields, postcode, premises figures; the first fault stops the post.
void TYeXxManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforePost(DataSet);
    // "*创办日期" is required whichever sheet is shown.
    CheckRequired(pgcMain->widget(0));
    const QString postcode = protocol::PostcodeFault(DataSet.FieldByName(QStringLiteral("YZBM"))->AsString());
    Check(!postcode.isEmpty(), postcode, findChild<QWidget*>(QStringLiteral("cdbeYZBM")));
    QString message;
    TCcDBEdit* bad = BadEntryEdit(pgcMain, protocol::kindergarten::kPremisesEntryFields, message);
    // The faulty edit may be on a hidden sheet, so its sheet is brought forward before Check
    // points the user to it.
    if (bad)
        pgcMain->setCurrentWidget(pgcMain->findChild<QWidget*>(QStringLiteral("tabSS")));
    // bad is null when all entries pass, and the check then does nothing.
    Check(bad != nullptr, message, bad);
}

void TYeXxManForm::UpdatePanelState()
{
    // Only the kindergarten's own node with a loaded record can be edited; a class below it, at
    // level 2, shows the page read-only.
    const bool readOnly = !cdsYeXX.Active() || cdsYeXX.IsEmpty() || CurNode.Level != 1;
    SetContainerReadOnly(pnlMain, readOnly, BtnFaceColor());
    // Opening the container opens every edit in it, so these are locked again afterwards. The code
    // and the name appear on several sheets, and each copy has to be listed. A field that must
    // stay locked belongs here, not in the descriptions.
    if (!readOnly)
        for (const char* name : {"cdbeXXDM", "cdbeXXDM2", "cdbeXXDM3", "cdbePXH", "cdbeXXLX", "cdbeXXMC2", "cdbeXXMC3"})
            SetControlsReadOnly({findChild<QWidget*>(QLatin1String(name))}, true);
    // The grid pointer is null until the constructor has built the grid. An empty list disables
    // the grid, which actJfAddExecute has to undo.
    if (dbgJF)
        dbgJF->setEnabled(!readOnly && cdsJFXM->Active() && !cdsJFXM->IsEmpty());
}

// Opens a new row without posting it; StoreFundingItems posts it on saving, and until then the
// insert state makes IsModified true.
void TYeXxManForm::actJfAddExecute()
{
    cdsJFXM->Append();
    UpdatePanelState();
    // Follows UpdatePanelState, which may have disabled the grid for want of rows, and precedes
    // setFocus, since a disabled widget cannot take the focus.
    dbgJF->setEnabled(true);
    dbgJF->setFocus();
}

// Removes the row from the list only; XMJF changes when the page is saved, and cancelling brings a
// loaded source back.
void TYeXxManForm::actJfDelExecute()
{
    cdsJFXM->Delete();
    // With the last row gone this disables the grid.
    UpdatePanelState();
}

