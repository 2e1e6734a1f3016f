/*
 * Adds the actions for three student numbers to the student page: drop-down buttons beside the
 * number edits, their menus, the rules that enable them and the handlers behind them. A handler
 * reads the page's current record and tree node, checks or asks, then sends a numbered request
 * through OpenJbxx. Replies land either in the page's shared WorkData, which the next request
 * overwrites, or in cdsXsJBXX when the record itself was changed. The grade-wide card renumbering
 * walks the classes and their students with one running counter, while wider checks are left to
 * separate dialogs.
 */
#include "roll/XsJbxxNumberActs.h"

#include "core/DataUtils.h"
#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/AppError.h"
#include "roll/XsJbxxMFrm.h"
#include "roll/XsJbxxSFZFrm.h"
#include "roll/XsJbxxXJFHFrm.h"
#include "shell/InputCodeFrm.h"
#include "protocol/UserKind.h"
#include "core/SystemFlags.h"

#include <algorithm>

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

#include <tuple>

namespace {

// Decides by the first character of the grade code alone: "31" counts as senior, "21" does not,
// and neither does an empty code.
bool Senior(const QString& grade) { return grade.startsWith(QLatin1Char('3')); }

} // namespace

// The page is the parent of this object and of the actions and menus, so Qt deletes them with it.
// Actions and buttons must exist before AddRules runs at the end, because the rules take their
// pointers.
TXsJbxxNumberActs::TXsJbxxNumberActs(TXsJbxxManForm* APage) : QObject(APage), m_page(APage)
{
    // Creates one action, stores it in the member passed by reference and returns it for the menu.
    // The handler is captured by value because it runs long after this lambda is gone. It runs
    // inside Guard, and the rules are refreshed only after it returns normally: a handler left by
    // an exception skips UpdateActions.
    const auto action = [this](QAction*& a, const char* name, const char* caption, auto handler) {
        a = new QAction(U(caption), m_page);
        a->setObjectName(QLatin1String(name));
        m_page->addAction(a);
        connect(a, &QAction::triggered, this, [this, handler] {
            UiSeams::Guard([this, handler] {
                handler();
                m_page->UpdateActions();
            });
        });
        return a;
    };
    // The last three entries share one handler, whose mode widens the scope: 0 the class, 1 the
    // grade, 2 the whole school.
    ppmSFZ = new QMenu(m_page);
    ppmSFZ->setObjectName(QStringLiteral("ppmSFZ"));
    ppmSFZ->addAction(action(actSfzCheckCurr, "actSfzCheckCurr", "当前身份证正确性检查", [this] { actSfzCheckCurrExecute(); }));
    ppmSFZ->addAction(action(actSfzCheckSn, "actSfzCheckSn", "省内身份证唯一性检查", [this] { actSfzCheckSnExecute(); }));
    ppmSFZ->addAction(action(actSfzCheckBj, "actSfzCheckBj", "全班身份证检查", [this] { actSfzCheckExecute(0); }));
    ppmSFZ->addAction(action(actSfzCheckNj, "actSfzCheckNj", "全年级身份证检查", [this] { actSfzCheckExecute(1); }));
    ppmSFZ->addAction(action(actSfzCheckXx, "actSfzCheckXx", "全校身份证检查", [this] { actSfzCheckExecute(2); }));
    ppmXJFH = new QMenu(m_page);
    ppmXJFH->setObjectName(QStringLiteral("ppmXJFH"));
    ppmXJFH->addAction(action(actXjfhCheckCurr, "actXjfhCheckCurr", "当前辅号准确性检查", [this] { actXjfhCheckCurrExecute(); }));
    ppmXJFH->addAction(action(actXjfhMod, "actXjfhMod", "当前辅号修改", [this] { actXjfhModExecute(); }));
    ppmXJFH->addAction(action(actXjfhCheckBj, "actXjfhCheckBj", "全班辅号检查", [this] { actXjfhCheckExecute(0); }));
    ppmXJFH->addAction(action(actXjfhCheckNj, "actXjfhCheckNj", "全年级辅号检查", [this] { actXjfhCheckExecute(1); }));
    // Takes the same path as the grade check above, mode 1 of the same dialog; the two actions
    // differ only in name and caption.
    ppmXJFH->addAction(action(actXjfhRebuild, "actXjfhRebuild", "全年级辅号重编", [this] { actXjfhCheckExecute(1); }));
    ppmYJKH = new QMenu(m_page);
    ppmYJKH->setObjectName(QStringLiteral("ppmYJKH"));
    ppmYJKH->addAction(action(actYjkhMod, "actYjkhMod", "当前义教卡号修改", [this] { actYjkhModExecute(); }));
    ppmYJKH->addAction(action(actYjkhRebuild, "actYjkhRebuild", "全年级义教卡号重编", [this] { actYjkhRebuildExecute(); }));

    // The buttons sit at the right end of their number edits; a press pops their menu up.
    const std::tuple<QPushButton**, const char*, const char*, const char*> buttons[] = {
        {&bbtnSFZ, "bbtnSFZ", "cdbeSFZ", "验"}, {&bbtnXJFH, "bbtnXJFH", "cdbeXJFH", ""}, {&btnYJKH, "btnYJKH", "cdbeXNBH", ""}};
    // Each pass fills the button member through its address, so the same code serves all three.
    // The buttons become children of the edit's own parent, which lets them use the edit's
    // coordinates directly.
    for (const auto& [button, name, edit, caption] : buttons) {
        TCcDBEdit* e = m_page->Edit(edit);
        int width = e->width();
        // 学籍主号 shows its 18 digits whole; the edit and its button stay in their column.
        if (e == m_page->Edit("cdbeSFZ"))
            width = std::max(width, e->fontMetrics().horizontalAdvance(QString(18, QLatin1Char('8'))) + 12 + 26);
        // The edit gives up 26 pixels: 24 for the button and 2 as a gap. With a width of 150 the
        // edit shrinks to 124 and the button starts at offset 126, ending where the edit used to
        // end.
        e->resize(width - 26, e->height());
        *button = new QPushButton(U(caption), e->parentWidget());
        (*button)->setObjectName(QLatin1String(name));
        (*button)->setFocusPolicy(Qt::NoFocus);
        (*button)->setGeometry(e->x() + width - 24, e->y(), 24, e->height());
        (*button)->installEventFilter(this);
    }
    AddRules();
}

