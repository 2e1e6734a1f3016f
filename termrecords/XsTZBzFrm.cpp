/*
 * Asks the server for the scoring standards of a grade band and shows the answer in a grid, in two
 * modal dialogs opened by the functions at the end. Both dialogs fill their band list from a fixed
 * table, and the table index travels as the entry's data until Standards turns it back into stage
 * and grade codes. In the item dialog, picking a band first loads that band's items, and the query
 * is then made for one of them. The height dialog needs a band and a sex instead. The query action
 * stays disabled until both choices are made.
 */
#include "termrecords/XsTZBzFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/forms/UiSeams.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Fitness.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <functional>

namespace {

namespace bz = protocol::open_xs_stsz_querybz;

// Caption is for the list, Stage and Grade are what the server receives. A band that spans several
// grades is sent under its first one: 小学三四年级 goes out as stage 1, grade 3.
struct TBand {
    const char* Caption;
    const char* Stage;
    const char* Grade;
};
const TBand kItemBands[] = {{"小学一二年级", "1", "1"}, {"小学三四年级", "1", "3"}, {"小学五六年级", "1", "5"},
                            {"  初    一", "2", "1"},  {"  初    二", "2", "2"},  {"  初    三", "2", "3"},
                            {"  高    一", "3", "1"},  {"  高    二", "3", "2"},  {"  高    三", "3", "3"},
                            {"  大    学", "4", "1"}};
// Coarser than kItemBands: 初中 and 高中 are one band each, sent with grade 1. The same list position
// therefore means different bands in the two tables, so an index must be used with the table that
// filled the list.
const TBand kHeightBands[] = {{"小学一二年级", "1", "1"}, {"小学三四年级", "1", "3"}, {"小学五六年级", "1", "5"},
                              {"  初    中", "2", "1"},  {"  高    中", "3", "1"},  {"  大    学", "4", "1"}};

// The items the standards name, with the names the list shows.
const char* const kItemNames[][2] = {
    {"TJZ", "30秒踢键子"}, {"M800", "800米跑"},  {"M508", "50米×8往返跑"}, {"ZQYQ", "足球运球"},     {"TS", "跳绳"},
    {"LQYQ", "篮球运球"},  {"M50", "50米跑"},    {"FHL", "肺活量体重指数"}, {"WL", "握力"},          {"TJSY", "台阶试验"},
    {"M1000", "1000米跑"}, {"M400", "400米跑"},  {"YTXS", "引体向上"},      {"TSB", "投沙包"},       {"PQDQ", "排球垫球"},
    {"ZQDQ", "足球颠球"},  {"YWQZ", "仰卧起坐"}, {"M252", "25米*2往返跑"},  {"LDTY", "立定跳远"},    {"LWTQQ", "坐位体前屈"},
    {"ZSXQ", "掷实心球"}};

// The result column's title by the item's unit; empty: the title stays as it was.
QString ResultTitle(const QString& code)
{
    // The codes below are in capitals, so the item's code is raised first and its case does not
    // matter.
    const QString c = code.toUpper();
    const auto in = [&c](std::initializer_list<const char*> codes) {
        for (const char* x : codes)
            if (c == QLatin1String(x))
                return true;
        return false;
    };
    if (in({"M800", "M508", "ZQYQ", "LQYQ", "M50", "M1000", "M400", "M252"}))
        return QStringLiteral("成绩(秒)");
    if (in({"YTXS", "PQDQ", "ZQDQ"}))
        return QStringLiteral("成绩(次)");
    if (in({"TS", "YWQZ"}))
        return QStringLiteral("成绩(次/分钟)");
    if (in({"TSB", "ZSXQ"}))
        return QStringLiteral("成绩(米)");
    if (in({"LDTY", "LWTQQ"}))
        return QStringLiteral("成绩(厘米)");
    if (in({"TJZ"}))
        return QStringLiteral("成绩(次/30秒)");
    if (in({"WL"}))
        return QStringLiteral("成绩(公斤)");
    // Reached by codes without a unit of their own here, such as FHL, and by an empty code.
    return QString();
}

// A list whose closing tells, so that opening it too early can be answered.
class TCloseUpCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnCloseUp;
    void hidePopup() override
    {
        // The base class closes the list first, so the callback and any message it brings up run
        // with the popup already gone.
        QComboBox::hidePopup();
        if (OnCloseUp)
            UiSeams::Guard(OnCloseUp);
    }
};

