/*
 * Shows the announcements of one category and term as a list on one sheet and the current row in
 * edit boxes on the other, where it can be written, deleted or given an attachment. LoadNode reads
 * the current term and the search the chosen one; both replace the rows of cdsSysNews, which the
 * grid and the boxes share. Changing sheets passes through TabChanging, which settles unsaved
 * changes first. SaveData sends the changes and then refreshes the news board. An attachment needs
 * a saved row, since its name on the server is built from that row's GUID_ID.
 */
#include "admin/SysNewsMFrm.h"

#include "shell/MainBFrm.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/StdCtrlUtils.h"
#include "protocol/Admin.h"
#include "protocol/TextBytes.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

namespace nw = protocol::open_sys_news;
using teqa::EditKind;
using teqa::ffHidden;

const teqa::PageDesc kNews = {
    .DataSet = "cdsSysNews",
    .TableName = "SYS_NEWS",
    .Fields = {{"ID", "序号", ftInteger, 8},
               {"XWDWM", "", ftInteger, 1, ffHidden},
               {"TITLE", "标题", ftString, 100},
               {"XXMC", "发布单位", ftString, 60, ffHidden},
               {"XWNR", "内容", ftString, 7000},
               {"FILENAME", "附件名", ftString, 260},
               {"FILEEXT", "", ftString, 20, ffHidden},
               {"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
               {"LRR", "发布人", ftString, 30},
               {"LRR_ID", "", ftString, 36, ffHidden},
               {"LRRQ", "发布日期", ftDateTime, 19},
               {"XN", "学年", ftString, 9},
               {"XQ", "学期", ftString, 2},
               {"BS", "", ftString, 1, ffHidden},
               {"ISSEND", "", ftString, 1, ffHidden},
               {"JSDW", "", ftString, 3, ffHidden},
               {"GUID_ID", "", ftString, 36, ffHidden},
               {"XGR", "修改人", ftString, 30},
               {"XGRQ", "修改日期", ftDateTime, 19}},
    .Edits = {{"cdbeTITLE", "TITLE", "*公告标题", EditKind::Text, "", 0, 0, 2},
              {"cdbeXXMC", "XXMC", "*发布单位", EditKind::Text, "", 1, 0},
              {"cdbeLRRQ", "LRRQ", "发布日期", EditKind::AnyDate, "", 1, 1},
              // An announcement is read and written here: its box shows a screenful of text.
              {"cdbeXWNR", "XWNR", "公  告  内  容", EditKind::Memo, "", 2, 0, 2, 8},
              {"cdbeFileName", "FILENAME", "附件名", EditKind::Text, "", 10, 0}},
    .Info = "提示：学校用户发布单位采用学校简称。",
};

const QString kBureauCategory = QStringLiteral("2");
const QString kSchoolCategory = QStringLiteral("5");

} // namespace