// Turns a mouse press on one of the three buttons into its popup menu. Other events, and presses
// on other objects, go on to the base class.
bool TXsJbxxNumberActs::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() != QEvent::MouseButtonPress)
        return QObject::eventFilter(AWatched, AEvent);
    // The rules are refreshed before the menu opens, so that the button's state and the menu
    // entries match the record and node as they are at this press.
    m_page->UpdateActions();
    QMenu* menu = AWatched == bbtnSFZ ? ppmSFZ : AWatched == bbtnXJFH ? ppmXJFH : AWatched == btnYJKH ? ppmYJKH : nullptr;
    auto* button = qobject_cast<QPushButton*>(AWatched);
    if (!menu || !button)
        return QObject::eventFilter(AWatched, AEvent);
    if (button->isEnabled())
        menu->popup(button->mapToGlobal(QPoint(10, 20)));
    // The press is consumed even when the button is disabled, so the button never handles it as a
    // click of its own.
    return true;
}

// Trimmed text of a field in the page's current record, or an empty string while the dataset is
// closed. It reads the dataset, not the edit, so handlers that check what is typed take the edit's
// text instead.
QString TXsJbxxNumberActs::Field(const char* AName) const
{
    return m_page->cdsXsJBXX.Active() ? m_page->cdsXsJBXX.FieldByName(QLatin1String(AName))->AsString().trimmed() : QString();
}

