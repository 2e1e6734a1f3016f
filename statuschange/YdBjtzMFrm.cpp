/*
 * Moves all students of one class into another class of the same grade, in the chosen school or
 * back from it, and shows past moves. The left list holds the classes of the node's school, the
 * right list those of the school picked in the combo box. Every read goes through OpenYdData,
 * whose op number selects the result. Both move actions end in MoveClassStudents, which checks the
 * limit, asks, moves the students one by one and has both lists loaded again. The actions work on
 * the current rows of cdsXxSRC and cdsXxDST, so those cursors decide which classes are affected.
 */
#include "statuschange/YdBjtzMFrm.h"

#include "core/CcClientDataSet.h"
#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/forms/ProgressRun.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "shell/ShowRecordFrm.h"
#include "statuschange/YdListUtils.h"
#include "statuschange/YdTwoLists.h"
#include "protocol/StatusChange.h"
#include "protocol/Values.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QStyledItemDelegate>

namespace {

// Text that is empty or not a number gives 0, which keeps the move actions disabled for such a
// class.
int Count(const TClientDataSet& ds, const char* name) { return FieldText(ds, name).toInt(); }

// The pupil count drawn as a link with a small "..." button: a click opens the class's roster.
class TLinkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The style first draws the cell without its text, so background and selection stay as usual;
    // the underlined text and the button are then painted on top. The button is only a picture:
    // clicks are handled by the grid's clicked signal.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        // Without clearing the text here the style would draw the number a second time under the
        // blue one.
        o.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
        // The button is at most 18 pixels wide. In a cell 70 wide and 24 high, starting at x = 0,
        // it covers 52 to 69 and the text gets 3 to 48, which leaves a gap of 3 pixels.
        const int button = qMin(o.rect.height(), 18);
        QRect textRect = o.rect.adjusted(3, 0, -button - 3, 0);
        // The blue pen and underlined font must not leak into whatever is painted next with the
        // same painter.
        painter->save();
        QFont font = o.font;
        font.setUnderline(true);
        painter->setFont(font);
        painter->setPen(QColor(Qt::blue));
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignRight, text);
        painter->restore();
        QStyleOptionButton b;
        b.rect = QRect(o.rect.right() - button + 1, o.rect.top(), button, o.rect.height());
        b.text = QStringLiteral("…");
        b.state = QStyle::State_Enabled;
        style->drawControl(QStyle::CE_PushButton, &b, painter, widget);
    }
};

// XSS has to stay at index 1, because NewClassGrid attaches the link delegate by position, while
// the click handler finds the column by field name.
const std::vector<teqa::ColumnDesc> kClassColumns = {{"BJMC", "班级名称", 120}, {"XSS", "学生数", 70}, {"BZRM", "班主任", 90}};

TDBGridEhVorendEx* NewClassGrid(const char* name, TDataSource* source, QWidget* parent)
{
    auto* grid = new TDBGridEhVorendEx(parent);
    grid->setObjectName(QLatin1String(name));
    grid->SetReadOnly(true);
    teqa::buildColumns(grid, kClassColumns);
    // The view does not take ownership of a delegate, so the grid is made its parent to have it
    // deleted along with it.
    grid->setItemDelegateForColumn(1, new TLinkDelegate(grid));
    grid->SetDataSource(source);
    return grid;
}

} // namespace

