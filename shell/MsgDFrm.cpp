/*
 * Runs the message dialog: one page for writing a message and four lists for sent, received,
 * unread and system messages, plus helpers that count the unread ones. A page's position in pgcMsg
 * is its identity throughout: it picks the dataset in CurrentList, the grid in Grids, the caption
 * and the operation number of the list search. SetPage switches the page and pgcMsgChange then
 * loads its list through actSearchExecute, so a list is fetched anew each time it is chosen.
 * Message operations go through CallOaMsg to a single server procedure, and the local datasets
 * only mirror what the server has already done. The list actions work on the current row of the
 * current list, and button states are refreshed with UpdateActions after the data changes.
 */
#include "shell/MsgDFrm.h"
#include "core/ProcCall.h"
#include "platform/grid/LineLimit.h"
#include "protocol/Shell.h"
#include "protocol/Values.h"

#include "shell/MsgReplyFrm.h"
#include "shell/ShowRecordFrm.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEh.h"
#include "platform/dataset/DataSource.h"
#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// The recipient picker is plugged in from outside as a callable. It gets a dataset to edit in
// place and returns true to accept the choice; while it is unset, actSelectExecute raises an
// AppError instead of calling it.
TRecipientChooser MsgRecipientChooser;

namespace {

QByteArray OpenSysNewsCounts()
{
    return teqa::openProc(protocol::login_open_sys_news::Proc, protocol::login_open_sys_news::Unread,
                          protocol::Values<protocol::login_open_sys_news::Proc>{
                              {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"user", SysInfo.UserName}, {"school", SchoolInfo.XXDM},
                              {"page", -1}});
}

// Runs a handler of a button under the central exception handler.
template <class F> void Connect(QPushButton* button, F&& work)
{
    // The handler is copied into the slot, so it may be a temporary lambda. Guard keeps an
    // exception such as the AppError of actSelectExecute from escaping into Qt's event loop, which
    // does not support exceptions passing through it.
    QObject::connect(button, &QPushButton::clicked, button, [work]() { UiSeams::Guard(work); });
}

// Only these calculated columns act as links; a click on another column must not start an action.
bool IsMsgLinkField(const QString& Name)
{
    return Name == QLatin1String("DelCalc") || Name == QLatin1String("DetailCalc") || Name == QLatin1String("StatusCalc");
}

} // namespace

// Fills the link columns of one row. DelCalc is fetched with FieldByName because each of the four
// lists has it, while the other two are looked up with FindField: the sent list carries only
// DetailCalc, the others only StatusCalc.
void MsgListCalcFields(TClientDataSet& List)
{
    List.FieldByName(QStringLiteral("DelCalc"))->SetAsString(QStringLiteral("删除"));
    if (TField* detail = List.FindField(QStringLiteral("DetailCalc")))
        detail->SetAsString(QStringLiteral("查看"));
    if (TField* status = List.FindField(QStringLiteral("StatusCalc"))) {
        // Unread wins over replied, and the reply test is for anything other than 否. SFREAD 否
        // gives 未读 whatever SFREPLY says; SFREAD 是 with SFREPLY 否 keeps 已读; SFREAD 是 with SFREPLY
        // 是, or with an empty text, gives 已回复.
        QString text = QStringLiteral("已读");
        if (FieldText(List, "SFREAD") == QStringLiteral("否"))
            text = QStringLiteral("未读");
        else if (FieldText(List, "SFREPLY") != QStringLiteral("否"))
            text = QStringLiteral("已回复");
        status->SetAsString(text);
    }
}

// Asks the server on each call; nothing is cached. Only the first row of the answer is read, and
// an answer without rows returns the counts as TUnreadCounts initialises them.
TUnreadCounts UnreadMessageCounts()
{
    TClientDataSet ds;
    ds.SetData(OpenSysNewsCounts());
    TUnreadCounts c;
    if (!ds.IsEmpty()) {
        c.Messages = ds.FieldByName(QStringLiteral("MSG_COUNT"))->AsInteger();
        c.SystemMessages = ds.FieldByName(QStringLiteral("MSG_SYS_COUNT"))->AsInteger();
    }
    return c;
}

int UnreadMessageCount()
{
    const TUnreadCounts c = UnreadMessageCounts();
    return c.Messages + c.SystemMessages;
}

