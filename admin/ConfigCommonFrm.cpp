/*
 * Builds a tabbed settings dialog from one table of keys and moves the values between its controls
 * and the server. The constructor makes a control for each row of ConfigKeys(); LoadPage() fills
 * the shown tab, RecheckPage() compares its controls with m_stored after an edit, and
 * actSaveExecute() writes the tabs whose PageDirty flag is set. Keys and values travel as two
 * lists matched by position alone, so the loops that build or read them must walk the table in the
 * same order. Controls are looked up by object name, which ties the table's names to the widgets.
 */
#include "admin/ConfigCommonFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "protocol/Admin.h"
#include "protocol/ServerAddress.h"
#include "protocol/Values.h"
#include "shell/ShowRecordFrm.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QHash>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The two texts a check box is stored as. On loading, any text other than this one leaves the box
// unticked.
const char* const kYes = "是";
const char* const kNo = "否";

// Indexed by TConfigKey::Page, so the order here decides which tab a key's page number means.
const char* const kPageCaptions[TConfigCommonForm::kPages] = {"常规", "学生基本信息", "学籍变更", "成绩课程", "普高综合素质评价"};

// The group boxes' explanations, by their captions.
const struct {
    // Compared with the whole caption: if a caption changes in ConfigKeys() but not here, its
    // explanation disappears without an error.
    const char* Group;
    // An empty text adds no label to the group.
    const char* Text;
} kExplanations[] = {
    {"本县(市、区)教育局的服务器地址", "客户端按内网地址、域名地址、外网IP地址的顺序连接本县区的服务器。"},
    {"毕业证书打印", "系统管理员system不受此设置限制。"},
    {"所在地市会考服务器IP地址", "由地市教育局统一设置。"},
    {"义务段和幼儿学籍辅号生成", "新学籍辅号为13位。"},
    {"学籍变更使用权限设置", "打勾的学籍变更类型学校才能使用，否则学校禁用。"},
    {"病休登记设置(在学校必须要填写的字段前打勾)", ""},
    {"合成项目是否需要校验", "打勾的项目在合成后需要校验。"},
};

// Groups that stand inside another group, under its heading and explanation.
const struct {
    const char* Group;
    // The parent named here has no key of its own in ConfigKeys(); its box comes into being when
    // the first of its children is asked for.
    const char* Parent;
} kSubGroups[] = {
    {"学籍减少", "学籍变更使用权限设置"},
    {"学籍增加", "学籍变更使用权限设置"},
    {"校内异动", "学籍变更使用权限设置"},
};

// An empty answer means the group stands directly on its page, which also ends the recursion in
// the constructor's group builder.
QString ParentGroup(const QString& caption)
{
    for (const auto& g : kSubGroups)
        if (caption == QString::fromUtf8(g.Group))
            return QString::fromUtf8(g.Parent);
    return QString();
}

} // namespace

