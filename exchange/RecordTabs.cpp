/*
 * Creates the tabs of a student's record and connects them to a data module. Build comes first, as
 * the other steps use the widgets it creates; Bind then hands out the module's sources, and Unbind
 * takes them back before the module is destroyed. Tabs, Grids and the source list share one index,
 * the tab number, with a null grid standing for the basic tab. ShowCredits writes the totals into
 * labels that exist only on the credit tab.
 */
#include "exchange/RecordTabs.h"

#include "core/widgets/CcDBImage.h"
#include "core/widgets/DataFormUtils.h"
#include "exchange/XsZHQueryDm.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using teqa::EditKind;

// The basic record in four groups. Codes show as their texts: the edits stand on the dataset's
// lookups, not on the codes.
const teqa::PageDesc kBasic = {
    .DataSet = "cdsXsJBXX",
    .Edits = {{"cdbeXM", "XM", "姓名", EditKind::Text, "", 1, 0},
              {"cdbeCYM", "CYM", "曾用名", EditKind::Text, "", 1, 1},
              {"cdbeXB", "XBLook", "性别", EditKind::Text, "", 2, 0},
              {"cdbeCSRQ", "CSRQ", "出生日期", EditKind::Date, "", 2, 1},
              {"cdbeSFZ", "SFZ", "学籍主号", EditKind::Text, "", 3, 0},
              {"cdbeMZ", "MZLook", "民族", EditKind::Text, "", 3, 1},
              {"cdbeGATQ", "GATQLook", "港澳台侨外", EditKind::Text, "", 4, 0},
              {"cdbeZZMM", "ZZMMLook", "政治面貌", EditKind::Text, "", 4, 1},
              {"cdbeJG", "SXLook", "籍贯", EditKind::Text, "", 5, 0},
              {"cdbeTJ", "TJLook", "学生类别", EditKind::Text, "", 5, 1},
              {"cdbeTC", "TC", "特长", EditKind::Text, "", 6, 0, 2},
              {"cdbeJTDZ", "JTDZ", "现居住地址", EditKind::Text, "", 8, 0, 2},
              {"cdbeJTXZ", "JTXZSM", "家庭镇/街", EditKind::Text, "", 9, 0},
              {"cdbeJTHKSZD", "JTHKSZDSM", "家庭社区/村", EditKind::Text, "", 9, 1},
              {"cdbeJTDH", "JTDH", "家庭电话", EditKind::Text, "", 10, 0},
              {"cdbeJTYM", "JTYM", "家庭邮编", EditKind::Text, "", 10, 1},
              {"cdbeFQ", "FQ", "父亲", EditKind::Text, "", 11, 0},
              {"cdbeFQDW", "FQDW", "父亲单位/职务", EditKind::Text, "", 11, 1},
              {"cdbeMQ", "MQ", "母亲", EditKind::Text, "", 12, 0},
              {"cdbeMQDW", "MQDW", "母亲单位/职务", EditKind::Text, "", 12, 1},
              {"cdbeJHR", "JHR", "监护人", EditKind::Text, "", 13, 0},
              {"cdbeJHRGX", "JHRGXSM", "学生与监护人关系", EditKind::Text, "", 13, 1},
              {"cdbeJHRSJ", "JHRSJ", "监护人手机", EditKind::Text, "", 14, 0},
              {"cdbeHKSX", "HKSXLook", "户籍省县", EditKind::Text, "", 16, 0},
              {"cdbeHKLB", "HKLBLook", "户口类别", EditKind::Text, "", 16, 1},
              {"cdbeXZ", "XZSM", "户籍镇/街", EditKind::Text, "", 17, 0},
              {"cdbeHKSZD", "HKSZDSM", "户籍社区/村", EditKind::Text, "", 17, 1},
              {"cdbeHKBZ", "HKBZ", "户籍备注", EditKind::Text, "", 18, 0, 2},
              {"cdbeXX", "XXMC", "学校", EditKind::Text, "", 20, 0, 2},
              {"cdbeBJ", "BJMC", "班级", EditKind::Text, "", 21, 0},
              {"cdbeBNBH", "BNBH", "班内编号", EditKind::Text, "", 21, 1},
              {"cdbeXJFH", "XJFH", "学籍辅号", EditKind::Text, "", 22, 0},
              {"cdbeXNBH", "XNBH", "义教卡号", EditKind::Text, "", 22, 1},
              {"cdbeXSZT", "XSZTLook", "学生状态", EditKind::Text, "", 23, 0},
              {"cdbeRXFS", "RXFSSM", "入学方式", EditKind::Text, "", 23, 1},
              {"cdbeYBYXX", "YBYXX", "原毕业学校", EditKind::Text, "", 24, 0},
              {"cdbeSXZF", "SXZF", "入学总分", EditKind::Text, "", 24, 1},
              {"ckbSFXQJY", "SFXQJY", "受过学前教育", EditKind::Check, "", 25, 0},
              {"ckbSFZS", "SFZS", "住宿生", EditKind::Check, "", 25, 1},
              {"dmoBZ2", "BZ2", "备注", EditKind::Memo, "", 26, 0, 2},
              {"dmoBZ", "BZ", "变更备注", EditKind::Memo, "", 28, 0, 2}},
    .Sections = {{"个人信息", 0}, {"家庭信息", 7}, {"户籍信息", 15}, {"学籍信息", 19}},
};