// Looks up the display name of the node's grade code in the NJ table. Without the code-table
// module the name stays empty, and callers then show or pass on an empty name.
QString TXsJbxxNumberActs::GradeName() const
{
    QString name;
    if (MBDataModule)
        MBDataModule->CodeToText(QStringLiteral("NJ"), QStringLiteral("NJM"), name, QStringLiteral("NJSM"), m_page->CurNode.GradeCode);
    return name;
}

// Registers one condition per action or group of actions. The small lambdas are captured by value
// because the conditions are evaluated after this method has returned; they read the page's node
// and record afresh each time.
void TXsJbxxNumberActs::AddRules()
{
    TXsJbxxManForm* page = m_page;
    const auto classLevel = [page] { return page->CurNode.Level == 2 || page->CurNode.Level == 3; };
    const auto record = [page] { return page->cdsXsJBXX.Active() && !page->cdsXsJBXX.IsEmpty(); };
    const auto grade = [page] { return page->CurNode.GradeCode; };
    const auto notUser = [] { return !protocol::IsSchoolUser(SysInfo.UserType); };
    const auto classCheck = [page, classLevel] { return page->BasicTabShown() && classLevel() && !page->IsModified(); };
    // "验" and its neighbours: the basic tab at class or student level. A button follows an
    // action of its own that carries its rule.
    for (QPushButton* b : {bbtnSFZ, bbtnXJFH, btnYJKH}) {
        // EnableWhen is given actions, not buttons, so each button gets a hidden action that
        // carries the rule. Its changed signal copies the enabled state to the button.
        auto* state = new QAction(this);
        connect(state, &QAction::changed, b, [b, state] { b->setEnabled(state->isEnabled()); });
        page->EnableWhen(state, [page, classLevel] { return page->BasicTabShown() && classLevel(); });
    }
    // The condition tests the text in the edit, so a number typed but not yet saved can be checked
    // too. The record test comes first and hides both actions' use on an empty or closed dataset.
    page->EnableWhen({actSfzCheckCurr, actSfzCheckSn}, [page, record] { return record() && !page->Edit("cdbeSFZ")->text().isEmpty(); });
    page->EnableWhen({actSfzCheckBj, actXjfhCheckBj}, classCheck);
    // Checks wider than a class, and the renumbering, need the class-check conditions and also a
    // user who is not a school user.
    page->EnableWhen({actSfzCheckNj, actSfzCheckXx, actXjfhCheckNj, actXjfhRebuild}, [classCheck, notUser] { return classCheck() && notUser(); });
    page->EnableWhen(actXjfhCheckCurr, [page, record] { return record() && !page->Edit("cdbeXJFH")->text().isEmpty(); });
    page->EnableWhen(actXjfhMod, [page, record, grade] {
        return record() && !page->IsModified() && page->CanEditField(grade(), QStringLiteral("XJFH"));
    });
    // Changing one card number needs a single student selected (level 3), no unsaved edits, the
    // right to edit XNBH and a grade code starting with 1 or 2. The grade-wide renumbering below
    // accepts class level as well, but only codes starting with 1.
    page->EnableWhen(actYjkhMod, [page, grade] {
        const bool compulsory = grade().startsWith(QLatin1Char('1')) || grade().startsWith(QLatin1Char('2'));
        return page->BasicTabShown() && page->cdsXsJBXX.Active() && page->CurNode.Level == 3 && !page->IsModified()
               && page->CanEditField(grade(), QStringLiteral("XNBH")) && compulsory;
    });
    page->EnableWhen(actYjkhRebuild, [page, classLevel, grade, notUser] {
        return classLevel() && !page->IsModified() && page->CanEditField(grade(), QStringLiteral("XNBH"))
               && grade().startsWith(QLatin1Char('1')) && notUser();
    });
}