// The one description of the dialog, built on the first call and shared afterwards. Row order is
// the order of the controls and of the keys sent to the server. Control names must be unique,
// since widgets and m_stored are found by them, and a group caption must belong to one page, since
// boxes are found by caption alone. The default applies when the server's value is empty.
const QList<TConfigKey>& ConfigKeys()
{
    // Rows of a group need not be adjacent: ckbKCXX follows the rows of another group and still
    // lands in the 课程设置 box made earlier.
    static const QList<TConfigKey> keys{
        {0, "本县(市、区)教育局的服务器地址", "cedtLocalIP1", "内网地址1：", "IP_LOCAL_1", "", true},
        {0, "本县(市、区)教育局的服务器地址", "cedtLocalIP2", "内网地址2：", "IP_LOCAL_2", "", true},
        {0, "本县(市、区)教育局的服务器地址", "cedtDomainName", "域名地址：", "IP_DOMAIN_NAME", "", true},
        {0, "毕业证书打印", "ckbBYZS", "允许学校打印时修改毕业证书", "SF_MOD_BYZS", kNo},
        {0, "义务段和幼儿学籍辅号生成", "ckbXjfhYW", "暂不启用义务段新学籍辅号生成功能", "SF_NOT_CREATE_XJFH_YW", kNo},
        {0, "义务段和幼儿学籍辅号生成", "ckbXjfhYE", "暂不启用幼儿新学籍辅号生成功能", "SF_NOT_CREATE_XJFH_YE", kNo},
        {1, "身份证录入", "ckbSFZXX", "必须录入(小学)", "SF_INPUT_SFZ_XX", kYes},
        {1, "身份证录入", "ckbSFZCZ", "必须录入(初中)", "SF_INPUT_SFZ_CZ", kYes},
        {1, "身份证录入", "ckbSFZGZ", "必须录入(普高)", "SF_INPUT_SFZ_GZ", kYes},
        {1, "身份证录入", "ckbSFZZG", "必须录入(职高)", "SF_INPUT_SFZ_ZG", kYes},
        {1, "户籍镇/街", "ckbXZSMXX", "必须录入(小学)", "SF_INPUT_XZSM_XX", kNo},
        {1, "户籍镇/街", "ckbXZSMCZ", "必须录入(初中)", "SF_INPUT_XZSM_CZ", kNo},
        {1, "户籍镇/街", "ckbXZSMGZ", "必须录入(普高)", "SF_INPUT_XZSM_GZ", kNo},
        {1, "户籍镇/街", "ckbXZSMZG", "必须录入(职高)", "SF_INPUT_XZSM_ZG", kNo},
        {1, "监护人手机", "ckbJHRSJXX", "必须录入(小学)", "SF_INPUT_JHRSJ_XX", kNo},
        {1, "监护人手机", "ckbJHRSJCZ", "必须录入(初中)", "SF_INPUT_JHRSJ_CZ", kNo},
        {1, "监护人手机", "ckbJHRSJGZ", "必须录入(普高)", "SF_INPUT_JHRSJ_GZ", kNo},
        {1, "监护人手机", "ckbJHRSJZG", "必须录入(职高)", "SF_INPUT_JHRSJ_ZG", kNo},
        {1, "入学方式", "ckbRXFSSMXX", "必须录入(小学)", "SF_INPUT_RXFSSM_XX", kNo},
        {1, "入学方式", "ckbRXFSSMCZ", "必须录入(初中)", "SF_INPUT_RXFSSM_CZ", kNo},
        {1, "入学方式", "ckbRXFSSMGZ", "必须录入(普高)", "SF_INPUT_RXFSSM_GZ", kNo},
        {1, "入学方式", "ckbRXFSSMZG", "必须录入(职高)", "SF_INPUT_RXFSSM_ZG", kNo},
        {1, "身份证验证", "ckbSFZ11", "小学一年级登记新生时需要验证身份证省内唯一性", "SF_SFZ_ONLY_11", kYes},
        {1, "身份证验证", "ckbSfzSame", "在登记学生时性别与出生日期必须和身份证中包含的信息一致", "SF_SFZ_SAME_XBCSRQ", kYes},
        {1, "镇/街与社区/村居", "ckbXZ", "镇/街字段必须从代码表中选择", "XZ_SELECT_MB", kYes},
        {1, "镇/街与社区/村居", "ckbHKSZD", "社区/村居字段必须从代码表中选择", "HKSZD_SELECT_MB", kNo},
        {2, "学籍减少", "ckbXX", "休学", "休学", kYes},
        {2, "学籍减少", "ckbTX", "退学", "退学", kYes},
        {2, "学籍减少", "ckbSW", "死亡", "死亡", kYes},
        {2, "学籍减少", "ckbQTJS", "其它减少", "其它减少", kYes},
        {2, "学籍减少", "ckbZWXQN", "转往县区内", "转往县区内", kYes},
        {2, "学籍减少", "ckbZWSN", "转往省内", "转往省内", kYes},
        {2, "学籍减少", "ckbZWSW", "转往省外", "转往省外", kYes},
        {2, "学籍增加", "ckbFX", "复学", "复学", kYes},
        {2, "学籍增加", "ckbQTZJ", "其它增加", "其它增加", kYes},
        {2, "学籍增加", "ckbXQNZR", "县区内转入", "县区内转入", kYes},
        {2, "学籍增加", "ckbSNZR", "省内转入", "省内转入", kYes},
        {2, "学籍增加", "ckbSWZR", "省外转入", "省外转入", kYes},
        {2, "校内异动", "ckbHB", "换班(文理分班)", "换班(文理分班)", kYes},
        {2, "校内异动", "ckbLJ", "留级", "留级", kYes},
        {2, "校内异动", "ckbTJ", "跳级", "跳级", kYes},
        {2, "病休登记设置(在学校必须要填写的字段前打勾)", "ckbBXBZ", "病休病种", "SF_INPUT_XX_BXBZ", kYes},
        {2, "病休登记设置(在学校必须要填写的字段前打勾)", "ckbBXJYYY", "就医医院", "SF_INPUT_XX_BXJYYY", kYes},
        {2, "病休登记设置(在学校必须要填写的字段前打勾)", "ckbBXBS", "病休简单病史", "SF_INPUT_XX_BXBS", kYes},
        {2, "学籍变更审核权", "ckbSPRight", "在学籍变更审核时，教育局管理员可以代替中心校用户审核", "YD_RIGHT_JYJ_SP_ZXX", kNo},
        {3, "课程设置", "ckbXXKC", "教育局统一设置课程(小学)", "SF_KC_SAME_XX", kNo},
        {3, "课程设置", "ckbCZKC", "教育局统一设置课程(初中)", "SF_KC_SAME_CZ", kNo},
        {3, "课程设置", "ckbZGKC", "教育局统一设置课程(职高)", "SF_KC_SAME_ZG", kNo},
        {3, "毕业班下学期成绩登记", "ckbBYCJXX", "小学最后一个学期的成绩登记在毕业成绩里", "SF_CJDJ_BYCJ_XX", kYes},
        {3, "毕业班下学期成绩登记", "ckbBYCJCZ", "初中最后一个学期的成绩登记在毕业成绩里", "SF_CJDJ_BYCJ_CZ", kYes},
        {3, "毕业班下学期成绩登记", "ckbBYCJZG", "职高最后一个学期的成绩登记在毕业成绩里", "SF_CJDJ_BYCJ_ZG", kYes},
        {3, "课程设置", "ckbKCXX", "普高课程修习记录是否必须全部录入完整才能通过学分审核", "SF_KCXX_NOTEMPTY", kNo},
        {3, "课程设置", "ckbCJLR", "是否允许录入上学期的成绩,上学期成绩录入的最迟日期(暂不可用)", "SF_CJLR_XQ1", kNo, false, true},
        {4, "合成项目是否需要校验", "ckbPJ_1110", "音乐鉴赏(根据是否达到三项测评标准合成)", "SF_GZPJ_RESULT_CHECK_1110", kNo},
        {4, "合成项目是否需要校验", "ckbPJ_1100", "音乐科目(根据音乐鉴赏模块和一个选修内容模块等第及获奖情况合成)", "SF_GZPJ_RESULT_CHECK_1100", kNo},
        {4, "合成项目是否需要校验", "ckbPJ_1200", "美术科目(根据美术鉴赏模块和一个选修内容模块等第及获奖情况合成)", "SF_GZPJ_RESULT_CHECK_1200", kNo},
        {4, "合成项目是否需要校验", "ckbPJ_1000", "审美与艺术总评(根据美术科目和音乐科目等第合成)", "SF_GZPJ_RESULT_CHECK_1000", kYes},
        {4, "合成项目是否需要校验", "ckbPJ_TNCS", "体能测试评价(根据必测项目、规定选测和个人选测成绩合成)", "SF_GZPJ_RESULT_CHECK_TNCS", kNo},
        {4, "合成项目是否需要校验", "ckbPJ_2100",
         "运动与健康学年评价(根据体育与健康课、体质健康标准、课外活动、体能测试成绩和获奖情况合成)", "SF_GZPJ_RESULT_CHECK_2100", kNo},
        {4, "合成项目是否需要校验", "ckbPJ_2000", "运动与健康总评(根据3个学年的评价及获奖情况合成)", "SF_GZPJ_RESULT_CHECK_2000", kNo},
        {4, "合成项目是否需要校验", "ckbPJ_3100", "物理实验技能(根据物理实验过程测评和实验技能测评结果合成)", "SF_GZPJ_RESULT_CHECK_3100", kNo},
        {4, "合成项目是否需要校验", "ckbPJ_3510", "通用技术项目测评(根据发现问题、方案制定、制作模型等5个方面测评结果合成)",
         "SF_GZPJ_RESULT_CHECK_3510", kNo},
        {4, "合成项目是否需要校验", "ckbPJ_3500", "通用技术测评(根据项目测评和获奖情况合成)", "SF_GZPJ_RESULT_CHECK_3500", kNo},
        {4, "合成项目是否需要校验", "ckbPJ_3400", "信息技术测评(根据会考等第、所获学分及获奖情况合成)", "SF_GZPJ_RESULT_CHECK_3400", kNo},
        {4, "合成项目是否需要校验", "ckbPJ_3000", "劳动与技能总评(根据物理、化学、生物实验技能测评和信息技术、通用技术测评结果合成)",
         "SF_GZPJ_RESULT_CHECK_3000", kNo},
        {4, "合成项目是否需要校验", "ckbPJ_4000", "探究与实践总评(根据研究性学习、社会实践、社区服务总评和获奖情况合成)",
         "SF_GZPJ_RESULT_CHECK_4000", kNo},
    };
    return keys;
}