TSysNewsManForm::TSysNewsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet, &kNews, false), cdsSysNews(*DescribedData())
{
    DataLevels = nlSchool; // a category stands at level 1
    pgcNews = AddPageControl();
    tabList = AddSheet(pgcNews, "tabList", QStringLiteral("公告列表"));
    tabDetail = AddSheet(pgcNews, "tabDetail", QStringLiteral("详细信息"));

    auto* bar = new QWidget(tabList);
    auto* barLayout = new QHBoxLayout(bar);
    cobXN = new QComboBox(bar);
    cobXN->setObjectName(QStringLiteral("cobXN"));
    cobXN->setSizeAdjustPolicy(QComboBox::AdjustToContents); // "2026/2027" whole
    cobXQ = new QComboBox(bar);
    cobXQ->setObjectName(QStringLiteral("cobXQ"));
    ckbMe = new QCheckBox(QStringLiteral("我发布的公告"), bar);
    ckbMe->setObjectName(QStringLiteral("ckbMe"));
    const auto listOpen = [this] { return cdsSysNews.Active(); };
    // This action has no button in the row: the check box triggers it and follows its enabled
    // state through the two connections below. The box has already changed when clicked arrives,
    // so actCheckExecute reads the new state.
    actCheck = AddPageAction(QStringLiteral("我发布的公告"), QString(), &TSysNewsManForm::actCheckExecute, listOpen);
    connect(ckbMe, &QCheckBox::clicked, actCheck, &QAction::trigger);
    connect(actCheck, &QAction::changed, ckbMe, [this] { ckbMe->setEnabled(actCheck->isEnabled()); });
    barLayout->addWidget(new QLabel(QStringLiteral("学年"), bar));
    barLayout->addWidget(cobXN);
    barLayout->addWidget(new QLabel(QStringLiteral("学期"), bar));
    barLayout->addWidget(cobXQ);
    actSearch = AddPageAction(QStringLiteral("查找"), QString(), &TSysNewsManForm::actSearchExecute, listOpen, InRow(barLayout));
    barLayout->addWidget(ckbMe);
    barLayout->addStretch(1);
    tabList->layout()->addWidget(bar);
    dbgList = new TDBGridEhVorendEx(tabList);
    dbgList->setObjectName(QStringLiteral("dbgList"));
    dbgList->SetReadOnly(true);
    static_cast<QVBoxLayout*>(tabList->layout())->addWidget(dbgList, 1);
    connect(dbgList, &QAbstractItemView::doubleClicked, this, [this] { UiSeams::Guard([this] { dbgListDblClick(); }); });

    pnlDetail = new QWidget(tabDetail);
    pnlDetail->setObjectName(QStringLiteral("pnlDetail"));
    static_cast<QVBoxLayout*>(tabDetail->layout())->addWidget(pnlDetail, 1);
    BuildDescribedPanel(pnlDetail, 0, dbgList);
    // A school signs with its short name: ten characters at most.
    if (auto* unit = pnlDetail->findChild<TCcDBEdit*>(QStringLiteral("cdbeXXMC")))
        unit->SetMaxLength(10);
    actFile = AddPageAction(QStringLiteral("上传附件"), QStringLiteral("保存记录后才能上传附件"), &TSysNewsManForm::actFileExecute,
                            [this] { return teqa::hasRows(cdsSysNews) && Allowed(actInsert) && !IsModified(); });
    auto* fileButton = ActionButton(actFile, pnlDetail);
    // Row 10, column 1 is the cell beside the attachment's name. The memo starts in row 2 and
    // takes eight rows, 2 to 9, so a change of its height in kNews has to move this cell too.
    fileButton->setGeometry(teqa::cellRect(10, 1));

    const auto rows = [this] { return teqa::hasRows(cdsSysNews) && !IsModified(); };
    // An open list is enough here, so the first announcement of an empty category can be written,
    // while deletion needs a row.
    EnableWhen(actInsert, [this] { return cdsSysNews.Active() && !IsModified() && Writable(); });
    EnableWhen(actDelete, rows);
    // Connected last, so that adding the sheets above doesn't call TabChanging on a half-built
    // page.
    connect(pgcNews, &QTabWidget::currentChanged, this, [this](int index) { TabChanging(index); });
}

TDBGridEh* TSysNewsManForm::ResultGrid() const { return dbgList; }

// True only on a level-1 node, and for one category per kind of user: "2" for a bureau user, "5"
// for everyone else. A bureau user standing on "5" gets false and reads only.
bool TSysNewsManForm::Writable() const
{
    if (CurNode.Level != 1)
        return false;
    return SysInfo.IsBureauUser ? CurNode.Level1Code == kBureauCategory : CurNode.Level1Code == kSchoolCategory;
}

void TSysNewsManForm::AfterOpen()
{
    pgcNews->setCurrentWidget(tabList);
    FillSchoolYearCombo(SysInfo.XN, cobXN);
    FillTermCombo(SysInfo.XQ, cobXQ);
    UsesIndex = true;
    TManBaseNormalForm::AfterOpen();
}

void TSysNewsManForm::LoadNews(const QString& AYear, const QString& ATerm)
{
    // The values go in the order school, year, term, category. SetData replaces the rows whole, so
    // the field descriptions have to be applied again after every read.
    cdsSysNews.SetData(teqa::openProc(nw::Proc, nw::Items, {SchoolInfo.XXDM, AYear, ATerm, CurNode.Level1Code}));
    teqa::applyFieldDesc(kNews, cdsSysNews);
    SetDataSource(DescribedSource());
    cdsSysNews.First();
}

// A newly loaded node starts from the session's own year and term with the filter off, so a term
// searched for in the previous category doesn't carry over.
void TSysNewsManForm::LoadNode()
{
    cdsSysNews.SetFiltered(false);
    FillSchoolYearCombo(SysInfo.XN, cobXN);
    FillTermCombo(SysInfo.XQ, cobXQ);
    LoadNews(SysInfo.XN, SysInfo.XQ);
}

