#pragma once
// Messages between users: the message manager "消息管理" (outbox, inbox, unread and system
// messages of the current or a past term, a new message, who read a sent message, deleting), the
// unread counter of the main window, and the one call "open_oa_msg" behind all of it.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;
class TDBGridEh;
class TDataSource;

// ---- The main window's counter ("login_open_sys_news" op 11)
struct TUnreadCounts {
    int Messages = 0;       // unread messages of users
    int SystemMessages = 0; // unread system messages
};
TUnreadCounts UnreadMessageCounts();
// Both counts together.
int UnreadMessageCount();
// "※ 您有 %d 条新消息,%d 条系统消息,请接收!", or empty when both counts are 0.
QString UnreadMessageText(const TUnreadCounts& Counts);

// ---- Recipients
// The choice behind "选择...": fills Users (fields SELECT, USER_ID, USER_FULL_NM, USER_NM,
// USERLXSM, USERLXM) with the chosen users and answers true on OK; the caller's rows stay as
// they were on Cancel. The main window sets it to the user pick dialog; unset, "选择..." says that
// no choice is available.
using TRecipientChooser = std::function<bool(TClientDataSet& Users)>;
extern TRecipientChooser MsgRecipientChooser;

// The past terms: with term "下" first the current year's "学年上", then for each earlier year
// down to 2004 its "学年下" and "学年上". The item data is the year followed by the term.
void FillPastTermCombo(const QString& XN, const QString& XQ, QComboBox* Combo);

// The calculated link columns of a message list: "删除" on every row, "查看" for a sent message's read
// details, and a received message's state ("未读", "已回复" or "已读").
void MsgListCalcFields(TClientDataSet& List);

// "open_oa_msg" with its fifteen values; the session fills positions 1-4, 6, 9 and 10.
QByteArray CallOaMsg(int Op, const QString& Guid, const QString& Title, const QString& Text, const QString& ReceiverName,
                     const QString& ReceiverId, const QString& XN, const QString& XQ);

class TMsgDForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TMsgDForm(QWidget* parent = nullptr);
    ~TMsgDForm() override;

    // Pages of pgcMsg, also the list operation codes.
    enum { pgNew = 0, pgSend = 1, pgRevice = 2, pgNoRead = 3, pgSys = 4 };

    QPushButton* btnNew = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnNoRead = nullptr;
    QPushButton* btnSys = nullptr;
    QWidget* pnlSearch = nullptr;
    QLineEdit* cedtSTitle = nullptr;
    QRadioButton* rabCurr = nullptr;
    QRadioButton* rabHis = nullptr;
    QComboBox* cobXN = nullptr;
    QPushButton* btnSearch = nullptr;
    QStackedWidget* pgcMsg = nullptr;
    // The new message.
    QLineEdit* cedtTitle = nullptr;
    QLineEdit* cedtReceiver = nullptr;
    QPushButton* btnSelect = nullptr;
    QPlainTextEdit* memText = nullptr;
    QPushButton* btnSendMsg = nullptr;
    // The lists and their commands.
    TDBGridEh* Grids[5] = {};
    QWidget* pnlListButtons = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnSelectNone = nullptr;
    QPushButton* btnDelAll = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnDetail = nullptr;
    QPushButton* btnStatus = nullptr;

    TClientDataSet cdsSend, cdsRevice, cdsNoRead, cdsSys, cdsDetail, cdsUser;

    // The list of the shown page; nullptr on page 0.
    TClientDataSet* CurrentList();
    void SetPage(int Page);
    void pgcMsgChange();
    void actSearchExecute();
    void actSelectExecute();
    void actSendMsgExecute();
    void actDetailExecute();
    void actStatusExecute();
    void actDelExecute();
    void actDelAllExecute();
    void SetAllSelected(bool Selected);

private:
    void DeleteCurrentOnServer(TClientDataSet& List);
    std::unique_ptr<TDataSource> m_sources[5];
};

// Creates the manager, shows page Kind (0 new message .. 4 system messages) and runs it modally.
int ShowMsgForm(int Kind, const QString& ImeName);