// Hidden keys are included, because the loops that pair these keys with values do not skip them
// either. Page 0 yields six keys, from IP_LOCAL_1 to SF_NOT_CREATE_XJFH_YE.
QStringList ConfigPageKeys(int APage)
{
    QStringList keys;
    for (const TConfigKey& k : ConfigKeys())
        if (k.Page == APage)
            keys << QString::fromUtf8(k.Key);
    return keys;
}

// The order of the steps matters: LoadPage() near the end finds controls by name, so all of them
// must exist by then, and UpdateSave() needs actSave. Tab changes are connected last, so building
// the tabs triggers no reading from the server.
TConfigCommonForm::TConfigCommonForm(QWidget* parent) : TDialogForm(parent)
{
    setObjectName(QStringLiteral("ConfigCommonForm"));
    setWindowTitle(QStringLiteral("系统常规设置"));
    resize(720, 560);
    pgcMain = new QTabWidget(Body());
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    BodyLayout()->addWidget(pgcMain, 1);

    std::array<QVBoxLayout*, kPages> pages{};
    for (int p = 0; p < kPages; ++p) {
        auto* scroll = new QScrollArea(pgcMain);
        scroll->setWidgetResizable(true);
        auto* inner = new QWidget(scroll);
        pages[p] = new QVBoxLayout(inner);
        scroll->setWidget(inner);
        // Tabs are added in page order, which lets LoadPage() use the current tab index as the
        // page number.
        pgcMain->addTab(scroll, QString::fromUtf8(kPageCaptions[p]));
    }
    QHash<QString, QGridLayout*> groups;
    // Returns the grid of a group and makes the box on first request. It is a std::function
    // because it calls itself for a parent group, which a plain lambda held in an auto variable
    // cannot do by name.
    std::function<QGridLayout*(int, const QString&)> group = [&](int page, const QString& caption) {
        if (QGridLayout* g = groups.value(caption))
            return g;
        const QString parent = ParentGroup(caption);
        // Asking for 学籍减少 first makes 学籍变更使用权限设置 on page 2 and then places the new box inside it;
        // the next child finds that parent already made.
        QGridLayout* outer = parent.isEmpty() ? nullptr : group(page, parent);
        auto* box = new QGroupBox(caption, outer ? outer->parentWidget() : pgcMain->widget(page));
        auto* grid = new QGridLayout(box);
        // The explanation has to go into row 0 before any control is added, as later rows are
        // appended at rowCount().
        for (const auto& e : kExplanations)
            if (caption == QString::fromUtf8(e.Group) && *e.Text)
                grid->addWidget(new QLabel(QString::fromUtf8(e.Text), box), 0, 0, 1, 3);
        if (outer)
            outer->addWidget(box, outer->rowCount(), 0, 1, 3);
        else
            pages[page]->addWidget(box);
        groups.insert(caption, grid);
        return grid;
    };
    for (const TConfigKey& k : ConfigKeys()) {
        QGridLayout* grid = group(k.Page, QString::fromUtf8(k.Group));
        // An empty QGridLayout already reports one row, so the first control lands in row 1
        // whether or not row 0 holds an explanation.
        const int row = grid->rowCount();
        if (k.Edit) {
            auto* edit = new QLineEdit(grid->parentWidget());
            edit->setObjectName(QLatin1String(k.Control));
            edit->setMaxLength(protocol::kAddressSettingWidth);
            grid->addWidget(new QLabel(QString::fromUtf8(k.Caption), grid->parentWidget()), row, 0);
            grid->addWidget(edit, row, 1);
            const int page = k.Page;
            // textEdited fires for the user's typing but not for setText(), so a load needs no
            // guard here. The check boxes below do, as toggled also fires for setChecked().
            connect(edit, &QLineEdit::textEdited, this, [this, page] { RecheckPage(page); });
        } else {
            auto* box = new QCheckBox(QString::fromUtf8(k.Caption), grid->parentWidget());
            box->setObjectName(QLatin1String(k.Control));
            // A hidden key still gets its box, because LoadPage() and ValueOf() go through the
            // control and its value must keep its place in the saved list.
            box->setVisible(!k.Hidden);
            grid->addWidget(box, row, 0, 1, 2);
            // A click marks the page it stands on; a load's check states do not.
            const int page = k.Page;
            connect(box, &QCheckBox::toggled, this, [this, page] {
                if (!m_loading)
                    RecheckPage(page);
            });
        }
    }
    // The county's own addresses, kept in the county list, are shown beside the settings.
    QGridLayout* servers = group(0, QStringLiteral("本县(市、区)教育局的服务器地址"));
    // Neither this field nor cedtHKIP has a row in ConfigKeys(), so loading and saving pass them
    // by; they are filled once, further down.
    cedtOutIP = new QLineEdit(servers->parentWidget());
    cedtOutIP->setObjectName(QStringLiteral("cedtOutIP"));
    servers->addWidget(new QLabel(QStringLiteral("外网IP地址："), servers->parentWidget()), servers->rowCount(), 0);
    // Adding the label has already created the row, hence the minus one. The explanation and three
    // addresses take rows 0 to 3, so the label goes to row 4, the count becomes 5, and the edit
    // goes to 5 - 1 = 4.
    servers->addWidget(cedtOutIP, servers->rowCount() - 1, 1);
    // No key belongs to this group, so this call creates its box, below the others on page 0.
    QGridLayout* exam = group(0, QStringLiteral("所在地市会考服务器IP地址"));
    cedtHKIP = new QLineEdit(exam->parentWidget());
    cedtHKIP->setObjectName(QStringLiteral("cedtHKIP"));
    exam->addWidget(new QLabel(QStringLiteral("会考IP地址："), exam->parentWidget()), exam->rowCount(), 0);
    exam->addWidget(cedtHKIP, exam->rowCount() - 1, 1);
    for (QLineEdit* e : {cedtOutIP, cedtHKIP}) {
        e->setReadOnly(true);
        e->setStyleSheet(QStringLiteral("background-color: #d4d0c8"));
    }
    QGridLayout* codes = group(1, QStringLiteral("镇/街与社区/村居"));
    const struct {
        const char* Name;
        const char* Box;
        void (TConfigCommonForm::*Show)();
    } viewers[] = {{"btnSelectXZ", "ckbXZ", &TConfigCommonForm::ShowTownships},
                   {"btnSelectHKSZD", "ckbHKSZD", &TConfigCommonForm::ShowCommunities}};
    for (const auto& v : viewers) {
        auto* button = new QPushButton(QStringLiteral("查看"), codes->parentWidget());
        button->setObjectName(QLatin1String(v.Name));
        // Despite its name this is the item's index in the layout, not a grid row;
        // getItemPosition() turns it into the row r. The check boxes span columns 0 and 1, which
        // leaves column 2 free for the button.
        const int row = codes->indexOf(CheckBox(v.Box));
        int r = 0, c = 0, rs = 0, cs = 0;
        codes->getItemPosition(row, &r, &c, &rs, &cs);
        codes->addWidget(button, r, 2);
        // The member pointer is copied for the lambda, as the viewers array is gone once the
        // constructor returns.
        const auto show = v.Show;
        connect(button, &QPushButton::clicked, this, [this, show] { UiSeams::Guard([this, show] { (this->*show)(); }); });
    }
    // Added after the last group, so that the spare height collects below the boxes.
    for (QVBoxLayout* p : pages)
        p->addStretch(1);

    // The inherited OK button is not used: "保存" writes and the cancel button closes.
    actOk->setVisible(false);
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));
    actSave = new QAction(QStringLiteral("保存"), this);
    auto* save = new QPushButton(actSave->text(), this);
    save->setObjectName(QStringLiteral("Button1"));
    // Takes the second item of the dialog's layout to be the button row and puts the save button
    // in its second place.
    if (auto* buttons = qobject_cast<QHBoxLayout*>(layout()->itemAt(1)->layout()))
        buttons->insertWidget(1, save);
    connect(save, &QPushButton::clicked, this, [this] {
        if (actSave->isEnabled())
            UiSeams::Guard([this] { actSaveExecute(); });
    });
    // The button is not bound to the action, so its enabled state is copied whenever the action
    // changes; UpdateSave() therefore has to deal with the action alone.
    connect(actSave, &QAction::changed, save, [this, save] { save->setEnabled(actSave->isEnabled()); });

    TClientDataSet counties;
    MBDataModule->LoadCodeTable(counties, QStringLiteral("KVSX"));
    // When the user's county is not in the list, both address fields stay blank.
    if (counties.Locate(QStringLiteral("SXM"), SysInfo.SXM)) {
        cedtOutIP->setText(FieldText(counties, "IP"));
        cedtHKIP->setText(FieldText(counties, "HKIP"));
    }
    pgcMain->setCurrentIndex(0);
    // Called directly because tab changes are not connected yet, so selecting tab 0 above loads
    // nothing.
    LoadPage();
    PageDirty.fill(false);
    // A new QAction is enabled, so without this call the dialog would open with an active save
    // button and ask about unsaved settings on closing.
    UpdateSave();
    connect(pgcMain, &QTabWidget::currentChanged, this, [this] { UiSeams::Guard([this] { LoadPage(); }); });
}