// An empty result means there is nothing to announce. As soon as one count is not zero both are
// shown, so 2 and 0 give "您有 2 条新消息,0 条系统消息" within the sentence.
QString UnreadMessageText(const TUnreadCounts& Counts)
{
    if (Counts.Messages == 0 && Counts.SystemMessages == 0)
        return QString();
    return QStringLiteral("※ 您有 %1 条新消息,%2 条系统消息,请接收!").arg(Counts.Messages).arg(Counts.SystemMessages);
}

// Lists the terms before the given one, newest first. XN starts with the four-digit first year of
// the school year. With "2006/2007" and 下 the entries are 2006/2007 上, 2005/2006 下, 2005/2006 上,
// 2004/2005 下 and 2004/2005 上. With "2004/2005" and 上 the combo stays empty, a case
// actSearchExecute handles. A year that does not parse becomes 0 and the loop adds nothing.
void FillPastTermCombo(const QString& XN, const QString& XQ, QComboBox* Combo)
{
    Combo->clear();
    // The dialog starts with the current term selected; its rabCurr handler enables the combo once
    // the user switches to past terms.
    Combo->setEnabled(false);
    const int y = XN.left(4).toInt();
    if (XQ == QStringLiteral("下"))
        Combo->addItem(XN + QStringLiteral("学年上"), XN + QStringLiteral("上"));
    for (int year = y - 1; year >= 2004; --year) {
        // The item data is this nine-character year followed by the one-character term.
        // actSearchExecute cuts it at exactly that position, so both must change together.
        const QString xn = QStringLiteral("%1/%2").arg(year).arg(year + 1);
        Combo->addItem(xn + QStringLiteral("学年下"), xn + QStringLiteral("下"));
        Combo->addItem(xn + QStringLiteral("学年上"), xn + QStringLiteral("上"));
    }
    if (Combo->count() > 0)
        Combo->setCurrentIndex(0);
}

// The meaning of the arguments depends on Op. Title is the message's title when sending but a
// search pattern when listing, and "%" when a message is addressed by its Guid. ReceiverId holds
// the joined recipient ids when sending and the user's own id when deleting. Sender, school and IP
// address are filled in here, so callers cannot vary them.
QByteArray CallOaMsg(int Op, const QString& Guid, const QString& Title, const QString& Text, const QString& ReceiverName,
                     const QString& ReceiverId, const QString& XN, const QString& XQ)
{
    return teqa::openProc(protocol::open_oa_msg::Proc, Op,
                          protocol::Values<protocol::open_oa_msg::Proc>{
                              {"school", SchoolInfo.XXDM}, {"guid", Guid}, {"ip", GetLocalIP()}, {"title", Title}, {"text", Text},
                              {"sender", SysInfo.UserName}, {"senderSchool", SchoolInfo.XXMC}, {"receiverName", ReceiverName},
                              {"receiverId", ReceiverId}, {"year", XN}, {"term", XQ}});
}

// ---------------------------------------------------------------- TMsgDForm