// The photo beside the personal group, in the proportions of the 300 x 420 pictures; the
// described edits take the two columns to its left.
const QRect kPhoto(520, 40, 110, 154);

} // namespace

// Expects the tab to have its QVBoxLayout already, since the cast below is unchecked; Build
// creates it before calling here.
void TRecordTabs::BuildBasicTab(QWidget* tab)
{
    sbxJbxx = new QScrollArea(tab);
    sbxJbxx->setObjectName(QStringLiteral("sbxJbxx"));
    // The panel keeps its own size and the area scrolls over it; a resizable widget would be
    // fitted to the viewport instead.
    sbxJbxx->setWidgetResizable(false);
    pnlJbxx = new QWidget;
    pnlJbxx->setObjectName(QStringLiteral("pnlJbxx"));
    const int height = teqa::buildDescribedEdits(kBasic, pnlJbxx, 0);
    dbiZP = new TCcDBImage(pnlJbxx);
    dbiZP->setObjectName(QStringLiteral("dbiZP"));
    dbiZP->setGeometry(kPhoto);
    // The panel must be wide enough for the photo: QRect's right edge is 520 + 110 - 1 = 629, and
    // 20 more makes 649. The height is the one the described edits came to.
    pnlJbxx->resize(kPhoto.right() + 20, height);
    sbxJbxx->setWidget(pnlJbxx);
    // Called once the edits and the photo stand on the panel, so that it finds them all there.
    SetContainerReadOnly(pnlJbxx, true, BtnFaceColor());

    dbgXXJL = new TDBGridEhVorendEx(tab);
    dbgXXJL->setObjectName(QStringLiteral("dbgXXJL"));
    dbgXXJL->SetReadOnly(true);
    auto* layout = static_cast<QVBoxLayout*>(tab->layout());
    // The record and the learning history share the spare height 3 to 1.
    layout->addWidget(sbxJbxx, 3);
    layout->addWidget(new QLabel(QStringLiteral("学习经历"), tab));
    layout->addWidget(dbgXXJL, 1);
}