// Gives null when no check box has this name. Callers use the result unchecked, so a key's Edit
// flag must agree with the kind of control it was given.
QCheckBox* TConfigCommonForm::CheckBox(const char* AName) const
{
    return findChild<QCheckBox*>(QLatin1String(AName));
}

QLineEdit* TConfigCommonForm::LineEdit(const char* AName) const
{
    return findChild<QLineEdit*>(QLatin1String(AName));
}

// Runs at every change of tab. A page without changes is read again on each visit and so picks up
// new server values, while a page with changes keeps what the user entered.
void TConfigCommonForm::LoadPage()
{
    const int page = pgcMain->currentIndex();
    // The current index is -1 when no tab is selected, which must not reach PageDirty.
    if (page < 0 || PageDirty[page])
        return;
    const QStringList values = RemoteServerDataModule->GetSysConfigs(ConfigPageKeys(page));
    // Keeps the toggles caused by setChecked() from marking the page. It is set after the server
    // call, so a failed call cannot leave it on.
    m_loading = true;
    int i = 0;
    for (const TConfigKey& k : ConfigKeys()) {
        if (k.Page != page)
            continue;
        // The counter moves for this page's keys alone, in step with ConfigPageKeys(). value()
        // yields an empty text beyond the end of the list, so a short answer falls back to the
        // defaults instead of failing.
        QString value = values.value(i++);
        if (value.isEmpty())
            value = QString::fromUtf8(k.Default);
        if (k.Edit)
            LineEdit(k.Control)->setText(value);
        else
            CheckBox(k.Control)->setChecked(value == QString::fromUtf8(kYes));
        // The value is read back from the control rather than taken from the server. An address
        // stored with a trailing blank, or a switch stored as something other than 是 or 否, would
        // otherwise count as a change the user never made.
        m_stored.insert(QLatin1String(k.Control), ValueOf(k));
    }
    m_loading = false;
}

