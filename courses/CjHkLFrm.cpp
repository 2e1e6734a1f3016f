/*
 * Shows exam grade letters read only, in two views that share one grid: a subject's students or a
 * student's subjects. Each view has its own dataset, and the mode flag decides which one is bound,
 * which index levels are offered and which query runs. Switching the mode clears the rows and the
 * chosen node, then rebuilds the index; choosing a third-level node loads the letters.
 */
#include "courses/CjHkLFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "protocol/Modules.h"
#include "shell/ControlFrm.h"
#include "shell/NaviDm.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QLayout>
#include <QPushButton>

namespace {

namespace hk = protocol::open_hk_ks_jbxx_query;

const QString kCaption = QStringLiteral("会考成绩查询");

// Each subject's letter column, by its code.
const std::pair<const char*, const char*> kSubjects[] = {
    {"014", "政治"}, {"020", "语文"}, {"030", "数学"}, {"041", "英语"},     {"050", "历史"},     {"060", "地理"},
    {"073", "物理"}, {"074", "化学"}, {"075", "生物"}, {"101", "信息技术"}, {"103", "通用技术"}, {"999", "自选综合"}};

// A field missing from the result is passed over, which lets one list of labels serve both views.
void Label(TClientDataSet& ds, const QString& field, const QString& label, int width)
{
    if (TField* f = ds.FindField(field)) {
        f->SetDisplayLabel(label);
        f->SetDisplayWidth(width);
    }
}

} // namespace

TCjHkListForm::TCjHkListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TManBase3Form(AControlForm, AIndex, ASheet)
{
    UsesIndex = true;
    TableName = QStringLiteral("HK_KS_JBXX");
    pnlData->hide();
    dbgResult->SetShowRecNo(true);
    dbgResult->SetRowHeight(22);
    dbgResult->SetReadOnly(true);
    static_cast<QBoxLayout*>(tabMain->layout())->setStretchFactor(dbgResult, 1);
    // Nothing is changed here.
    for (QAction* a : {actInsert, actDelete})
        EnableWhen(a, [] { return false; });
    HideBaseActions({actInsert, actDelete, actSave, actCancel, actClose});
    actReturn = AddReturnAction();
    // Each of the two switches is offered only in the other view, so the current view can't be
    // chosen again.
    actQueryXK = AddPageAction(QStringLiteral("按学科查询"), QString(), [this] {
        if (AskSave())
            SetQueryMode(false);
    }, [this] { return ByStudent; }, OnFuncPanel);
    actQueryXS = AddPageAction(QStringLiteral("按学生查询"), QString(), [this] {
        if (AskSave())
            SetQueryMode(true);
    }, [this] { return !ByStudent; }, OnFuncPanel);
}

// The flag and levels are set before the index is rebuilt from them. Page and grid must be bound
// to the same source, or the grid would show the other view's rows. The dataset is closed and both
// nodes are cleared, so nothing chosen in the old view carries over.
void TCjHkListForm::SetQueryMode(bool AByStudent)
{
    ByStudent = AByStudent;
    IndexLevels.NaviLevel1 = 108;
    IndexLevels.NaviLevel2 = 208;
    IndexLevels.NaviLevel3 = 308;
    // Only the fourth level differs between the views: 401 by student, 404 by subject.
    IndexLevels.NaviLevel4 = AByStudent ? 401 : 404;
    IndexLevels.NaviLevel5 = 0;
    TDataSource* source = AByStudent ? &dsHkXs : &dsHkXk;
    SetDataSource(source);
    dbgResult->SetDataSource(source);
    source->DataSet()->Close();
    SetCurNode(nullptr);
    SetLoadedNode(nullptr);
    if (ControlPanel)
        ControlPanel->RebuildIndex(nullptr, 0);
    SetPanelCaption(kCaption);
}

void TCjHkListForm::DatumTaken() { SetQueryMode(false); }

void TCjHkListForm::NodeChanged(const TNaviNode*, int AParam)
{
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    if (CurNode.Level == 3) {
        LoadData(&CurNode);
        QString caption = kCaption + QStringLiteral("-") + CurNode.Level3Name;
        // The student's number follows his name in brackets; without the navigation module the
        // brackets stay empty.
        if (ByStudent)
            caption += QStringLiteral("(") + (NaviDataModule ? NaviDataModule->GetStudentXjfh(CurNode.Level3Code) : QString())
                       + QStringLiteral(")");
        SetPanelCaption(caption);
    } else {
        // The rows last loaded stay.
        SetPanelCaption(kCaption);
    }
    SetLoadedNode(&CurNode);
    ShowDataSetState(EditDataSet());
}

// The flag picks dataset and operation together. Labels are set after SetData, because the fields
// come from the packet.
void TCjHkListForm::LoadData(const TNaviNode*)
{
    TClientDataSet& ds = ByStudent ? cdsHkXs : cdsHkXk;
    ds.SetData(teqa::openProc(hk::Proc, ByStudent ? hk::ByStudent : hk::BySubject,
                              {CurNode.Level1Code, CurNode.Level2Code, CurNode.Level3Code, CurNode.Level3Code}));
    Label(ds, QStringLiteral("BNBH"), QStringLiteral("班内编号"), 8);
    Label(ds, QStringLiteral("XM"), QStringLiteral("姓名"), 8);
    Label(ds, QStringLiteral("DD"), QStringLiteral("等第"), 4);
    // Field names are built from the codes: 020 labels DD_020 as 语文等第. The names hold Chinese
    // text, so they are read as UTF-8, while the codes are plain Latin-1.
    for (const auto& [code, name] : kSubjects)
        Label(ds, QStringLiteral("DD_") + QLatin1String(code), QString::fromUtf8(name) + QStringLiteral("等第"), 4);
    Label(ds, QStringLiteral("BZ"), QStringLiteral("备注"), 20);
    Label(ds, QStringLiteral("LRR"), QStringLiteral("录入人"), 8);
    Label(ds, QStringLiteral("LRRQ"), QStringLiteral("录入日期"), 11);
    // Cleared last, so that columns made afterwards find the labels and widths in place.
    dbgResult->Model()->ClearColumns();
}