void TRecordTabs::Build(QTabWidget* pages)
{
    for (int i = 0; i < TXsZHQueryDataModule::TabCount; ++i) {
        auto* tab = new QWidget;
        // The first three characters of the data name are replaced by the widget's prefix:
        // "cdsXsJBXX" would give "tabXsJBXX", and a grid "dbgXsJBXX".
        tab->setObjectName(QStringLiteral("tab") + TXsZHQueryDataModule::TabDataName(i).mid(3));
        auto* layout = new QVBoxLayout(tab);
        // Stays null for the basic tab and is still appended to Grids below, so that Grids[i]
        // belongs to tab i.
        TDBGridEhVorendEx* grid = nullptr;
        if (i == TabMain) {
            BuildBasicTab(tab);
        } else {
            grid = new TDBGridEhVorendEx(tab);
            grid->setObjectName(QStringLiteral("dbg") + TXsZHQueryDataModule::TabDataName(i).mid(3));
            grid->SetReadOnly(true);
            layout->addWidget(grid, 1);
        }
        // ShowCredits depends on these three labels; no other tab creates them.
        if (i == TabXF) {
            auto* totals = new QHBoxLayout;
            auto label = [tab](const char* name) {
                auto* l = new QLabel(tab);
                l->setObjectName(QLatin1String(name));
                return l;
            };
            lblMk = label("lblMk");
            lblZHSJ = label("lblZHSJ");
            lblMkDetail = label("lblMkDetail");
            totals->addWidget(new QLabel(QStringLiteral("模块学分"), tab));
            totals->addWidget(lblMk);
            totals->addWidget(lblMkDetail);
            totals->addWidget(new QLabel(QStringLiteral("综合实践学分"), tab));
            totals->addWidget(lblZHSJ);
            totals->addStretch(1);
            layout->addLayout(totals);
        }
        Tabs << tab;
        Grids << grid;
        // The tab was created without a parent; addTab hands it to the tab widget, which then owns
        // it and everything on it.
        pages->addTab(tab, TXsZHQueryDataModule::TabCaption(i));
    }
}

// Requires a finished Build, as the panel, photo and history grid are used without a null check.
void TRecordTabs::Bind(TXsZHQueryDataModule& dm)
{
    QList<TDataSource*> sources;
    TDataSource* photo = nullptr;
    TDataSource* history = nullptr;
    // The list must hold a source for each tab in tab order, because it is indexed with the grid's
    // number below. The photo and the learning history have sources of their own.
    dm.GetSources(sources, photo, history);
    // The tabs' columns come with their data, later: the grids keep automatic columns, which
    // follow the fields (and the lookups' places) on every open, rather than fixing the columns
    // of a closed dataset now.
    for (int i = 0; i < Grids.size(); ++i) {
        if (Grids[i]) {
            Grids[i]->SetDataSource(sources[i]);
            Grids[i]->LoadStyle();
        }
    }
    // The basic tab has no grid, so its source goes to the edits on the panel.
    BindDataSource(pnlJbxx, sources[TabMain]);
    dbiZP->SetDataSource(photo);
    dbiZP->SetDataField(QStringLiteral("ZP"));
    dbgXXJL->SetDataSource(history);
    dbgXXJL->LoadStyle();
}

// The widgets hold on to sources that belong to the data module, so this has to run while the
// module still exists. The widgets themselves stay, ready for another Bind.
void TRecordTabs::Unbind()
{
    for (TDBGridEhVorendEx* g : Grids)
        if (g)
            g->SetDataSource(nullptr);
    BindDataSource(pnlJbxx, nullptr);
    if (dbiZP)
        dbiZP->SetDataSource(nullptr);
    if (dbgXXJL)
        dbgXXJL->SetDataSource(nullptr);
}

// The labels are a snapshot, not bound to the dataset: call this again whenever the credit rows
// have been reloaded. Build must have run, since the labels are used unchecked.
void TRecordTabs::ShowCredits(TClientDataSet& credits)
{
    const TCreditTotals totals = CreditTotals(credits);
    lblMk->setText(QString::number(totals.Modules()));
    lblZHSJ->setText(QString::number(totals.Practice));
    lblMkDetail->setText(totals.Detail());
}