// The data sources are built on raw pointers to the datasets. Members are initialised in the order
// the class declares them, so the datasets must be declared before their data sources.
TYdBjtzManForm::TYdBjtzManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet), cdsXB(NewCodeTableDataSet(QStringLiteral("XB"))),
      cdsXxSRC(std::make_unique<TClientDataSet>()), cdsXxDST(std::make_unique<TClientDataSet>()),
      cdsXsXX(std::make_unique<TClientDataSet>()), cdsQuery(std::make_unique<TClientDataSet>()), cdsXX(std::make_unique<TClientDataSet>()),
      dsXxSRC(std::make_unique<TDataSource>(cdsXxSRC.get())), dsXxDST(std::make_unique<TDataSource>(cdsXxDST.get())),
      dsXsXX(std::make_unique<TDataSource>(cdsXsXX.get())), dsQuery(std::make_unique<TDataSource>(cdsQuery.get()))
{
    // The grade nodes (level 2) show the lists; every node reloads them.
    DataLevels = nlClass;
    ReloadScope = rsEveryNode;
    ReadOnlyData = true;
    cdsXxSRC->SetName(QStringLiteral("cdsXxSRC"));
    cdsXxDST->SetName(QStringLiteral("cdsXxDST"));
    cdsXsXX->SetName(QStringLiteral("cdsXsXX"));
    cdsQuery->SetName(QStringLiteral("cdsQuery"));
    // The roster shows the sex through this lookup into cdsXB, which AfterOpen fills; the raw code
    // XBM is hidden in ShowClassStudents.
    teqa::addLookup(*cdsXsXX, "XBLOOK", "XBM", cdsXB.get(), "XBM", "XBSM");
    cdsXsXX->FieldByName(QStringLiteral("XBLOOK"))->SetDisplayLabel(U("性别"));
    // Nothing is edited here: the inherited editing actions are hidden with their buttons.
    HideBaseActions({actInsert, actDelete, actCancel, actSave}, TBaseKey::Off);
    lblInfo->clear();

    // A move needs a current class on both sides and a grade node. The two actions then add their
    // own test that the class giving students away has some.
    const auto lists = [this] { return teqa::hasRows(*cdsXxSRC) && teqa::hasRows(*cdsXxDST) && CurNode.Level == 2; };
    actPutOut = AddPageAction("转出->", "将本班学生换到其他班去", &TYdBjtzManForm::actPutOutExecute,
                              [this, lists] { return lists() && Count(*cdsXxSRC, "XSS") > 0; });
    actGetIn = AddPageAction("<-转进", "将其他班学生换进本班来", &TYdBjtzManForm::actGetInExecute,
                             [this, lists] { return lists() && Count(*cdsXxDST, "XSS") > 0; });
    // The rosters depend only on their own list, so the source roster stays available while no
    // target school is picked.
    actSrcXsXX = AddPageAction("原班级学生", "原班级学生信息", &TYdBjtzManForm::actSrcXsXXExecute,
                               [this] { return CurNode.Level > 0 && teqa::hasRows(*cdsXxSRC); });
    actDstXsXX = AddPageAction("现班级学生", "现班级学生信息", &TYdBjtzManForm::actDstXsXXExecute,
                               [this] { return CurNode.Level > 0 && teqa::hasRows(*cdsXxDST); });
    actQuery = AddPageAction("查看历史记录", "", &TYdBjtzManForm::actQueryExecute, [this] { return CurNode.Level > 0; });

    Lists = std::make_unique<TYdTwoLists>(pnlMain, TYdTwoListsText{"当前学校:", "lblYXX", "学校名称:", "cobXX", "班级数:"});
    lblYXX = Lists->SourceName;
    lblYXX->setText(U("请先在左边选择年级"));
    lblYCount = Lists->SourceCount;
    cobXX = Lists->Pick;
    lblXCount = Lists->TargetCount;
    dbgSrcBJ = NewClassGrid("dbgSrcBJ", dsXxSRC.get(), Lists->SourcePanel);
    Lists->Source->addWidget(dbgSrcBJ, 1);
    Lists->AddButtons({bbtnClose, ActionButton(actPutOut, Lists->Buttons), ActionButton(actGetIn, Lists->Buttons),
                       ActionButton(actQuery, Lists->Buttons)});
    dbgDstBJ = NewClassGrid("dbgDstBJ", dsXxDST.get(), Lists->TargetPanel);
    Lists->Target->addWidget(dbgDstBJ, 1);

    // The activated signal comes only from a choice by the user, so clearing or filling the combo
    // box in code does not load the target list.
    connect(cobXX, qOverload<int>(&QComboBox::activated), this, [this] { UiSeams::Guard([this] { cobXXSelect(); }); });
    // A click on a pupil count opens that class's roster.
    const auto cellClick = [this](TDBGridEhVorendEx* grid, QAction* roster) {
        // The roster action reads the dataset's current row, so this relies on the click having
        // already moved the cursor to the clicked class.
        connect(grid, &QAbstractItemView::clicked, this, [this, grid, roster](const QModelIndex& index) {
            TColumnEh* column = grid->Column(index.column());
            if (column && column->FieldName == QLatin1String("XSS") && roster->isEnabled())
                roster->trigger();
        });
    };
    cellClick(dbgSrcBJ, actSrcXsXX);
    cellClick(dbgDstBJ, actDstXsXX);
    // The form's own data source is the source list, and ShowDataSetState updates only that count;
    // the target list needs its own hook.
    cdsXxDST->AfterScroll = [this](TClientDataSet&) { UpdateTargetCount(); };
}