// The one form in which values are compared, remembered and saved; blanks around an address
// therefore never count as a change.
QString TConfigCommonForm::ValueOf(const TConfigKey& AKey) const
{
    return AKey.Edit ? LineEdit(AKey.Control)->text().trimmed()
                     : QString::fromUtf8(CheckBox(AKey.Control)->isChecked() ? kYes : kNo);
}

// Works the flag out afresh instead of just setting it. A box loaded as 否 and ticked differs from
// m_stored and marks the page; unticked again it matches, and the save action goes off if no other
// page has changes.
void TConfigCommonForm::RecheckPage(int APage)
{
    // A value changed and changed back leaves nothing to save.
    PageDirty[APage] = std::any_of(ConfigKeys().begin(), ConfigKeys().end(), [&](const TConfigKey& k) {
        return k.Page == APage && ValueOf(k) != m_stored.value(QLatin1String(k.Control));
    });
    UpdateSave();
}

void TConfigCommonForm::UpdateSave()
{
    actSave->setEnabled(std::any_of(PageDirty.begin(), PageDirty.end(), [](bool d) { return d; }));
}

void TConfigCommonForm::actSaveExecute()
{
    for (int page = 0; page < kPages; ++page) {
        if (!PageDirty[page])
            continue;
        QStringList values;
        for (const TConfigKey& k : ConfigKeys())
            if (k.Page == page)
                values << ValueOf(k);
        RemoteServerDataModule->SaveSysConfigs(ConfigPageKeys(page), values);
        // Done after the call has returned, because m_stored must hold what the server has. If the
        // call throws, this page still differs from it and stays marked.
        for (const TConfigKey& k : ConfigKeys())
            if (k.Page == page)
                m_stored.insert(QLatin1String(k.Control), ValueOf(k));
        PageDirty[page] = false;
        // Refreshed inside the loop, so the button's state is right even when a later page fails.
        UpdateSave();
    }
}