TMsgDForm::TMsgDForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("消息管理"));
    resize(760, 500);
    // The dialog returns no result to confirm, so only the cancel button remains, relabelled as a
    // close button.
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));

    auto* main = new QHBoxLayout;
    BodyLayout()->addLayout(main, 1);
    auto* left = new QVBoxLayout;
    main->addLayout(left);
    btnNew = new QPushButton(QStringLiteral("新建消息"), Body());
    btnSend = new QPushButton(QStringLiteral("发件箱"), Body());
    btnAccept = new QPushButton(QStringLiteral("收件箱"), Body());
    btnNoRead = new QPushButton(QStringLiteral("未读消息"), Body());
    btnSys = new QPushButton(QStringLiteral("系统消息"), Body());
    for (QPushButton* b : {btnNew, btnSend, btnAccept, btnNoRead, btnSys})
        left->addWidget(b);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    main->addLayout(right, 1);
    pnlSearch = new QWidget(Body());
    auto* search = new QHBoxLayout(pnlSearch);
    search->setContentsMargins(0, 0, 0, 0);
    search->addWidget(new QLabel(QStringLiteral("标题"), pnlSearch));
    cedtSTitle = new QLineEdit(pnlSearch);
    search->addWidget(cedtSTitle, 1);
    rabCurr = new QRadioButton(QStringLiteral("当前学期"), pnlSearch);
    rabHis = new QRadioButton(QStringLiteral("以往学期"), pnlSearch);
    rabCurr->setChecked(true);
    cobXN = new QComboBox(pnlSearch);
    cobXN->setMinimumWidth(150);
    btnSearch = new QPushButton(QStringLiteral("查询"), pnlSearch);
    for (QWidget* w : std::initializer_list<QWidget*>{rabCurr, rabHis, cobXN, btnSearch})
        search->addWidget(w);
    right->addWidget(pnlSearch);

    pgcMsg = new QStackedWidget(Body());
    right->addWidget(pgcMsg, 1);

    auto* newPage = new QWidget(pgcMsg);
    auto* form = new QGridLayout(newPage);
    form->addWidget(new QLabel(QStringLiteral("标题"), newPage), 0, 0);
    cedtTitle = new QLineEdit(newPage);
    TLineLimit::Install(cedtTitle, 50);
    form->addWidget(cedtTitle, 0, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("收信人"), newPage), 1, 0);
    cedtReceiver = new QLineEdit(newPage);
    // The text only displays the names in cdsUser. Sending takes the ids from that dataset, so a
    // name typed here would never become a recipient.
    cedtReceiver->setReadOnly(true);
    form->addWidget(cedtReceiver, 1, 1);
    btnSelect = new QPushButton(QStringLiteral("选择..."), newPage);
    form->addWidget(btnSelect, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("内容"), newPage), 2, 0, Qt::AlignTop);
    memText = new QPlainTextEdit(newPage);
    form->addWidget(memText, 2, 1, 1, 2);
    btnSendMsg = new QPushButton(QStringLiteral("发送"), newPage);
    form->addWidget(btnSendMsg, 3, 2);
    // Added first so that it gets index 0; the grids added in the loop below then get 1 to 4,
    // matching their slots in lists, m_sources and Grids.
    pgcMsg->addWidget(newPage);

    // Slot 0 is empty because the page for a new message has no list. The order must agree with
    // CurrentList and with the page order, otherwise a grid would show one dataset while the
    // buttons act on another.
    TClientDataSet* lists[5] = {nullptr, &cdsSend, &cdsRevice, &cdsNoRead, &cdsSys};
    for (int i = 1; i <= 4; ++i) {
        m_sources[i] = std::make_unique<TDataSource>(lists[i]);
        auto* grid = new TDBGridEh(pgcMsg);
        grid->SetDataSource(m_sources[i].get());
        // The link columns: a row's state or its read details, and its deletion, one click away.
        lists[i]->AddField(QStringLiteral("DelCalc"), ftString, 4, fkCalculated);
        lists[i]->AddField(i == pgSend ? QStringLiteral("DetailCalc") : QStringLiteral("StatusCalc"), ftString, 6, fkCalculated);
        // A plain function serves all four lists, since it adapts to whichever link field the
        // dataset has.
        lists[i]->OnCalcFields = [](TClientDataSet& ds) { MsgListCalcFields(ds); };
        grid->AddColumn(QStringLiteral("SELECT"), QStringLiteral("操作"), 40);
        grid->AddColumn(QStringLiteral("TITLE"), QStringLiteral("标题"), 260);
        if (i == pgSend) {
            grid->AddColumn(QStringLiteral("COUNT_SEND"), QStringLiteral("收信人数"), 70);
            grid->AddColumn(QStringLiteral("COUNT_READ"), QStringLiteral("已读人数"), 70);
        } else {
            grid->AddColumn(QStringLiteral("Sender"), QStringLiteral("发送者"), 120);
        }
        grid->AddColumn(QStringLiteral("SendTime"), QStringLiteral("发送时间"), 140);
        QFont link = grid->font();
        link.setUnderline(true);
        // A braced list is evaluated from left to right, so the detail or status column is
        // created, and therefore placed, before the delete column.
        for (TColumnEh* column :
             {i == pgSend ? grid->AddColumn(QStringLiteral("DetailCalc"), QStringLiteral("收读明细"), 70)
                          : grid->AddColumn(QStringLiteral("StatusCalc"),
                                            i == pgNoRead ? QStringLiteral("信息查看") : QStringLiteral("信息状态"), 70),
              grid->AddColumn(QStringLiteral("DelCalc"), QStringLiteral("删除"), 50)}) {
            column->FontColor = Qt::blue;
            column->Font = link;
        }
        // The clicked index supplies only the column. The actions take their row from the list's
        // current record. The field name is copied for the inner lambda, so choosing the action
        // does not go through the column pointer again.
        QObject::connect(grid, &QAbstractItemView::clicked, this, [this, grid](const QModelIndex& index) {
            const TColumnEh* column = grid->Column(index.column());
            if (!column || !IsMsgLinkField(column->FieldName))
                return;
            UiSeams::Guard([this, name = column->FieldName]() {
                if (name == QLatin1String("DelCalc"))
                    actDelExecute();
                else if (name == QLatin1String("DetailCalc"))
                    actDetailExecute();
                else
                    actStatusExecute();
            });
        });
        Grids[i] = grid;
        pgcMsg->addWidget(grid);
        // Moving the cursor or changing rows re-evaluates the button rules, so the row buttons
        // follow a list becoming empty or filled.
        m_sources[i]->OnDataChange = [this](TDataSource&, TField*) { UpdateActions(); };
        // A double click opens the row from any column, with the same split as the buttons: read
        // details for sent messages, the message itself for the other lists.
        QObject::connect(grid, &QAbstractItemView::doubleClicked, this, [this, i]() {
            UiSeams::Guard([this, i]() {
                if (i == pgSend)
                    actDetailExecute();
                else
                    actStatusExecute();
            });
        });
    }

    pnlListButtons = new QWidget(Body());
    auto* buttons = new QHBoxLayout(pnlListButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnSelectAll = new QPushButton(QStringLiteral("全选"), pnlListButtons);
    btnSelectNone = new QPushButton(QStringLiteral("全不选"), pnlListButtons);
    btnDelAll = new QPushButton(QStringLiteral("删除选中"), pnlListButtons);
    btnDel = new QPushButton(QStringLiteral("删除"), pnlListButtons);
    btnDetail = new QPushButton(QStringLiteral("收读明细"), pnlListButtons);
    btnStatus = new QPushButton(QStringLiteral("信息查看"), pnlListButtons);
    for (QPushButton* b : {btnSelectAll, btnSelectNone, btnDelAll})
        buttons->addWidget(b);
    buttons->addStretch(1);
    for (QPushButton* b : {btnDetail, btnStatus, btnDel})
        buttons->addWidget(b);
    right->addWidget(pnlListButtons);

    // Recipients: empty at first, filled by the user choice.
    for (const auto& f : QList<QPair<QString, TFieldType>>{{QStringLiteral("SELECT"), ftInteger},
                                                           {QStringLiteral("USER_ID"), ftString},
                                                           {QStringLiteral("USER_FULL_NM"), ftString},
                                                           {QStringLiteral("USER_NM"), ftString},
                                                           {QStringLiteral("USERLXSM"), ftString},
                                                           {QStringLiteral("USERLXM"), ftString}})
        AddFieldDefIfMissing(cdsUser.FieldDefs(), f.first, f.second, 50);
    // Gives the form a recipient dataset without rows from the start, so that it can be copied for
    // the first choice and tested for emptiness before anyone has been chosen.
    cdsUser.CreateDataSet();
    FillPastTermCombo(SysInfo.XN, SysInfo.XQ, cobXN);

    const auto leftButton = [this](QPushButton* b, int page) {
        Connect(b, [this, page]() {
            // The title filter must be cleared before SetPage, because SetPage searches at once
            // with whatever the box holds.
            if (page != pgNew) {
                cedtSTitle->clear();
                cobXN->setEnabled(false);
            }
            SetPage(page);
        });
    };
    leftButton(btnNew, pgNew);
    leftButton(btnSend, pgSend);
    leftButton(btnAccept, pgRevice);
    leftButton(btnNoRead, pgNoRead);
    leftButton(btnSys, pgSys);
    // Watching rabCurr alone is enough: the two radio buttons share a parent and exclude each
    // other, so checking rabHis unchecks this one.
    connect(rabCurr, &QRadioButton::toggled, this, [this](bool on) { cobXN->setEnabled(!on); });
    Connect(btnSearch, [this]() { actSearchExecute(); });
    Connect(btnSelect, [this]() { actSelectExecute(); });
    Connect(btnSendMsg, [this]() { actSendMsgExecute(); });
    Connect(btnSelectAll, [this]() { SetAllSelected(true); });
    Connect(btnSelectNone, [this]() { SetAllSelected(false); });
    Connect(btnDelAll, [this]() { actDelAllExecute(); });
    Connect(btnDel, [this]() { actDelExecute(); });
    Connect(btnDetail, [this]() { actDetailExecute(); });
    Connect(btnStatus, [this]() { actStatusExecute(); });
    // CurrentList is asked each time the rule is evaluated, not when it is set up, so one rule
    // serves all four lists. Which of these buttons is visible is decided separately in
    // pgcMsgChange.
    for (QWidget* b : std::initializer_list<QWidget*>{btnSelectAll, btnSelectNone, btnDelAll, btnDel, btnDetail, btnStatus})
        EnableWhen(b, [this] {
            TClientDataSet* list = CurrentList();
            return list && list->Active() && !list->IsEmpty();
        });
    FollowRules();
}