QComboBox* BandList(QWidget* parent, const TBand* bands, int count)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QStringLiteral("cobNjd"));
    // The entry's data is its index in the table passed in; the query handlers index the same
    // table with it.
    for (int i = 0; i < count; ++i)
        list->addItem(QString::fromUtf8(bands[i].Caption), i);
    // Qt selects the first entry added to an empty combo box. Resetting to -1 leaves the band
    // open, which the enabling of the query action relies on.
    list->setCurrentIndex(-1);
    return list;
}

QByteArray Standards(int op, const QString& school, const TBand& band, const QString& sex, const QString& item)
{
    // The order of the values is the procedure's parameter order: school, stage, sex, grade, item.
    // Callers pass an empty string for the sex or item that their op does not use.
    return teqa::openProc(bz::Proc, op, {school, QLatin1String(band.Stage), sex, QLatin1String(band.Grade), item});
}

void AddLabelled(QHBoxLayout* row, const QString& caption, QWidget* control)
{
    row->addWidget(new QLabel(caption));
    row->addWidget(control);
}

} // namespace

TXsTZCsbzForm::TXsTZCsbzForm(const QString& ASchoolCode, QWidget* parent) : TDialogForm(parent), m_school(ASchoolCode)
{
    setWindowTitle(QStringLiteral("项目测试标准查询"));
    setSizeGripEnabled(true);
    auto* row = new QHBoxLayout;
    cobNjd = BandList(Body(), kItemBands, int(std::size(kItemBands)));
    auto* items = new TCloseUpCombo(Body());
    items->setObjectName(QStringLiteral("cobXm"));
    items->OnCloseUp = [this] { cobXmCloseUp(); };
    cobXm = items;
    AddLabelled(row, QStringLiteral("年级段"), cobNjd);
    AddLabelled(row, QStringLiteral("项目"), cobXm);
    row->addStretch(1);
    BodyLayout()->addLayout(row);
    // The column order matters: actOkExecute retitles column 1, the result column, by its
    // position.
    dbgResult = teqa::newListGrid("dbgResult", {{"XB", "性别"}, {"CJ", "成绩(测试结果)"}, {"DF", "分数"}, {"DJ", "等级"}}, &dsDxbz);
    BodyLayout()->addWidget(dbgResult, 1);
    resize(520, 480);
    actOk->setText(QStringLiteral("查询"));
    actOk->setEnabled(false);
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
    const auto update = [this] { actOk->setEnabled(cobNjd->currentIndex() >= 0 && cobXm->currentIndex() >= 0); };
    // The signal activated comes from a user's pick, also when the same band is picked again, so
    // the items can be loaded once more that way. The update follows the load because the load
    // empties the item list.
    connect(cobNjd, &QComboBox::activated, this, [this, update] {
        UiSeams::Guard([this] { cobNjdSelect(); });
        update();
    });
    connect(cobXm, &QComboBox::currentIndexChanged, this, update);
}

// The grid is a child widget and is deleted by the base class, after the members dsDxbz and
// cdsDxbz are gone. It is detached here so that it does not keep pointing at a destroyed data
// source.
TXsTZCsbzForm::~TXsTZCsbzForm() { dbgResult->SetDataSource(nullptr); }

void TXsTZCsbzForm::cobNjdSelect()
{
    // The old band's items go before the server is asked, so a failed call leaves an empty list
    // rather than items of another band.
    cobXm->clear();
    cobXm->setCurrentIndex(-1);
    const int band = cobNjd->currentData().toInt();
    TClientDataSet answer;
    answer.SetData(Standards(bz::BandItems, m_school, kItemBands[band], QString(), QString()));
    for (answer.First(); !answer.Eof(); answer.Next()) {
        const QString code = FieldText(answer, "XIAMU");
        // An item the server lists but kItemNames does not know is left out. The comparison is
        // exact, so here the case of the code counts.
        for (const auto& [known, name] : kItemNames)
            if (code == QLatin1String(known))
                cobXm->addItem(QString::fromUtf8(name), code);
    }
    // Adding to the empty list selected its first item; this takes the selection back, so the user
    // has to choose and the query action stays disabled until then.
    cobXm->setCurrentIndex(-1);
}