// The dataset is local to this method, so ShowRecords() has to be finished with it when it
// returns; the same holds for ShowCommunities().
void TConfigCommonForm::ShowTownships()
{
    namespace xz = protocol::open_mb_xz;
    TClientDataSet cdsXZ;
    cdsXZ.SetData(teqa::openWhole(xz::Proc, protocol::Values<xz::Proc>{
                                                {"operation", xz::ViewTownships}, {"id", SysInfo.UserId},
                                                {"kind", SysInfo.UserType}, {"county", SysInfo.SXM}}));
    cdsXZ.FieldByName(QStringLiteral("XZM"))->SetDisplayLabel(QStringLiteral("乡镇/街道码"));
    cdsXZ.FieldByName(QStringLiteral("XZSM"))->SetDisplayLabel(QStringLiteral("乡镇/街道说明"));
    ShowRecords(nullptr, &cdsXZ, QStringLiteral("本县区乡镇/街道代码查看"), QStringLiteral("关闭"));
}

void TConfigCommonForm::ShowCommunities()
{
    namespace xz = protocol::open_mb_xz;
    TClientDataSet cdsHKSZD;
    cdsHKSZD.SetData(teqa::openWhole(xz::Proc, protocol::Values<xz::Proc>{
                                                   {"operation", xz::ViewCommunities}, {"id", SysInfo.UserId},
                                                   {"kind", SysInfo.UserType}, {"county", SysInfo.SXM}}));
    const struct {
        const char* Field;
        const char* Label;
    } labels[] = {{"HKSZDM", "社区/村居码"}, {"HKSZDSM", "社区/村居名"}, {"XZSM", ""}, {"PCS", "管辖派出所"}, {"BZ", "备注"}};
    for (const auto& l : labels) {
        TField* f = cdsHKSZD.FieldByName(QLatin1String(l.Field));
        f->SetDisplayLabel(QString::fromUtf8(l.Label));
        // An empty label marks a field to be hidden: XZSM is fetched but not shown.
        f->SetVisible(*l.Label != 0);
    }
    ShowRecords(nullptr, &cdsHKSZD, QStringLiteral("本县区社区/村居代码查看"), QStringLiteral("关闭"));
}

// Returning without calling the base keeps the dialog open. The state of the save action serves as
// the test for unsaved changes, since UpdateSave() keeps it enabled as long as one page is marked.
void TConfigCommonForm::done(int result)
{
    // Closing the window and the close button both come here.
    if (actSave->isEnabled()
        && UiSeams::MessageDlg(QStringLiteral("系统设置尚未保存，确实要关闭吗?"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    TDialogForm::done(result);
}

int ShowConfigCommonForm()
{
    TConfigCommonForm form;
    return UiSeams::ExecModal(form);
}
