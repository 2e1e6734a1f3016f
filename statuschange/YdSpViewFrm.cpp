/*
 * Shows, in a read-only grid, which approvals the status changes of one school need, for one grade
 * group at a time. The opening function must set the school code first, then fill the pick, then
 * run the pick's handler once, because both server calls read the code and the handler reads the
 * pick. Later choices by the user run the same handler, which replaces the data behind the grid.
 */
#include "statuschange/YdSpViewFrm.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/StatusChange.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both operations take the same four values in this order; the call for the grade groups leaves
// the grade empty.
QVariantList ViewParams(const QString& school, const QString& grade)
{
    return {school, grade, SysInfo.XN, SysInfo.XQ};
}

} // namespace

TYdSpViewForm::TYdSpViewForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("本校各项学籍变更的审核设置"));
    setSizeGripEnabled(true);
    resize(620, 360);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("年级选择")));
    cobNJ = new QComboBox(Body());
    cobNJ->setObjectName(QStringLiteral("cobNJ"));
    cobNJ->setMinimumWidth(120);
    top->addWidget(cobNJ);
    top->addWidget(new QLabel(QStringLiteral("说明：如果某项学籍变更不需要上级部门审核，则登记后就完成。转学需要双方学校先同意。")), 1);
    BodyLayout()->addLayout(top);
    dbgSP = new TDBGridEhVorendEx(Body());
    dbgSP->setObjectName(QStringLiteral("dbgSP"));
    dbgSP->SetReadOnly(true);
    dbgSP->SetShowRecNo(true);
    dbgSP->AddColumn(QStringLiteral("YDLX"), QStringLiteral("学籍变更类型"));
    for (const auto& [field, title] : {std::pair{"SFZXXX", "需要中心学校审核(批)"}, std::pair{"SFJYJ", "需要本县区教育局审核(批)"},
                                       std::pair{"SFDSJYJ", "需要本地市教育局审核(批)"}})
        dbgSP->AddColumn(QLatin1String(field), QString::fromUtf8(title))->CheckKeys = {QStringLiteral("是"), QStringLiteral("否")};
    dbgSP->SetDataSource(&dsSPView);
    BodyLayout()->addWidget(dbgSP, 1);
    bbtnOk->setText(QStringLiteral("查询"));
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));
    // activated comes from the user's choice and not from setCurrentIndex, so filling the pick in
    // LoadGrades sends no query.
    connect(cobNJ, qOverload<int>(&QComboBox::activated), this, [this] { UiSeams::Guard([this] { cobNJSelect(); }); });
}

TYdSpViewForm::~TYdSpViewForm() = default;

void TYdSpViewForm::LoadGrades(const QString& AGradeCode)
{
    TClientDataSet grades;
    grades.SetData(teqa::openProc(protocol::open_sys_yd_sp_view::Proc, protocol::open_sys_yd_sp_view::Grades, ViewParams(SchoolCode, QString())));
    QString gradeText;
    if (MBDataModule)
        MBDataModule->CodeToText(QStringLiteral("NJ"), QStringLiteral("NJM"), gradeText, QStringLiteral("NJSM"), AGradeCode);
    cobNJ->clear();
    TField* code = grades.FindField(QStringLiteral("NJM"));
    TField* text = grades.FindField(QStringLiteral("NJSM"));
    if (code && text)
        for (grades.First(); !grades.Eof(); grades.Next())
            cobNJ->addItem(text->AsString(), code->AsString());
    // A lone group is preselected; among two or more only a match with the given grade's text is.
    // Three groups without a match give -1, the pick's text stays empty and cobNJSelect returns
    // without a query.
    int selected = cobNJ->count() < 2 ? 0 : -1;
    if (const int found = gradeText.isEmpty() ? -1 : cobNJ->findText(gradeText); found >= 0)
        selected = found;
    cobNJ->setCurrentIndex(cobNJ->count() ? selected : -1);
}

void TYdSpViewForm::cobNJSelect()
{
    if (cobNJ->currentText().isEmpty())
        return;
    cdsSPView.SetData(teqa::openProc(protocol::open_sys_yd_sp_view::Proc, protocol::open_sys_yd_sp_view::Levels,
                                     ViewParams(SchoolCode, cobNJ->currentData().toString())));
}

void ShowYdSpViewForm(const QString& SchoolCode, const QString& SchoolName, const QString& GradeCode)
{
    TYdSpViewForm form;
    form.setWindowTitle(form.windowTitle() + QStringLiteral("(") + SchoolName + QStringLiteral(")"));
    form.SchoolCode = SchoolCode;
    form.LoadGrades(GradeCode);
    form.cobNJSelect();
    UiSeams::ExecModal(form);
}