void TXsTZCsbzForm::cobXmCloseUp()
{
    CheckAndRaise(cobNjd->currentIndex() < 0, QStringLiteral("请先选择年级段!"), cobXm);
}

void TXsTZCsbzForm::actOkExecute()
{
    const QString code = cobXm->currentData().toString();
    if (const QString title = ResultTitle(code); !title.isEmpty()) {
        dbgResult->Column(1)->Title.Caption = title;
        dbgResult->ColumnsChanged();
    }
    // The action is enabled only with a band and an item chosen, so the index is valid. The sex is
    // left empty, and the answer tells the sexes apart in its XB column.
    cdsDxbz.SetData(Standards(bz::ItemScores, m_school, kItemBands[cobNjd->currentData().toInt()], QString(), code));
}

TXsTZSgbzForm::TXsTZSgbzForm(const QString& ASchoolCode, QWidget* parent) : TDialogForm(parent), m_school(ASchoolCode)
{
    setWindowTitle(QStringLiteral("身高体重标准查询"));
    setSizeGripEnabled(true);
    auto* row = new QHBoxLayout;
    cobNjd = BandList(Body(), kHeightBands, int(std::size(kHeightBands)));
    cobXb = new QComboBox(Body());
    cobXb->setObjectName(QStringLiteral("cobXb"));
    cobXb->addItems({QStringLiteral("男"), QStringLiteral("女")});
    cobXb->setCurrentIndex(-1);
    AddLabelled(row, QStringLiteral("年级段"), cobNjd);
    AddLabelled(row, QStringLiteral("性别"), cobXb);
    row->addStretch(1);
    BodyLayout()->addLayout(row);
    dbgResult = teqa::newListGrid("dbgResult",
                                  {{"SGD", "身高段(厘米)"}, {"YYBL", "营养不良(50分)"}, {"JDTZ", "较低体重(60分)"},
                                   {"ZCTZ", "正常体重(100分)"}, {"CZ", "超重(60分)"}, {"FP", "肥胖(50分)"}},
                                  &dsSgbztz);
    BodyLayout()->addWidget(dbgResult, 1);
    auto* note = new QLabel(QStringLiteral(
        "注：身高低于表中所列出的最低身高段的下限值时，身高每低1厘米，实测体重需加上0.5公斤，实测身高需加上1厘米，再查表确定分值。"
        "身高高于表中所列出的最高身高段时，身高每高1厘米，其实测体重需减去0.9公斤，实测身高需减去1厘米，再查表确定分值。"));
    note->setWordWrap(true);
    BodyLayout()->addWidget(note);
    resize(720, 520);
    actOk->setText(QStringLiteral("查询"));
    actOk->setEnabled(false);
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
    // Neither choice reloads the other here, so one check on both index signals is enough.
    const auto update = [this] { actOk->setEnabled(cobNjd->currentIndex() >= 0 && cobXb->currentIndex() >= 0); };
    connect(cobNjd, &QComboBox::currentIndexChanged, this, update);
    connect(cobXb, &QComboBox::currentIndexChanged, this, update);
}

// Detached for the same reason as in TXsTZCsbzForm: the data source member dies before the grid.
TXsTZSgbzForm::~TXsTZSgbzForm() { dbgResult->SetDataSource(nullptr); }

void TXsTZSgbzForm::actOkExecute()
{
    // The sex list holds 男 at index 0 and 女 at index 1, sent as "0" and "1". Changing the order of
    // the entries would swap the tables.
    cdsSgbztz.SetData(Standards(bz::HeightWeight, m_school, kHeightBands[cobNjd->currentData().toInt()],
                                cobXb->currentIndex() == 0 ? QStringLiteral("0") : QStringLiteral("1"), QString()));
}

void ShowXsTZCsbz(const QString& ASchoolCode)
{
    TXsTZCsbzForm form(ASchoolCode);
    UiSeams::ExecModal(form);
}

void ShowXsTZSgbz(const QString& ASchoolCode)
{
    TXsTZSgbzForm form(ASchoolCode);
    UiSeams::ExecModal(form);
}
