/*
 * Shows one message read-only and turns the same dialog into the editor for its answer.
 * ShowMsgReply sets the GUID and the permission before LoadMessage runs, because the fetch needs
 * the first and the reply button's state the second. Page 0 of the stack reads and page 1 replies,
 * and the current page decides what sending and closing do. The fetched row stays in cdsSend,
 * since sending takes the receiver's id from it.
 */
#include "shell/MsgReplyFrm.h"

#include "platform/grid/LineLimit.h"
#include "shell/MsgDFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QAction>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

TMsgReplyForm::TMsgReplyForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("消息详情"));
    resize(520, 400);
    pgcMain = new QStackedWidget(Body());
    BodyLayout()->addWidget(pgcMain, 1);

    auto* read = new QWidget(pgcMain);
    auto* readForm = new QFormLayout(read);
    edtSender = new QLineEdit(read);
    edtTitle = new QLineEdit(read);
    memContent = new QPlainTextEdit(read);
    for (QLineEdit* e : {edtSender, edtTitle})
        e->setReadOnly(true);
    memContent->setReadOnly(true);
    readForm->addRow(QStringLiteral("发信人"), edtSender);
    readForm->addRow(QStringLiteral("标题"), edtTitle);
    readForm->addRow(QStringLiteral("内容"), memContent);
    pgcMain->addWidget(read);

    auto* reply = new QWidget(pgcMain);
    auto* replyForm = new QFormLayout(reply);
    cedtReplyTitle = new QLineEdit(reply);
    TLineLimit::Install(cedtReplyTitle, 50);
    cedtReceiver = new QLineEdit(reply);
    cedtReceiver->setReadOnly(true);
    memReply = new QPlainTextEdit(reply);
    replyForm->addRow(QStringLiteral("标题"), cedtReplyTitle);
    replyForm->addRow(QStringLiteral("收信人"), cedtReceiver);
    replyForm->addRow(QStringLiteral("内容"), memReply);
    pgcMain->addWidget(reply);

    btnReply = new QPushButton(QStringLiteral("回复"), this);
    BodyLayout()->addWidget(btnReply, 0, Qt::AlignRight);
    actOk->setText(QStringLiteral("发送"));
    bbtnOk->setText(QStringLiteral("发送"));
    // Hidden until actReplyExecute shows it, so the read page offers only reply and close.
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));
    connect(btnReply, &QPushButton::clicked, this, [this]() { UiSeams::Guard([this]() { actReplyExecute(); }); });
    connect(actOk, &QAction::triggered, this, [this]() { UiSeams::Guard([this]() { actOkExecute(); }); });
}

void TMsgReplyForm::LoadMessage()
{
    cdsSend.SetData(CallOaMsg(11, MsgGuid, QStringLiteral("%"), QString(), QString(), QString(), SysInfo.XN, SysInfo.XQ));
    if (cdsSend.IsEmpty())
        return;
    edtSender->setText(cdsSend.FieldByName(QStringLiteral("SENDER"))->AsString());
    edtTitle->setText(cdsSend.FieldByName(QStringLiteral("Title"))->AsString());
    memContent->setPlainText(cdsSend.FieldByName(QStringLiteral("CONTENT"))->AsString());
    cedtReplyTitle->setText(QStringLiteral("回复: ") + edtTitle->text());
    cedtReceiver->setText(edtSender->text());
    btnReply->setEnabled(CanReply);
}

void TMsgReplyForm::actReplyExecute()
{
    // Tested here too, because LoadMessage returns before it sets the button's state when no row
    // came back.
    if (!CanReply)
        return;
    pgcMain->setCurrentIndex(1);
    btnReply->hide();
    bbtnOk->show();
    memReply->setFocus();
}

void TMsgReplyForm::actOkExecute()
{
    // The action exists apart from its hidden button, so a trigger on the read page must do
    // nothing.
    if (pgcMain->currentIndex() != 1)
        return;
    // Blanks alone count as empty in both fields. The title is then sent trimmed, the content as
    // typed.
    CheckAndRaise(cedtReplyTitle->text().trimmed().isEmpty(), QStringLiteral("消息标题不能为空"), cedtReplyTitle);
    CheckAndRaise(memReply->toPlainText().trimmed().isEmpty(), QStringLiteral("消息内容不能为空"), memReply);
    // The server sends the reply to the message's sender; the receiver values are for its log.
    CallOaMsg(41, MsgGuid, cedtReplyTitle->text().trimmed(), memReply->toPlainText(), cedtReceiver->text(),
              cdsSend.FieldByName(QStringLiteral("USER_ID"))->AsString(), SysInfo.XN, SysInfo.XQ);
    // Ends through accept, so the question about an unsent message in reject does not come after
    // sending.
    accept();
}

void TMsgReplyForm::reject()
{
    // The page alone decides: the question comes even if nothing was typed yet.
    if (pgcMain->currentIndex() == 1
        && UiSeams::MessageDlg(QStringLiteral("消息尚未发送，确实要关闭吗?"), CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No,
                               QString(), this)
               != QMessageBox::Yes)
        return;
    TDialogForm::reject();
}

int ShowMsgReply(const QString& Guid, bool Reply)
{
    TMsgReplyForm form;
    form.MsgGuid = Guid;
    form.CanReply = Reply;
    form.LoadMessage();
    return UiSeams::ExecModal(form);
}