TYdBjtzManForm::~TYdBjtzManForm()
{
    // The hook captures this form and the grids are child widgets, deleted only after the members
    // are gone. Both links are cut here, while datasets and data sources still exist.
    cdsXxDST->AfterScroll = nullptr;
    for (TDBGridEhVorendEx* grid : {dbgSrcBJ, dbgDstBJ})
        grid->SetDataSource(nullptr);
    SetDataSource(nullptr);
}

void TYdBjtzManForm::AfterOpen()
{
    if (MBDataModule)
        MBDataModule->LoadCodeTable(*cdsXB, QStringLiteral("XB"));
    // The data source, table name and index flag are set before the inherited AfterOpen runs, so
    // that it finds them in place.
    SetDataSource(dsXxSRC.get());
    TableName = QStringLiteral("XS_YD_BJTZ");
    UsesIndex = true;
    TManBaseNormalForm::AfterOpen();
}

// The ops used here are 11 for the classes of a grade, 12 for the history, 13 for the students of
// a class and 14 for the schools to choose from. The grade is always the node's, so both lists
// show the same grade; year and term come from SysInfo.
QByteArray TYdBjtzManForm::OpenYdData(int AOp, const QString& ASchoolCode, const QString& AClassCode, const QString& AClassName) const
{
    return teqa::openProc(protocol::open_xs_yd::Proc, AOp,
                          protocol::Values<protocol::open_xs_yd::Proc>{
                              {"school", ASchoolCode}, {"grade", CurNode.Level2Code}, {"class", AClassCode},
                              {"classname", AClassName}, {"year", SysInfo.XN}, {"term", SysInfo.XQ}});
}

QString TYdBjtzManForm::ChosenSchoolCode() const { return Lists->PickedCode(); }

// The counts are refreshed after the datasets are closed, so the labels do not keep the former
// node's figures.
void TYdBjtzManForm::CloseLists()
{
    for (TClientDataSet* ds : {cdsXxSRC.get(), cdsXxDST.get()})
        if (ds->Active())
            ds->Close();
    cobXX->clear();
    UpdateSourceCount();
    UpdateTargetCount();
}

void TYdBjtzManForm::ApplyNode()
{
    // This comes before the inherited call, so no class or school of the former node is left when
    // the new one is applied.
    CloseLists();
    if (CurNode.Level == 2)
        lblYXX->setText(GetLevel1Name());
    else
        lblYXX->setText(U("请先在左边选择年级"));
    TManBaseNormalForm::ApplyNode();
}

QString TYdBjtzManForm::NodePanelCaption() const
{
    const QString caption = FunctionCaption();
    return CurNode.Level == 2 ? QStringLiteral("%1(%2)").arg(caption, GetLevel1Name()) : caption;
}

void TYdBjtzManForm::LoadSchoolList()
{
    // cdsXX is shared: MoveClassStudents later loads the students to move into it. The chosen
    // school's code must therefore come from ChosenSchoolCode, not from this dataset.
    cdsXX->SetData(OpenYdData(14, GetLevel1Code(), QString(), QString()));
    FillComboFromDataSet(cobXX, *cdsXX, QStringLiteral("XXMC"), QString(), QStringLiteral("XXDM"));
}

void TYdBjtzManForm::LoadData()
{
    // Loads the source list, then the target list through cobXXSelect, so one call refreshes both
    // sides after a move.
    cdsXxSRC->SetData(OpenYdData(11, GetLevel1Code(), QString(), QString()));
    UpdateSourceCount();
    cobXXSelect();
}

void TYdBjtzManForm::cobXXSelect()
{
    const QString school = ChosenSchoolCode();
    // With no school picked, or on a node that is not a grade, the target list is left as it is.
    if (school.isEmpty() || CurNode.Level != 2)
        return;
    cdsXxDST->SetData(OpenYdData(11, school, QString(), QString()));
    cdsXxDST->First();
    UpdateTargetCount();
    // The move and roster actions depend on the rows just loaded, so their enabled state is worked
    // out again.
    UpdateActions();
}

void TYdBjtzManForm::ShowDataSetState(TClientDataSet* DataSet)
{
    TManBaseNormalForm::ShowDataSetState(DataSet);
    // The null test covers a call that arrives before the label has been taken from the two lists.
    if (lblYCount && DataSet == cdsXxSRC.get())
        UpdateSourceCount();
}