// False in just one combination: SortNumbersLocked off and NoCompulsoryAuxiliaryNumber on. The
// result decides whether non-senior XJFH numbers are checked for form, and whether a card number
// is proposed with a 13-character limit.
bool TXsJbxxNumberActs::IsNewXjfhRule()
{
    return teqa::systemFlag(protocol::SystemSetting::SortNumbersLocked)
           || !teqa::systemFlag(protocol::SystemSetting::NoCompulsoryAuxiliaryNumber);
}

// Request 51 supplies the three values the XJFH checks compare against. They are copied out as
// strings, so callers may load WorkData again straight afterwards, as both of them do.
void TXsJbxxNumberActs::GetNumberingBase(QString& AQTDM, QString& APXH, QString& AYJNZM)
{
    TClientDataSet& work = m_page->WorkData;
    work.SetData(m_page->OpenJbxx(51, QString(), QString(), QString(), QString(), QString()));
    AQTDM = work.FieldByName(QStringLiteral("QTDM"))->AsString();
    APXH = work.FieldByName(QStringLiteral("PXH"))->AsString();
    AYJNZM = work.FieldByName(QStringLiteral("YJNZM"))->AsString();
}

// Runs from the nearest check to the farthest: the number itself against name, birth date and sex,
// then the count of equal numbers in the county, then, if the user agrees, the province. Check
// ends the action as soon as its condition holds, so a later step relies on the earlier ones
// having passed.
void TXsJbxxNumberActs::actSfzCheckCurrExecute()
{
    const QString sfz = m_page->Edit("cdbeSFZ")->text().trimmed();
    if (sfz.isEmpty())
        return;
    int code = -1;
    QString message;
    // The birth date goes in as text such as "2010/03/05", or as an empty string when the field is
    // null. Results -1 and 10 let the action go on; any other code stops it with the message.
    CheckIdCardNo(Field("GATQM"), sfz, Field("XM"), code, message,
                  m_page->cdsXsJBXX.FieldByName(QStringLiteral("CSRQ"))->IsNull()
                      ? QString()
                      : m_page->cdsXsJBXX.FieldByName(QStringLiteral("CSRQ"))->Value().toDate().toString(QStringLiteral("yyyy/MM/dd")),
                  Field("XBM"));
    m_page->Check(code != -1 && code != 10, message, m_page->Edit("cdbeSFZ"));
    const QString xh = Field("XH");
    QString text;
    const int count = RemoteServerDataModule->GetSfzCount(xh, sfz, text);
    QString question;
    // Whether the record has an XH changes only the wording. In both cases a count of 1 or more
    // stops the action.
    if (!xh.isEmpty()) {
        m_page->Check(count >= 1, U("经检查，在本县区内至少还有一个学生与当前身份证号码(%1)相同！").arg(sfz), m_page->Edit("cdbeSFZ"));
        question = U("经检查，当前身份证号码(%1)正确且是唯一的。\r\n\r\n是否要到省服务器上验证该号码的唯一性?").arg(sfz);
    } else {
        m_page->Check(count >= 1, U("经检查，在本县区内已存在相同身份证号码：%1！").arg(sfz), m_page->Edit("cdbeSFZ"));
        question = U("经检查，当前身份证号码(%1)正确且在本县区内还没有登记。\r\n\r\n是否要到省服务器上验证该号码的唯一性?").arg(sfz);
    }
    if (UiSeams::MessageDlg(question, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        CheckSfzInProvince(sfz);
}

void TXsJbxxNumberActs::actSfzCheckSnExecute()
{
    const QString sfz = m_page->Edit("cdbeSFZ")->text().trimmed();
    if (!sfz.isEmpty())
        CheckSfzInProvince(sfz);
}

void TXsJbxxNumberActs::actSfzCheckExecute(int AMode)
{
    const TNaviNode& node = m_page->CurNode;
    if (AMode == 0)
        ShowXsJbxxSFZForm(0, node.Level1Code, node.Level1Name, node.Level2Code, node.Level2Name, QString(), QString());
    else if (AMode == 1)
        ShowXsJbxxSFZForm(1, node.Level1Code, node.Level1Name, node.Level2Code, node.Level2Name, node.GradeCode, GradeName());
    else
        ShowXsJbxxSFZForm(2, node.Level1Code, node.Level1Name, QString(), QString(), QString(), QString());
}

// The page is reloaded only when the dialog returns a nonzero result; otherwise the record on
// screen is left alone.
void TXsJbxxNumberActs::actXjfhCheckExecute(int AMode)
{
    const TNaviNode& node = m_page->CurNode;
    if (ShowXsJbxxXJFHForm(AMode, node.Level1Code, node.Level1Name, node.Level2Code, node.Level2Name, node.GradeCode, GradeName()))
        Reload();
}

// At student level the page's data is loaded before the node is applied; at other levels applying
// the node is enough.
void TXsJbxxNumberActs::Reload()
{
    if (m_page->CurNode.Level == 3)
        m_page->LoadPage();
    m_page->ApplyNode();
}

// Checks the typed number's form first, then how often it occurs in the county. For a non-senior
// grade under the old rule no form check runs, so the message stays empty and only the count
// matters: 2 or more records stop the action, 1 and 0 each get their own text.
void TXsJbxxNumberActs::actXjfhCheckCurrExecute()
{
    const QString xjfh = m_page->Edit("cdbeXJFH")->text().trimmed();
    if (xjfh.isEmpty())
        return;
    QString qtdm, pxh, yjnzm;
    GetNumberingBase(qtdm, pxh, yjnzm);
    const QString grade = m_page->CurNode.GradeCode;
    int code = -1;
    QString message;
    if (Senior(grade))
        CheckXjfhSenior(xjfh, Field("XM"), qtdm, code, message, grade);
    else if (IsNewXjfhRule())
        CheckXjfhCompulsory(xjfh, Field("XM"), pxh, code, message, yjnzm, grade);
    m_page->Check(!message.isEmpty(), message, m_page->Edit("cdbeXJFH"));
    TClientDataSet& work = m_page->WorkData;
    work.SetData(m_page->OpenJbxx(52, m_page->CurNode.Level3Code, QString(), xjfh, QString(), m_page->CurNode.Level2Code));
    m_page->Check(work.RecordCount() > 1, U("经检查，本县区内存在2个以上的相同学籍辅号：%1！").arg(xjfh), m_page->Edit("cdbeXJFH"));
    const QString text = work.RecordCount() == 1 ? U("经检查，在本县区内有且只有一个学籍辅号：%1").arg(xjfh)
                                                 : U("经检查，当前学籍辅号(%1)正确且在本县区内还没有登记。").arg(xjfh);
    UiSeams::MessageDlg(text, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No);
}

// Judges the current number, asks whether to replace it, fetches a proposal, takes the new number
// and confirms it before request 54 sends it. A student without a current number goes straight to
// the proposal.
void TXsJbxxNumberActs::actXjfhModExecute()
{
    QString qtdm, pxh, yjnzm;
    GetNumberingBase(qtdm, pxh, yjnzm);
    const QString grade = m_page->CurNode.GradeCode;
    const QString current = Field("XJFH");
    if (!current.isEmpty()) {
        int code = -1;
        QString message;
        if (Senior(grade))
            CheckXjfhSenior(current, Field("XM"), qtdm, code, message, grade);
        else if (IsNewXjfhRule())
            CheckXjfhCompulsory(current, Field("XM"), pxh, code, message, yjnzm, grade);
        else
            code = -2;
        // Code 1 stops the change with the message. Code -1 means the number is in order and asks
        // before replacing it, and -2, also set here when no form check applies, asks in neutral
        // words. Any other code leaves the question empty and continues without asking.
        m_page->Check(code == 1, message, m_page->Edit("cdbeXJFH"));
        QString question;
        if (code == -1)
            question = U("当前学籍辅号符合要求，确实要修改当前学籍辅号(%1)吗?").arg(current);
        else if (code == -2)
            question = U("确实要修改当前学籍辅号(%1)吗?").arg(current);
        if (!question.isEmpty()
            && UiSeams::MessageDlg(question, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // This reuses WorkData, which is possible because the numbering values were already copied
    // into strings. The proposal is likewise copied before the input dialog opens.
    TClientDataSet& work = m_page->WorkData;
    work.SetData(m_page->OpenJbxx(53, m_page->CurNode.Level3Code, QString(), current, QString(), m_page->CurNode.Level2Code));
    const QString proposal = work.FieldByName(QStringLiteral("XJFH"))->AsString();
    QString number;
    int accepted;
    if (Senior(grade))
        accepted = InputCode(U("请输入要新的高中学籍辅号(共12位)，系统产生的缺省学籍辅号如下："), U("学籍辅号"), QString(), number, 12,
                             ksNumber, proposal);
    else if (!proposal.isEmpty())
        accepted = InputCode(U("请输入新的的学籍辅号(共13位)，系统产生的缺省学籍辅号如下："), U("学籍辅号"), QString(), number, 13, ksNone,
                             proposal);
    else
        accepted = InputCode(U("请输入新的的学籍辅号："), U("学籍辅号"), QString(), number, 0, ksNone, QString());
    if (accepted != QDialog::Accepted)
        return;
    number = number.trimmed();
    m_page->Check(number.isEmpty(), U("新学籍辅号不能为空"), m_page->Edit("cdbeXJFH"));
    if (UiSeams::MessageDlg(U("确实要把学生%1的学籍辅号改成%2吗?").arg(Field("XM"), number), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The reply to request 54 replaces the page's record, so the edits show what the server
    // returned and not merely what was typed.
    m_page->cdsXsJBXX.SetData(m_page->OpenJbxx(54, m_page->CurNode.Level3Code, QString(), number, QString(), m_page->CurNode.Level2Code));
    m_page->Edit("cdbeXJFH")->setFocus();
    UiSeams::MessageDlg(U("修改成功！"), CcUi::mtInformation, QMessageBox::Ok);
}

// Request 61 fetches a proposal for the current card number; its first field is offered only under
// the new rule. After confirmation, request 62 sends the number and its reply becomes the page's
// record.
void TXsJbxxNumberActs::actYjkhModExecute()
{
    TClientDataSet& work = m_page->WorkData;
    work.SetData(m_page->OpenJbxx(61, m_page->CurNode.Level3Code, QString(), QString(), Field("XNBH"), m_page->CurNode.Level2Code));
    QString number;
    int accepted;
    if (IsNewXjfhRule())
        accepted = InputCode(U("请输入新的义教卡号(共13位),系统产生的缺省义教卡号如下："), U("义教卡号"), QString(), number, 13, ksNone,
                             work.Fields(0)->AsString());
    else
        accepted = InputCode(U("请输入新的义教卡号:"), U("义教卡号"), QString(), number, 0, ksNone, QString());
    if (accepted != QDialog::Accepted)
        return;
    number = number.trimmed();
    if (UiSeams::MessageDlg(U("确实要修改当前学生的义教卡号为%1吗? ").arg(number), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_page->cdsXsJBXX.SetData(m_page->OpenJbxx(62, m_page->CurNode.Level3Code, QString(), QString(), number, m_page->CurNode.Level2Code));
    UiSeams::MessageDlg(U("修改成功！"), CcUi::mtInformation, QMessageBox::Ok);
    m_page->Edit("cdbeXNBH")->setFocus();
}

// Asks twice, with the server's permission check in between, because the renumbering cannot be
// undone. Request 63 answers both whether it may run (CanCB, with ERROR as the reason) and the
// BASE that every new number starts with.
void TXsJbxxNumberActs::actYjkhRebuildExecute()
{
    const QString grade = GradeName();
    const QString warning = U("确实要重编%1的义教卡号吗? 义教卡号每个年级只能重编一次，重编后不可恢复。2010年后入学的学生，只能在小一上学期重编。"
                              "\r\n\r\n重编时将按照现有的班内编号顺序生成流水号，重编前请设置好班内编号。")
                                .arg(grade);
    if (UiSeams::MessageDlg(warning, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    TClientDataSet& work = m_page->WorkData;
    work.SetData(m_page->OpenJbxx(63, QString(), QString(), QString(), QString(), QString()));
    m_page->Check(work.FieldByName(QStringLiteral("CanCB"))->AsString() != U("是"), work.FieldByName(QStringLiteral("ERROR"))->AsString(), nullptr);
    if (UiSeams::MessageDlg(U("请再次确认是否要重编%1的义教卡号，重编后不可恢复。").arg(grade), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const QString base = work.FieldByName(QStringLiteral("BASE"))->AsString();
    // The class list has its own dataset, so the loop's position does not depend on the shared
    // WorkData.
    TClientDataSet classes;
    classes.SetData(m_page->OpenJbxx(64, QString(), QString(), QString(), QString(), QString()));
    Progress2Form->SetBarCaptions(U("班级"), U("学生"));
    Progress2Form->ProgressStart(classes.RecordCount(), true);
    // Closes the progress window when an exception leaves the loop, for example after the user
    // cancels. The explicit ProgressHide further down is still needed on the normal path, to close
    // it before the final message appears.
    const auto hide = qScopeGuard([] { Progress2Form->ProgressHide(); });
    // Starts once per grade and is passed by reference, so numbers run on from class to class: if
    // the first class has 40 students, the second begins at 41.
    int counter = 1;
    for (classes.First(); !classes.Eof(); classes.Next())
        RenumberClassXnbh(classes.FieldByName(QStringLiteral("BJBH"))->AsString(), classes.FieldByName(QStringLiteral("BJMC"))->AsString(),
                          classes.RecNo(), base, counter);
    // Sent only after the last class is done; a cancel throws past this request and the reload.
    m_page->OpenJbxx(67, QString(), QString(), QString(), QString(), QString());
    Reload();
    Progress2Form->ProgressHide();
    UiSeams::MessageDlg(U("义教卡号重编完毕！"), CcUi::mtInformation, QMessageBox::Ok);
}

// Numbers one class in the order request 65 returns its students, sending each number with its own
// request 66. The outer bar follows the class position, the inner one the student.
void TXsJbxxNumberActs::RenumberClassXnbh(const QString& ABJBH, const QString& ABJMC, int APosition, const QString& ABase, int& ACounter)
{
    TClientDataSet students;
    students.SetData(m_page->OpenJbxx(65, m_page->CurNode.Level3Code, QString(), QString(), QString(), ABJBH));
    Progress2Form->SetMax2(students.RecordCount());
    for (students.First(); !students.Eof(); students.Next()) {
        const QString xm = students.FieldByName(QStringLiteral("XM"))->AsString();
        // A nonzero answer from the progress window ends the whole run, not just this class, since
        // the exception passes through the caller's loop. The test comes before the request, so
        // the student named in the window has not been sent yet.
        if (Progress2Form->ProgressStep(APosition, students.RecNo(), U("正在生成%1的义教卡号...").arg(ABJMC + xm)))
            throw SilentAbort();
        // Three digits: counter 1 gives "001".
        const QString number = ABase + QString::number(ACounter + 1000).right(3);
        m_page->OpenJbxx(66, students.FieldByName(QStringLiteral("XH"))->AsString(), QString(), QString(), number, QString());
        ++ACounter;
    }
}