TMsgDForm::~TMsgDForm()
{
    // The grids are child widgets and are destroyed by the QWidget base destructor, after the
    // form's own data sources and datasets are gone. Detaching them first keeps them from reaching
    // a destroyed source. Slot 0 never gets a grid, hence the null test.
    for (TDBGridEh* g : Grids)
        if (g)
            g->SetDataSource(nullptr);
}

// Returns nullptr on the page for a new message, so callers have to test the result before using
// it.
TClientDataSet* TMsgDForm::CurrentList()
{
    switch (pgcMsg->currentIndex()) {
    case pgSend: return &cdsSend;
    case pgRevice: return &cdsRevice;
    case pgNoRead: return &cdsNoRead;
    case pgSys: return &cdsSys;
    default: return nullptr;
    }
}

// Calls pgcMsgChange directly rather than through a signal of the stack, so choosing the page
// already shown reloads its list as well.
void TMsgDForm::SetPage(int Page)
{
    pgcMsg->setCurrentIndex(Page);
    pgcMsgChange();
}

void TMsgDForm::pgcMsgChange()
{
    // Indexed by page number, so the entries must stay in the order of the stack. The texts are
    // plain char strings and need fromUtf8 to become the window title.
    static const char* const captions[] = {"消息管理--新建消息", "消息管理--发件箱", "消息管理--收件箱", "消息管理--未读消息",
                                           "消息管理--系统消息"};
    const int page = pgcMsg->currentIndex();
    setWindowTitle(QString::fromUtf8(captions[page]));
    pnlSearch->setVisible(page != pgNew);
    pnlListButtons->setVisible(page != pgNew);
    if (page != pgNew)
        actSearchExecute();
    else
        cedtTitle->setFocus(); // a new message starts with its title
    // The sent messages show who read them; the others show the message.
    btnDetail->setVisible(page == pgSend);
    btnStatus->setVisible(page != pgSend);
    UpdateActions();
}