void TYdBjtzManForm::UpdateSourceCount()
{
    const TClientDataSet& ds = *cdsXxSRC;
    ShowRowPosition(lblYCount, ds, QStringLiteral("个班级"));
}

void TYdBjtzManForm::UpdateTargetCount()
{
    const TClientDataSet& ds = *cdsXxDST;
    ShowRowPosition(lblXCount, ds, QStringLiteral("个班级"));
}

// Moves every student of AFrom's current class to ATo's current class. The caller passes the
// school names and codes in the matching direction, target before source. A failed limit check or
// a refused confirmation leaves by exception before anything is written, so the caller's success
// message is not reached.
void TYdBjtzManForm::MoveClassStudents(TClientDataSet& AFrom, TClientDataSet& ATo, const QString& AToSchoolName,
                                       const QString& AFromSchoolName, const QString& AToSchoolCode, const QString& AFromSchoolCode)
{
    const QString grade = CurNode.Level2Code;
    const QString fromCode = FieldText(AFrom, "BJBH"), fromName = FieldText(AFrom, "BJMC");
    const QString toCode = FieldText(ATo, "BJBH"), toName = FieldText(ATo, "BJMC");
    int maxCount = 0;
    QString message;
    // The size of the whole class is passed as the number to be added. A non-empty message means
    // refusal; its text is not shown, only maxCount goes into the message below.
    RemoteServerDataModule->CheckMaxStudents(AToSchoolCode, grade, toCode, Count(AFrom, "XSS"), maxCount, message);
    Check(!message.isEmpty(),
          QStringLiteral("操作失败！%1%2的学生数将超过教育局设定的最大学生数设置(%3名)! 请查看系统设置里的学生人数控制。")
              .arg(AToSchoolName, GetLevel2Name())
              .arg(maxCount),
          nullptr);
    if (UiSeams::MessageDlg(QStringLiteral("您确实同意%1%2的所有学生调整到%3%4吗? 执行该操作后不能恢复!").arg(AFromSchoolName, fromName, AToSchoolName, toName),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        throw SilentAbort();
    // Loaded only after the confirmation. This replaces the school list held in cdsXX, while the
    // combo box keeps the choice.
    cdsXX->SetData(OpenYdData(13, AFromSchoolCode, fromCode, QString()));
    TClientDataSet& students = *cdsXX;
    // Both lists show what the server holds afterwards, also when a student failed.
    const TProgressRun run(students.RecordCount(), false, [this] {
        LoadData();
        UpdateActions();
    });
    int row = 0;
    for (students.First(); !students.Eof(); students.Next()) {
        // The row is counted up before the call, so progress runs from 1 to RecordCount: 1 to 30
        // for a class of 30.
        run.Step(++row, QStringLiteral("正在转移学生数据(%1)!").arg(FieldText(students, "XM")));
        // Each student is a server call of its own with a new GUID. The Y fields carry the former
        // school and class, the X fields the new ones; grade, year and term are the same for all
        // rows.
        teqa::execProc(protocol::open_xs_yd_bjtz_insert::Proc, protocol::open_xs_yd_bjtz_insert::Move,
                       protocol::Values<protocol::open_xs_yd_bjtz_insert::Proc>{
                           {"XH", FieldText(students, "XH")}, {"YXXDM", AFromSchoolCode}, {"YBJBH", fromCode}, {"YBJ", fromName},
                           {"XXXDM", AToSchoolCode}, {"XBJBH", toCode}, {"XBJ", toName}, {"XN", SysInfo.XN}, {"XQ", SysInfo.XQ},
                           {"NJM", grade}, {"user", SysInfo.UserName}, {"date", SysInfo.ServerDate},
                           {"GUID_ID", NewGuidString()}});
    }
}

void TYdBjtzManForm::actPutOutExecute()
{
    // Count and names are read before the move, because it reloads both lists and the current rows
    // may then be other classes or show new numbers.
    const int count = Count(*cdsXxSRC, "XSS");
    const QString fromName = FieldText(*cdsXxSRC, "BJMC"), toName = FieldText(*cdsXxDST, "BJMC");
    const QString toSchool = cobXX->currentText();
    MoveClassStudents(*cdsXxSRC, *cdsXxDST, toSchool, GetLevel1Name(), ChosenSchoolCode(), GetLevel1Code());
    // The first arg call fills %1 and %2 together, the count then takes %3 as the lowest place
    // left, and the last call fills %4 and %5.
    UiSeams::MessageDlg(QStringLiteral("已成功将%1%2%3位学生转到%4%5!").arg(GetLevel1Name(), fromName).arg(count).arg(toSchool, toName),
                        CcUi::mtInformation, QMessageBox::Yes);
}

// The mirror of actPutOutExecute: the target list gives the students and the node's class receives
// them, so datasets, names and codes all swap places.
void TYdBjtzManForm::actGetInExecute()
{
    const int count = Count(*cdsXxDST, "XSS");
    const QString fromName = FieldText(*cdsXxDST, "BJMC"), toName = FieldText(*cdsXxSRC, "BJMC");
    const QString fromSchool = cobXX->currentText();
    MoveClassStudents(*cdsXxDST, *cdsXxSRC, GetLevel1Name(), fromSchool, GetLevel1Code(), ChosenSchoolCode());
    UiSeams::MessageDlg(QStringLiteral("已成功将%1%2%3位学生转到%4%5!").arg(fromSchool, fromName).arg(count).arg(GetLevel1Name(), toName),
                        CcUi::mtInformation, QMessageBox::Yes);
}

void TYdBjtzManForm::ShowClassStudents(const QString& ASchoolCode, const QString& ASchoolName, const QString& AClassCode,
                                       const QString& AClassName)
{
    cdsXsXX->SetData(OpenYdData(13, ASchoolCode, AClassCode, AClassName));
    // Labels and visibility are set after each load, on the fields the result brought; a field
    // that is absent is skipped.
    for (const auto& [field, label] : {std::pair{"BNBH", "班内编号"}, std::pair{"XM", "姓名"}, std::pair{"BJMC", "班级名称"}})
        if (TField* f = cdsXsXX->FindField(QLatin1String(field)))
            f->SetDisplayLabel(U(label));
    for (const char* hidden : {"XH", "XBM"})
        if (TField* f = cdsXsXX->FindField(QLatin1String(hidden)))
            f->SetVisible(false);
    ShowRecords(dsXsXX.get(), nullptr, QStringLiteral("%1%2学生名单(%3)").arg(ASchoolName, AClassName).arg(cdsXsXX->RecordCount()), U("关闭"));
}

void TYdBjtzManForm::actSrcXsXXExecute()
{
    // The left list belongs to the node's school, so code and name come from the node; the right
    // list's roster takes them from the combo box.
    ShowClassStudents(GetLevel1Code(), GetLevel1Name(), FieldText(*cdsXxSRC, "BJBH"), FieldText(*cdsXxSRC, "BJMC"));
}

void TYdBjtzManForm::actDstXsXXExecute()
{
    ShowClassStudents(ChosenSchoolCode(), cobXX->currentText(), FieldText(*cdsXxDST, "BJBH"), FieldText(*cdsXxDST, "BJMC"));
}

void TYdBjtzManForm::actQueryExecute()
{
    // The history is asked for the node's school and grade without a class, so it does not depend
    // on the current row of either list.
    cdsQuery->SetData(OpenYdData(12, GetLevel1Code(), QString(), QString()));
    const struct {
        const char* Field;
        const char* Label;
    } labels[] = {{"ID", "序号"},         {"XM", "姓名"}, {"XJFH", "原学籍辅号"}, {"YBJ", "原学校班级"}, {"XBJ", "调整后学校班级"},
                  {"XN", "学年"},         {"XQ", "学期"}, {"LRR", "操作人"},      {"LRRQ", "操作日期"}};
    for (const auto& l : labels)
        if (TField* f = cdsQuery->FindField(QLatin1String(l.Field)))
            f->SetDisplayLabel(U(l.Label));
    // The grade code stays in the result but is not shown to the user.
    if (TField* f = cdsQuery->FindField(QStringLiteral("NJM")))
        f->SetVisible(false);
    ShowRecords(dsQuery.get(), nullptr, U("布局调整历史信息"), U("关闭"));
}

void TYdBjtzManForm::resizeEvent(QResizeEvent* event)
{
    TManBaseNormalForm::resizeEvent(event);
    // Spread follows the inherited handler, so the two lists are laid out after the form has dealt
    // with its new size.
    Lists->Spread();
}
