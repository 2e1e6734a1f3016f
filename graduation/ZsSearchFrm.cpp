/*
 * Lets the user search another county's server for graduates and pick one. The constructor builds
 * the form and fixes the server address; actSearchExecute turns the chosen key, year and school
 * into a condition and loads the matches into the caller's dataset. That dataset is shared with
 * the grid and is also how the result gets back, so it must outlive the form. OK stays disabled
 * until a search has found rows.
 */
#include "graduation/ZsSearchFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/StdCtrlUtils.h"
#include "graduation/ZsLists.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Graduation.h"
#include "shell/SelectOneFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace {
namespace zs = protocol::open_xs_byxx_zs_lq;
}

TZsSearchForm::TZsSearchForm(const QString& ACounty, const QString& ACountyName, const QString& AGradeCode, bool ACurrentYear,
                             TClientDataSet& AResult, QWidget* parent)
    : TDialogForm(parent), m_county(ACounty), m_grade(AGradeCode), m_result(AResult), m_source(&AResult)
{
    setSizeGripEnabled(true);
    // Looked up once, before the widgets are built: if it throws, the form is not created and so
    // not shown.
    m_address = ZsLists::CountyAddress(ACounty);
    cdsMbXX.SetName(QStringLiteral("cdsMbXX"));
    auto* grid = new QGridLayout;
    cedtSX = new QLineEdit(ACountyName, Body());
    cedtSX->setObjectName(QStringLiteral("cedtSX"));
    cobBYXN = new QComboBox(Body());
    cobBYXN->setObjectName(QStringLiteral("cobBYXN"));
    cedtXX = new QLineEdit(Body());
    cedtXX->setObjectName(QStringLiteral("cedtXX"));
    bbtnXX = new QPushButton(QStringLiteral("..."), Body());
    bbtnXX->setObjectName(QStringLiteral("bbtnXX"));
    // The school is changed through the button alone, which keeps the shown name and SchoolCode in
    // step.
    SetControlsReadOnly({cedtSX, cedtXX}, true);
    grid->addWidget(new QLabel(QStringLiteral("所在省县(必选)")), 0, 0);
    grid->addWidget(cedtSX, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("毕业学年(必选)")), 1, 0);
    grid->addWidget(cobBYXN, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("毕业学校(可选)")), 2, 0);
    grid->addWidget(cedtXX, 2, 1);
    grid->addWidget(bbtnXX, 2, 2);
    BodyLayout()->addLayout(grid);

    auto* group = new QGroupBox(QStringLiteral("查找条件"), Body());
    auto* keys = new QGridLayout(group);
    // Takes the radio button and edit by reference and so fills the form's own members. A change
    // of choice toggles two buttons, one off and one on; reacting to the one switched on updates
    // the edits once.
    const auto keyRow = [&](int row, QRadioButton*& radio, const char* radioName, const char* caption, QLineEdit*& edit,
                            const char* editName, int maxLength) {
        radio = new QRadioButton(QString::fromUtf8(caption), group);
        radio->setObjectName(QLatin1String(radioName));
        edit = new QLineEdit(group);
        edit->setObjectName(QLatin1String(editName));
        edit->setMaxLength(maxLength);
        keys->addWidget(radio, row, 0);
        keys->addWidget(edit, row, 1);
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                ChooseField();
        });
    };
    keyRow(0, rabSFZ, "rabSFZ", "按学籍主号查找", cedtSFZ, "cedtSFZ", 18);
    keyRow(1, rabXM, "rabXM", "按姓名查找", cedtXM, "cedtXM", 20);
    keyRow(2, rabXJFH, "rabXJFH", "按学籍副号查找", cedtXJFH, "cedtXJFH", 20);
    // The two numbers accept letters and digits only. A name may hold any character, quotes
    // included, which Condition takes care of.
    for (QLineEdit* e : {cedtSFZ, cedtXJFH})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), e));
    ckbMode = new QCheckBox(QStringLiteral("模糊查找"), group);
    ckbMode->setObjectName(QStringLiteral("ckbMode"));
    ckbMode->setChecked(true);
    keys->addWidget(ckbMode, 3, 0);
    actSearch = new QAction(QStringLiteral("查找学生"), this);
    auto* search = new QPushButton(actSearch->text(), group);
    search->setObjectName(QStringLiteral("btnSearch"));
    connect(search, &QPushButton::clicked, actSearch, &QAction::trigger);
    keys->addWidget(search, 3, 1, Qt::AlignRight);
    BodyLayout()->addWidget(group);

    dbgResult = ZsLists::NewGrid("dbgResult", &m_source,
                                 {{"XM", "姓名"}, {"XBLook", "性别"}, {"SFLQ", "是否录取"}, {"BYXXMC", "毕业学校"}, {"BYBJMC", "毕业班级"},
                                  {"HKSXLOOK", "户籍省县"}, {"XZSM", "户籍镇街"}, {"JTDZ", "家庭地址"}, {"SFZ", "学籍主号"}, {"XJFH", "学籍副号"}},
                                 false, 1);
    BodyLayout()->addWidget(dbgResult, 1);
    BodyLayout()->addWidget(new QLabel(QStringLiteral("提示：请按条件找出要查找的学生后按确定返回。"), Body()));

    FillSchoolYearCombo(PreviousSchoolYear(SysInfo.XN), cobBYXN);
    // With ACurrentYear the box is locked, so the search keeps the year it was filled with.
    cobBYXN->setEnabled(!ACurrentYear);
    // Only now do all three edits exist; ChooseField touches every one of them, so no button may
    // be checked earlier.
    rabXM->setChecked(true);
    ChooseField();
    // Drops rows left from an earlier use of the caller's dataset, so that they cannot be taken
    // for a result of this search.
    if (m_result.Active())
        m_result.Close();
    actOk->setEnabled(false);
    connect(bbtnXX, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { bbtnXXClick(); }); });
    connect(actSearch, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actSearchExecute(); }); });
    connect(actOk, &QAction::triggered, this, [this] {
        if (teqa::hasRows(m_result))
            accept();
    });
    // Goes through the action, so a double click does nothing while OK is disabled.
    connect(dbgResult, &QAbstractItemView::doubleClicked, actOk, &QAction::trigger);
}