// Replaces the current list with the server's answer for the chosen term and title filter. Besides
// the search button it is run by pgcMsgChange on entering a list page and by actStatusExecute
// after a message was shown.
void TMsgDForm::actSearchExecute()
{
    TClientDataSet* list = CurrentList();
    if (!list)
        return;
    QString xn = SysInfo.XN;
    QString xq = SysInfo.XQ;
    if (rabHis->isChecked()) {
        // No past term to choose (the first school year of the system): nothing to list.
        if (cobXN->count() == 0) {
            list->Close();
            UpdateActions();
            return;
        }
        // For the item data "2005/2006下", left(9) gives the year "2005/2006" and mid(9, 1) gives
        // the term "下".
        const QString value = cobXN->currentData().toString();
        xn = value.left(9);
        xq = value.mid(9, 1);
    }
    const QString filter = cedtSTitle->text().trimmed();
    // The filter finds the text anywhere in the title: 通知 becomes "%通知%", while an empty or blank
    // filter becomes "%", which leaves the title unrestricted.
    const QString pattern = filter.isEmpty() ? QStringLiteral("%") : QStringLiteral("%") + filter + QStringLiteral("%");
    // The page index itself is the operation number here, 1 to 4 for the four lists, so reordering
    // the pages would also change what is requested.
    list->SetData(CallOaMsg(pgcMsg->currentIndex(), QString(), pattern, memText->toPlainText(), QString(), QString(), xn, xq));
    // The ticks are a local selection, not data to save. Merging the change log right after
    // setting them keeps them from counting as pending changes.
    TickAll(*list, false);
    list->MergeChangeLog();
    list->First();
    if (TDBGridEh* grid = Grids[pgcMsg->currentIndex()])
        grid->FitColumnsToContents();
    UpdateActions();
}

