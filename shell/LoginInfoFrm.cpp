#include "shell/LoginInfoFrm.h"
#include "core/ProcCall.h"
#include "protocol/Shell.h"

#include "platform/grid/DBGridEh.h"
#include "platform/dataset/DataSource.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "protocol/UserKind.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

struct Column {
    const char* Field;
    const char* Caption;
};

const QList<Column>& AccountColumns()
{
    static const QList<Column> c{{"USER_NM", "用户帐号"},  {"USER_FULL_NM", "真实姓名"}, {"USERLXSM", "用户类型"},
                                 {"SJ", "手机"},          {"EMAIL", "电子邮件"},        {"QQ", "QQ"},
                                 {"MSN", "MSN"},          {"JSBH", "教职工编号"},      {"XKSM", "主教学科"},
                                 {"NJSM", "主教年级"},     {"SFMASTER", "是否网站管理员"}, {"USER_REMARK", "备注"}};
    return c;
}

const QList<Column>& GridColumns(int page)
{
    static const QList<Column> groups{{"GROUP_NM", "组名"}, {"BZ", "组说明"}};
    static const QList<Column> classes{{"CPN_ID", "功能号"}, {"CPN_NM", "功能名称"}, {"BJMC", "所管理班级"}};
    static const QList<Column> grades{{"XKSM", "所教课程\\模块"}, {"BJMC", "所教班级"}};
    static const QList<Column> schools{{"XXDM", "学校代码"}, {"XXMC", "学校名称"}};
    static const QList<Column> none;
    switch (page) {
    case 1: return groups;
    case 2: return classes;
    case 3: return grades;
    case 4: return schools;
    default: return none;
    }
}

} // namespace

TLoginInfoForm::TLoginInfoForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("用户个人信息和当前学期权限"));
    resize(600, 460);
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));
    auto* hint = new QLabel(QStringLiteral("提示：班主任如要录入修改学生基本信息、奖惩、体质健康等信息，需要设置班级管理权限。"
                                           "任课教师要录入和修改成绩，需要设置所任教的班级和课程。"),
                            Body());
    hint->setWordWrap(true);
    BodyLayout()->addWidget(hint);
    pgcConfig = new QTabWidget(Body());
    BodyLayout()->addWidget(pgcConfig, 1);

    auto* info = new QWidget(pgcConfig);
    auto* form = new QFormLayout(info);
    QFont bold = font();
    bold.setBold(true);
    for (const Column& c : AccountColumns()) {
        auto* edit = new QLineEdit(info);
        edit->setReadOnly(true);
        edit->setFont(bold);
        form->addRow(QString::fromUtf8(c.Caption), edit);
        InfoEdits.append(edit);
    }
    pgcConfig->addTab(info, QStringLiteral("个人信息"));
    const char* const captions[5] = {"个人信息", "所属用户组", "班级管理权限", "成绩录入权限", "学校管理权限"};
    for (int page = 1; page < 5; ++page) {
        m_sources[page] = std::make_unique<TDataSource>(&Data[page]);
        auto* grid = new TDBGridEh(pgcConfig);
        grid->SetReadOnly(true);
        grid->SetDataSource(m_sources[page].get());
        for (const Column& c : GridColumns(page))
            grid->AddColumn(QLatin1String(c.Field), QString::fromUtf8(c.Caption), 160);
        Grids[page] = grid;
        pgcConfig->addTab(grid, QString::fromUtf8(captions[page]));
    }
    connect(pgcConfig, &QTabWidget::currentChanged, this, [this]() { UiSeams::Guard([this]() { pgcConfigChange(); }); });
}

TLoginInfoForm::~TLoginInfoForm()
{
    for (TDBGridEh* g : Grids)
        if (g)
            g->SetDataSource(nullptr);
}

QByteArray TLoginInfoForm::OpenLoginInfo(int Op)
{
    return teqa::openProc(protocol::login_info::Proc, Op, {SysInfo.AppId, SysInfo.XN, SysInfo.XQ, SchoolInfo.XXDM});
}

void TLoginInfoForm::pgcConfigChange()
{
    const int page = pgcConfig->currentIndex();
    if (page < 0 || page > 4)
        return;
    Data[page].SetData(OpenLoginInfo(page + 1));
    if (Grids[page])
        Grids[page]->FitColumnsToContents();
    if (page != 0)
        return;
    const bool row = !Data[0].IsEmpty();
    for (int i = 0; i < InfoEdits.size(); ++i) {
        TField* f = Data[0].FindField(QLatin1String(AccountColumns()[i].Field));
        InfoEdits[i]->setText(row && f ? f->AsString() : QString());
    }
}

void TLoginInfoForm::HideTabsForUserType(const QString& UserType)
{
    QList<int> hidden;
    if (protocol::IsBureauAdmin(UserType))
        hidden = {2, 3, 4};
    else if (protocol::IsBureauUser(UserType) || protocol::IsCentralSchool(UserType))
        hidden = {2, 3};
    else if (protocol::IsSchoolAdmin(UserType))
        hidden = {4};
    for (int i = 0; i < 5; ++i)
        pgcConfig->setTabVisible(i, !hidden.contains(i));
}

int ShowLoginInfo()
{
    TLoginInfoForm form;
    form.setWindowTitle(form.windowTitle() + QStringLiteral("(%1学年%2学期)").arg(SysInfo.XN, SysInfo.XQ));
    form.HideTabsForUserType(SysInfo.UserType);
    form.pgcConfig->setCurrentIndex(0);
    form.pgcConfigChange();
    return UiSeams::ExecModal(form);
}