// The grid is a child widget and is deleted after m_source, so it is detached first.
TZsSearchForm::~TZsSearchForm() { dbgResult->SetDataSource(nullptr); }

// Makes the edits of the unchosen keys read-only but keeps their text, so switching back and forth
// loses nothing typed.
void TZsSearchForm::ChooseField()
{
    const std::pair<QRadioButton*, QLineEdit*> keys[] = {{rabSFZ, cedtSFZ}, {rabXM, cedtXM}, {rabXJFH, cedtXJFH}};
    for (const auto& [radio, edit] : keys)
        SetControlsReadOnly({edit}, !radio->isChecked());
}

QByteArray TZsSearchForm::Open(int AOp, const QString& ACondition) const
{
    ZsLists::TZsLqCall call;
    call.Grade = m_grade;
    call.SourceCounty = m_county;
    call.Condition = ACondition;
    return ZsLists::OpenZsLq(AOp, call, m_address);
}

void TZsSearchForm::bbtnXXClick()
{
    // The grade code's first character picks the kind of school offered: a code such as 21 asks
    // for SFXXB, while 31 asks for SFCZB or SFZCB.
    cdsMbXX.SetData(Open(zs::SearchSchools, m_grade.startsWith(QLatin1Char('2')) ? QStringLiteral("(SFXXB='是')")
                                                                                  : QStringLiteral("(SFCZB='是') or (SFZCB='是')")));
    QString text, key;
    if (SelectOne(&cdsMbXX, QStringLiteral("选择毕业学校"), QStringLiteral("请选择学生毕业学校，选中后按确定或双击返回。"), true, text, key,
                  QStringLiteral("XXMC"), QStringLiteral("XXDM"))
        != QDialog::Accepted)
        return;
    // Name and code are replaced together, and a cancelled choice keeps the former pair.
    cedtXX->setText(text);
    SchoolCode = key;
}

// For XM, the value O'Neil, the year 2020, no school and a fuzzy search this gives: XM LIKE
// '%O''Neil%' AND XN='2020'. Without fuzzy both percent signs are gone and LIKE compares the whole
// field.
QString TZsSearchForm::Condition(const QString& AField, const QString& AValue, const QString& AYear, const QString& ASchool, bool AFuzzy)
{
    QString value = AValue;
    value.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString wildcard = AFuzzy ? QStringLiteral("%") : QString();
    // All four texts go into one arg call, which replaces the markers in a single pass. Chained
    // calls could misread the data: the wildcard followed by the value 12 makes %12, which looks
    // like a marker.
    QString condition = QStringLiteral("%1 LIKE '%2%3%2' AND XN='%4' ").arg(AField, wildcard, value, AYear);
    if (!ASchool.isEmpty())
        condition += QStringLiteral(" AND XXDM='%1' ").arg(ASchool);
    return condition;
}

void TZsSearchForm::actSearchExecute()
{
    struct Key {
        QRadioButton* Radio;
        QLineEdit* Edit;
        const char *Field, *Caption;
    };
    const Key keys[] = {{rabSFZ, cedtSFZ, "SFZ", "学籍主号"}, {rabXM, cedtXM, "XM", "姓名"}, {rabXJFH, cedtXJFH, "XJFH", "学籍副号"}};
    for (const Key& k : keys) {
        if (!k.Radio->isChecked())
            continue;
        // An empty key would turn a fuzzy search into LIKE '%%', which matches every filled field
        // of that year.
        CheckAndRaise(k.Edit->text().isEmpty(), QStringLiteral("%1不能为空").arg(QString::fromUtf8(k.Caption)), k.Edit);
        const QByteArray rows =
            Open(zs::Search, Condition(QLatin1String(k.Field), k.Edit->text(), cobBYXN->currentText(), SchoolCode, ckbMode->isChecked()));
        ZsLists::LoadRows(m_result, rows);
        // OK is updated before the exception below, so a failed search also disables it after an
        // earlier successful one.
        actOk->setEnabled(teqa::hasRows(m_result));
        if (!teqa::hasRows(m_result))
            throw AppError(QStringLiteral("查找失败! 请检查查找条件是否正确。"));
    }
}

// The rows of the last search stay in AResult after cancelling too, so the caller must go by the
// returned code and not by whether there are rows.
int ShowZsSearchForm(const QString& AImeName, const QString& ACounty, const QString& ACountyName, const QString& AGradeCode,
                     const QString& ACaption, bool ACurrentYear, TClientDataSet& AResult)
{
    TZsSearchForm form(ACounty, ACountyName, AGradeCode, ACurrentYear, AResult);
    form.setWindowTitle(ACaption);
    form.SetFormIme(AImeName);
    return UiSeams::ExecModal(form);
}