// The picker edits a copy that starts with the present recipients. Cancelling it therefore leaves
// both cdsUser and the displayed names as they were, and reopening it continues from the earlier
// choice.
void TMsgDForm::actSelectExecute()
{
    if (!MsgRecipientChooser)
        throw AppError(QStringLiteral("收信人选择不可用"));
    TClientDataSet chosen;
    chosen.CopyDataSet(cdsUser);
    if (!MsgRecipientChooser(chosen))
        return;
    cdsUser.CopyDataSet(chosen);
    QStringList names;
    for (cdsUser.First(); !cdsUser.Eof(); cdsUser.Next())
        names << cdsUser.FieldByName(QStringLiteral("USER_FULL_NM"))->AsString();
    cdsUser.First();
    cedtReceiver->setText(names.join(u','));
}

void TMsgDForm::actSendMsgExecute()
{
    // All three checks come before the server call, in the order of the fields on the page, so an
    // incomplete message is never sent. Text made only of blanks counts as empty.
    CheckAndRaise(cedtTitle->text().trimmed().isEmpty(), QStringLiteral("消息标题不能为空"), cedtTitle);
    CheckAndRaise(cedtReceiver->text().trimmed().isEmpty() || cdsUser.IsEmpty(), QStringLiteral("请选择收信人"), btnSelect);
    CheckAndRaise(memText->toPlainText().trimmed().isEmpty(), QStringLiteral("请输入消息内容"), memText);
    // Both lists are filled in one pass, so the same position in ids and in names belongs to the
    // same recipient.
    QStringList ids, names;
    for (cdsUser.First(); !cdsUser.Eof(); cdsUser.Next()) {
        ids << cdsUser.FieldByName(QStringLiteral("USER_ID"))->AsString();
        names << cdsUser.FieldByName(QStringLiteral("USER_FULL_NM"))->AsString();
    }
    // One call carries every recipient: the server stores the message and all its receivers
    // together, so success means every recipient has it.
    CallOaMsg(21, NewGuidString(), cedtTitle->text().trimmed(), memText->toPlainText(), names.join(u','), ids.join(u','),
              SysInfo.XN, SysInfo.XQ);
    // The inputs are cleared only after the call has returned. If it throws, the title, text and
    // recipients are still there for another attempt. cdsUser is emptied together with the
    // receiver box because one displays the other.
    cedtTitle->clear();
    cedtReceiver->clear();
    memText->clear();
    cdsUser.EmptyDataSet();
    UiSeams::MessageDlg(QStringLiteral("发送成功!"), CcUi::mtInformation, QMessageBox::Ok, QString(), this);
}

// Loads and shows who received the current sent message and when it was read. The page test
// matters because the operation takes its key from cdsSend, whichever list is visible.
void TMsgDForm::actDetailExecute()
{
    if (pgcMsg->currentIndex() != pgSend || cdsSend.IsEmpty())
        return;
    cdsDetail.SetData(CallOaMsg(12, cdsSend.FieldByName(QStringLiteral("MSG_GUID"))->AsString(), QStringLiteral("%"),
                                memText->toPlainText(), QString(), QString(), SysInfo.XN, SysInfo.XQ));
    // A column missing from the answer simply gets no label; FindField returns nullptr for it
    // instead of raising an error.
    for (const auto& [field, label] : {std::pair{"RECEIVER", "收信人"}, {"SFREAD", "是否已读"}, {"READTIME", "阅读时间"}})
        if (TField* f = cdsDetail.FindField(QLatin1String(field)))
            f->SetDisplayLabel(QString::fromUtf8(label));
    ShowRecords(nullptr, &cdsDetail, QStringLiteral("消息收读详细信息"), QStringLiteral("关闭"));
}

