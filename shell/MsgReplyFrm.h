#pragma once
// "消息详情": one message, read-only, and the reply to it.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

class TMsgReplyForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TMsgReplyForm(QWidget* parent = nullptr);

    QString MsgGuid;
    bool CanReply = true;
    TClientDataSet cdsSend; // the message (op 11)

    QStackedWidget* pgcMain = nullptr;
    QLineEdit* edtSender = nullptr;
    QLineEdit* edtTitle = nullptr;
    QPlainTextEdit* memContent = nullptr;
    QLineEdit* cedtReplyTitle = nullptr;
    QLineEdit* cedtReceiver = nullptr;
    QPlainTextEdit* memReply = nullptr;
    QPushButton* btnReply = nullptr;

    // Fetches the message and fills both pages.
    void LoadMessage();
    void actReplyExecute();
    void actOkExecute();
    // "关闭": at once on the read page; on the reply page after a confirmation.
    void reject() override;
};

// Shows the message with that GUID; Reply allows the answer. The modal result.
int ShowMsgReply(const QString& Guid, bool Reply);