QString TSysNewsManForm::NodePanelCaption() const
{
    // From the function's own name: the panel's title already carries the last category.
    const QString function = NodeCaption.isEmpty() ? FunctionCaption() : NodeCaption;
    return CurNode.Level == 1 ? function + QStringLiteral("(") + CurNode.Level1Name + QStringLiteral(")") : QString();
}

void TSysNewsManForm::UpdatePanelState()
{
    const bool editable = teqa::hasRows(cdsSysNews) && Writable();
    SetContainerReadOnly(pnlDetail, !editable, BtnFaceColor());
    // The attachment's name and the date are the page's to fill.
    for (const char* name : {"cdbeFileName", "cdbeLRRQ"}) {
        // Has to come after the call for the whole panel, which would open these two boxes again
        // along with the rest when the row is editable.
        if (QWidget* w = pnlDetail->findChild<QWidget*>(QLatin1String(name)))
            SetContainerReadOnly(w, true, BtnFaceColor());
    }
}

// The signal arrives when the sheet has already changed, so m_shownTab remembers the one being
// left: its title goes into the save question, and a refusal switches back to it.
void TSysNewsManForm::TabChanging(int AIndex)
{
    if (AIndex == m_shownTab)
        return;
    QString error;
    if (!AskSaveEx(pgcNews->tabText(m_shownTab), error)) {
        // Without the block, switching back would emit currentChanged and enter this method a
        // second time.
        const QSignalBlocker block(pgcNews);
        pgcNews->setCurrentIndex(m_shownTab);
        // A refusal without an error text returns to the old sheet silently.
        if (!error.isEmpty())
            UiSeams::MessageDlg(error, CcUi::mtError, QMessageBox::Yes);
        return;
    }
    m_shownTab = AIndex;
    UpdatePanelState();
    UpdateActions();
}

// Goes through currentChanged, so TabChanging still asks about unsaved changes and updates the
// panel.
void TSysNewsManForm::dbgListDblClick() { pgcNews->setCurrentWidget(tabDetail); }

void TSysNewsManForm::actSearchExecute() { LoadNews(cobXN->currentText(), cobXQ->currentText()); UpdatePanelState(); UpdateActions(); }

void TSysNewsManForm::actCheckExecute()
{
    if (ckbMe->isChecked()) {
        // Narrows the rows already loaded, without asking the server. DataSetAfterInsert writes
        // the same user id into LRR_ID, so the user's new announcements match as well.
        cdsSysNews.SetFilter(QStringLiteral("LRR_ID= '%1'").arg(SysInfo.UserId));
        cdsSysNews.SetFiltered(true);
    } else {
        cdsSysNews.SetFiltered(false);
    }
    UpdatePanelState();
}

void TSysNewsManForm::actInsertExecute()
{
    // The sheet is changed before the row is inserted: TabChanging then settles older changes,
    // whereas in the other order the new row would already be pending when it asks.
    pgcNews->setCurrentWidget(tabDetail);
    TManBaseNormalForm::actInsertExecute();
    if (QWidget* title = pnlDetail->findChild<QWidget*>(QStringLiteral("cdbeTITLE")))
        title->setFocus();
}

// Fills in what the user doesn't type: the category of the current node, the author, the school
// and a proposed name for the publishing unit.
void TSysNewsManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBaseNormalForm::DataSetAfterInsert(DataSet);
    const auto set = [&DataSet](const char* field, const QString& value) { DataSet.FieldByName(QLatin1String(field))->SetAsString(value); };
    set("XWDWM", CurNode.Level1Code);
    set("LRR_ID", SysInfo.UserId);
    set("XXDM", SchoolInfo.XXDM);
    set("JSDW", QStringLiteral("111"));
    // The first case that fits wins, so the kind of user counts before the category. A school user
    // gets the school's short name even in category "2"; a user who is neither school nor central
    // school gets "教育局" there, and the category's own name elsewhere.
    QString unit;
    if (SysInfo.IsSchoolUser)
        unit = SchoolInfo.XXMC2;
    else if (SysInfo.IsCentralSchool)
        unit = QStringLiteral("中心校");
    else if (CurNode.Level1Code == kBureauCategory)
        unit = QStringLiteral("教育局");
    else
        unit = CurNode.Level1Name;
    set("XXMC", unit);
    // In an empty list the panel was read-only for want of a row; now that one exists, its boxes
    // can be opened.
    UpdatePanelState();
}

void TSysNewsManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    // Trimmed for the checks alone, so a text of nothing but spaces counts as empty while the
    // stored value keeps its spaces.
    const auto text = [&DataSet](const char* field) { return FieldText(DataSet, field).trimmed(); };
    Check(text("TITLE").isEmpty(), QStringLiteral("%1不能为空").arg(QStringLiteral("公告标题")), Edit("cdbeTITLE"));
    Check(text("XXMC").isEmpty(), QStringLiteral("%1不能为空").arg(QStringLiteral("发布单位")), Edit("cdbeXXMC"));
    // The limit is in GBK bytes, while the box limits characters: five Chinese characters make 10
    // bytes and pass, six make 12 and are refused although the box accepts them.
    Check(protocol::GbkBytes(text("XXMC")) > 10, QStringLiteral("发布单位长度不能超过10个字节"), Edit("cdbeXXMC"));
    Check(text("XWNR").isEmpty(), QStringLiteral("%1不能为空").arg(QStringLiteral("公告内容")), nullptr);
    TManBaseNormalForm::DataSetBeforePost(DataSet);
}

// The board on the main window shows what was just published, changed or withdrawn: the author
// looks there first and should not need "刷新公告".
static void RefreshNewsBoard()
{
    // The command may be unset, so it is tested before the call.
    if (MainCommands().RefreshNewsBoard)
        MainCommands().RefreshNewsBoard();
}

void TSysNewsManForm::SaveData()
{
    // If saving throws, the board isn't refreshed and keeps showing what it had.
    TManBaseNormalForm::SaveData();
    RefreshNewsBoard();
}

void TSysNewsManForm::actFileExecute()
{
    if (IsModified())
        throw AppError(QStringLiteral("请在保存数据后再上传附件!"));
    const QString file =
        UiSeams::GetOpenFileName(this, QStringLiteral("添加附件"), QString(), QStringLiteral("Word文件(*.doc);;所有文件(*.*)"));
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    // Only the last suffix counts: "a.tar.gz" gives ".gz", and a name without one gives an empty
    // text. The server's file is called GUID_ID plus this suffix, while FILENAME keeps the name
    // the user knows. Deletion rebuilds the server name from GUID_ID and FILEEXT, so both places
    // must follow the same rule.
    const QString ext = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    // The row names the file only once the server holds it whole.
    if (RemoteServerDataModule->UploadFile(QStringLiteral("News\\"), FieldText(cdsSysNews, "GUID_ID") + ext, file, SysInfo.AppId,
                                           true, true, SysInfo.ServerIP)
        != 0)
        throw AppError(QStringLiteral("附件上传失败：%1").arg(info.fileName()));
    cdsSysNews.Edit();
    cdsSysNews.FieldByName(QStringLiteral("FILENAME"))->SetAsString(info.fileName());
    cdsSysNews.FieldByName(QStringLiteral("FILEEXT"))->SetAsString(ext);
    cdsSysNews.Post();
    // Sent directly and not through this form's SaveData, which is why the board is refreshed
    // separately below.
    RemoteServerDataModule->SaveClientData(TableName, cdsSysNews, SysInfo.AppId, true, QString());
    ShowBrowseState(&cdsSysNews);
    UpdateActions();
    RefreshNewsBoard();
    UiSeams::MessageDlg(QStringLiteral("附件上传成功!"), CcUi::mtInformation, QMessageBox::Yes);
}

void TSysNewsManForm::actDeleteExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("警告：删除前请确认该记录没有被其它表引用，\r\n或将来不再使用，删除后数据不可恢复。\r\n确实要删除此记录吗?"),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Both names are read before Delete, because afterwards the row they come from is gone.
    const QString fileName = FieldText(cdsSysNews, "FILENAME");
    const QString serverName = FieldText(cdsSysNews, "GUID_ID") + FieldText(cdsSysNews, "FILEEXT");
    cdsSysNews.Delete();
    // The deletion is saved before the file is touched: if saving throws, the attachment stays on
    // the server with its announcement.
    SaveData();
    if (fileName.isEmpty())
        return;
    // The announcement is gone; a file left behind is only clutter.
    try {
        RemoteServerDataModule->DeleteServerFile(QStringLiteral("News\\"), serverName, SysInfo.AppId, SysInfo.ServerIP);
    } catch (...) {
    }
}