// Shows the current message of one of the three incoming lists; system messages pass false as the
// second argument, the other two true. The list is then fetched again, so a state that changed on
// the server shows up in the row's status. That reload also puts the cursor back on the first row.
void TMsgDForm::actStatusExecute()
{
    const int page = pgcMsg->currentIndex();
    TClientDataSet* list = CurrentList();
    if (page == pgSend || !list || list->IsEmpty())
        return;
    ShowMsgReply(list->FieldByName(QStringLiteral("MSG_GUID"))->AsString(), page != pgSys);
    actSearchExecute();
}

// Removes the current row's message on the server only; the caller deletes the local row. Sent
// messages use operation 31 and the three incoming lists 32, both with the user's own id in the
// receiver argument.
void TMsgDForm::DeleteCurrentOnServer(TClientDataSet& List)
{
    CallOaMsg(pgcMsg->currentIndex() == pgSend ? 31 : 32, List.FieldByName(QStringLiteral("MSG_GUID"))->AsString(),
              QStringLiteral("%"), memText->toPlainText(), QString(), SysInfo.UserId, SysInfo.XN, SysInfo.XQ);
}

void TMsgDForm::actDelExecute()
{
    TClientDataSet* list = CurrentList();
    if (!list || list->IsEmpty())
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确定要删除当前记录吗?"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No,
                            QString(), this)
        != QMessageBox::Yes)
        return;
    // The server goes first: if it throws, the row stays in the list. Merging the change log after
    // the local delete keeps it from remaining as a pending change, since the server has already
    // carried it out.
    DeleteCurrentOnServer(*list);
    list->Delete();
    list->MergeChangeLog();
    UpdateActions();
}

void TMsgDForm::actDelAllExecute()
{
    TClientDataSet* list = CurrentList();
    if (!list || list->IsEmpty())
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确定要删除选中的记录吗?"), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No, QString(), this)
        != QMessageBox::Yes)
        return;
    ProgressForm->ProgressStart(list->RecordCount(), false);
    // The destructor runs on normal exit and also when a server call throws midway. Rows deleted
    // up to then are merged as done, the progress window is closed and the buttons are refreshed,
    // while the rows not yet reached stay in the list.
    struct Finish {
        TClientDataSet* List;
        TMsgDForm* Form;
        ~Finish()
        {
            List->MergeChangeLog();
            ProgressForm->ProgressHide();
            Form->UpdateActions();
        }
    } finish{list, this};
    int step = 0;
    list->First();
    // Only the branch for unticked rows calls Next. With A and B ticked out of A, B, C, deleting A
    // puts the cursor on B and deleting B puts it on C; an extra Next after the first delete would
    // skip B.
    while (!list->Eof()) {
        if (Ticked(*list)) {
            ProgressForm->ProgressStep(++step, QStringLiteral("正在删除所选记录(%1)").arg(FieldText(*list, "TITLE")));
            DeleteCurrentOnServer(*list);
            list->Delete(); // the cursor moves to the row that follows
        } else {
            list->Next();
        }
    }
}

// Ticks or unticks every row of the visible list without contacting the server. The merge keeps
// the ticks out of the change log, as in actSearchExecute.
void TMsgDForm::SetAllSelected(bool Selected)
{
    TClientDataSet* list = CurrentList();
    if (!list || !list->Active())
        return;
    TickAll(*list, Selected);
    list->MergeChangeLog();
}

int ShowMsgForm(int Kind, const QString& ImeName)
{
    TMsgDForm form;
    form.SetFormIme(ImeName);
    // Kind is clamped to the existing pages, so -1 opens page 0 and 7 opens page 4. The call is
    // needed even for page 0, because the constructor leaves the caption and the visibility of the
    // panels to pgcMsgChange. A list is loaded here before the dialog appears and outside the
    // Guard of the buttons, so an exception from that first search reaches the caller.
    form.SetPage(qBound(0, Kind, 4));
    return UiSeams::ExecModal(form);
}
