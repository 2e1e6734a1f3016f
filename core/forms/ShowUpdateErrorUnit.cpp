/*
 * Decides what the user sees for a row that could not be saved, and answers the save with a
 * reconcile action. InstallReconcileDialog hooks a callback into the data module; by error code
 * the callback stays silent, shows a warning and moves to the field concerned, or opens the dialog
 * with the code's text and remedy. The dialog hands its answer over through Action, which
 * FormClose reads from the action box that FormShow has filled, so FormShow has to run first. The
 * warning path answers raSkip without using the dialog.
 */
#include "core/forms/ShowUpdateErrorUnit.h"

#include "core/RmtSvrDm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/StdCtrlUtils.h"
#include "platform/dataset/Fields.h"
#include "protocol/Reconcile.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

struct CodeText {
    int code;
    const char* text;
};

// Looked up from the top with the first match winning, so if a code were entered twice the lower
// text would not be reached. The order has no other meaning.
constexpr CodeText kErrorTexts[] = {
    {1, "记录没有找到或被其它用户更改了."},
    {3001, "应用程序使用的参数其类型错误、超出可接受的范围或者与其他参数冲突。"},
    {3021, "BOF 或 EOF 为 True，或者当前记录已经删除。应用程序请求的操作需要当前记录。"},
    {3219, "应用程序请求的操作不允许出现在该上下文中"},
    {3246, "在事务中应用程序无法显式关闭 Connection 对象。"},
    {3251, "提供者不支持应用程序请求的操作。"},
    {3265, "ADO无法在对应于应用程序请求的名称或顺序引用的集合中找到对象。"},
    {3367, "无法追加，对象已经在集合中。"},
    {3420, "应用程序引用的对象不再指向有效的对象。"},
    {3421, "应用程序使用了不符合对当前操作的值类型。"},
    {3604, "数据表字段名无效"},
    {3631, "表或视图中不能插入重复值。"},
    {3639, "对像名(表、存贮过程、视图等)无效"},
    {3704, "如果对象关闭，则不允许应用程序请求的操作。"},
    {3705, "如果对象打开，则不允许应用程序请求的操作。"},
    {3706, "ADO 找不到指定的提供者。"},
    {3707, "应用程序无法用 Command 对象将 Recordset 对象的 ActiveConnection 属性更改为它的来源数据。"},
    {3708, "应用程序错误地定义了 Parameter 对象。"},
    {3709, "应用程序通过引用关闭或无效的 Connection 对象来请求对对象的操作。"},
    {4098, "无法更新数据库。"},
    {4099, "无法连接到服务器。"},
    {4100, "无法创建业务对象"},
    {4101, "无法调用业务对象的方法。"},
    {4102, "属性无效。"},
    {4103, "对象对于脚本和初始化不安全。"},
    {4104, "行集合无法更新。"},
    {4105, "错误的内嵌表格语法。"},
    {4106, "无效的 RDS 客户端版本：客户端比服务器新。"},
    {4107, "无法用异步操作挂起执行操作。"},
    {4108, "在 SortColumn 或 FilterColumn 中指定的列不存在。"},
    {4109, "记录集不处于打开状态。"},
    {4110, "一个或多个参数无效。"},
    {4351, "未知错误。"},
};

// Holds a subset of the codes above. A code may have a text and no remedy, as 3001 does, and the
// remedy box then stays empty.
constexpr CodeText kRemedies[] = {
    {3604, "数据库字段被删除,可能是人为造成,请与管理员或软件供应商联系."},
    {3631, "请重试或重新打开窗口."},
    {3639, "数据库中的某些对像已经不存在了,请与管理员或软件供应商联系."},
};

// Runs parallel to ReconcileActionNames: entry i here is the value behind caption i there.
// Reordering one list without the other would make a caption return the wrong action.
constexpr TReconcileAction kActions[6] = {raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh};

} // namespace

QString ReconcileErrorText(int ErrorCode)
{
    for (const CodeText& t : kErrorTexts)
        if (t.code == ErrorCode)
            return QString::fromUtf8(t.text);
    return QStringLiteral("数据更新未知错误。");
}

QString ReconcileRemedyText(int ErrorCode)
{
    for (const CodeText& t : kRemedies)
        if (t.code == ErrorCode)
            return QString::fromUtf8(t.text);
    return QString();
}

TShowUpdateErrorForm::TShowUpdateErrorForm(QWidget* parent) : QDialog(parent)
{
    // Without a frame the window has no title bar, so the white label below serves as its visible
    // heading.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(QStringLiteral("出错信息查看"), this);
    title->setAutoFillBackground(true);
    title->setStyleSheet(QStringLiteral("background: white; font-weight: bold; padding: 6px;"));
    layout->addWidget(title);

    auto* body = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(StandardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    body->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(new QLabel(QStringLiteral("错误代码："), this));
    LabelErrorCode = new QLabel(this);
    codeRow->addWidget(LabelErrorCode, 1);
    texts->addLayout(codeRow);
    texts->addWidget(new QLabel(QStringLiteral("出错信息："), this));
    MemoErrorInfo = new QPlainTextEdit(this);
    MemoErrorInfo->setReadOnly(true);
    texts->addWidget(MemoErrorInfo);
    texts->addWidget(new QLabel(QStringLiteral("解决方案："), this));
    MemoHowDo = new QPlainTextEdit(this);
    MemoHowDo->setReadOnly(true);
    MemoHowDo->setMaximumHeight(60);
    texts->addWidget(MemoHowDo);
    body->addLayout(texts, 1);
    layout->addLayout(body);

    auto* bottom = new QHBoxLayout;
    LabelSendEmail = new QLabel(QStringLiteral("发邮件通知软件供应商"), this);
    LabelSendEmail->setCursor(Qt::PointingHandCursor);
    // QLabel has no signals for the mouse entering or leaving, so the form watches the label's
    // events in eventFilter.
    LabelSendEmail->installEventFilter(this);
    bottom->addWidget(LabelSendEmail);
    ComboBoxAction = new QComboBox(this);
    ComboBoxAction->setVisible(false);
    bottom->addWidget(ComboBoxAction);
    bottom->addStretch(1);
    SpeedButton1 = new QPushButton(QStringLiteral("确定"), this);
    SpeedButton1->setDefault(true);
    connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(SpeedButton1);
    layout->addLayout(bottom);
    resize(420, 300);
}

// Can run twice for one dialog, from ShowReconcileError and again from showEvent. Clearing first
// keeps the box at six entries instead of twelve, and index 0 puts the choice back to raSkip, so a
// choice set before the window is shown is lost.
void TShowUpdateErrorForm::FormShow()
{
    setWindowTitle(QApplication::applicationDisplayName());
    ComboBoxAction->clear();
    for (int i = 0; i < 6; ++i)
        ComboBoxAction->addItem(QString::fromUtf8(ReconcileActionNames[i]), int(kActions[i]));
    ComboBoxAction->setCurrentIndex(0);
}

// Turns the selected entry's stored integer back into an action. A box that was not filled has no
// current data, and Action then becomes raSkip.
void TShowUpdateErrorForm::FormClose()
{
    const QVariant data = ComboBoxAction->currentData();
    Action = data.isValid() ? TReconcileAction(data.toInt()) : raSkip;
}

void TShowUpdateErrorForm::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// QDialog's accept and reject both end here, so Action is read however the dialog is closed by
// them, and before the base class ends the modal loop.
void TShowUpdateErrorForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

bool TShowUpdateErrorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LabelSendEmail) {
        // Entering paints the link red, leaving blue; a click does nothing.
        if (event->type() == QEvent::Enter)
            LabelSendEmail->setStyleSheet(QStringLiteral("color: red;"));
        else if (event->type() == QEvent::Leave)
            LabelSendEmail->setStyleSheet(QStringLiteral("color: blue;"));
    }
    // The event is passed on, not swallowed, so the label still handles it itself.
    return QDialog::eventFilter(watched, event);
}

TReconcileAction ShowReconcileError(int ErrorCode, const QString& Message)
{
    TShowUpdateErrorForm form(QApplication::activeWindow());
    form.LabelErrorCode->setText(QString::number(ErrorCode));
    const QString ideographicSpace = QStringLiteral("\u3000");
    // The four values go into one arg call, which replaces the marks in a single pass. With
    // chained calls, a "%2" inside the server's message or an earlier value could be taken for a
    // mark and overwritten.
    form.MemoErrorInfo->setPlainText(QStringLiteral("出错信息：\n%1%2\n%3%4\n")
                                         .arg(ideographicSpace + QStringLiteral("1."), ReconcileErrorText(ErrorCode),
                                              ideographicSpace + QStringLiteral("2."), Message));
    form.MemoHowDo->setPlainText(ReconcileRemedyText(ErrorCode));
    // Fill the action box before a pre-answered run, which never shows the dialog.
    form.FormShow();
    UiSeams::ExecModal(form);
    // Reads the box again because a pre-answered run does not pass through done(); after a real
    // run this gives the same result.
    form.FormClose();
    return form.Action;
}

// Shows the message, then tries to bring the user to the field it names. The return value is
// raSkip on both paths; without a matching control the cursor and focus are left alone.
TReconcileAction ShowRuleRefusal(TClientDataSet& DataSet, const QString& Message)
{
    // The dataset stands on the refused row: the control of the field the message names shows it.
    const TFieldControl at = FieldNamedIn(ShownFieldControls(DataSet), Message);
    UiSeams::MessageDlg(Message, CcUi::mtWarning, QMessageBox::Ok);
    if (!at.Control) return raSkip;
    // Comes after the message box because a modal box takes the focus while it is open.
    FocusFieldControl(at);
    // The save puts the dataset back on the row it stood on; the cursor goes back to the refused
    // one once the save has ended.
    const TBookmark refused = DataSet.GetBookmark();
    // A zero timer runs when control is next back in an event loop. The control is the timer's
    // context, so the call is dropped if its page is destroyed first; the bookmark is captured by
    // value because the dataset may have moved on by then.
    QTimer::singleShot(0, at.Control, [control = QPointer<QWidget>(at.Control), at, refused] {
        if (!control) return;
        TClientDataSet* ds = at.Field ? at.Field->DataSet() : nullptr;
        // The dataset may have been closed or the row removed since the refusal, so both are
        // checked before moving. If the cursor is already on the row, no move is made.
        if (ds && ds->Active() && ds->BookmarkValid(refused) && ds->GetBookmark() != refused) ds->GotoBookmark(refused);
        FocusFieldControl(at);
    });
    return raSkip;
}

namespace {

// A row whose key another record holds, told as the field's own refusal ("入学方式码01已存在") at
// the field the user typed it in; false where the page shows no field of the key, which is left
// to the failure dialog.
bool ShowDuplicateRefusal(TClientDataSet& DataSet, const QString& Message)
{
    // Matches the key columns in the message with the fields on the page, ignoring case. Key
    // columns that are not shown are left out of the text; one shown column is enough to report
    // the duplicate here.
    const QList<TFieldControl> controls = ShownFieldControls(DataSet);
    QStringList named;
    for (const auto& [column, value] : protocol::DuplicateRowKey(Message)) {
        for (const TFieldControl& c : controls) {
            if (!c.Field || c.Field->FieldName().compare(column, Qt::CaseInsensitive) != 0)
                continue;
            // Caption is copied because remove() changes the string in place. A caption "*入学方式码"
            // with value "01" gives "入学方式码01"; the break then keeps a column shown in two controls
            // from being named twice.
            named << QString(c.Caption).remove(u'*').trimmed() + value;
            break;
        }
    }
    if (named.isEmpty())
        return false;
    // The text is built from captions so that ShowRuleRefusal can look for the field in it.
    // Several columns are joined with "，" before the single "已存在".
    ShowRuleRefusal(DataSet, named.join(QStringLiteral("，")) + QStringLiteral("已存在"));
    return true;
}

} // namespace

void InstallReconcileDialog(TRemoteServerDataModule& Module)
{
    // The lambda captures nothing, so it does not depend on anything local to this function. Its
    // tests go from the special codes to the general dialog.
    Module.OnReconcileError = [](TClientDataSet& dataSet, TUpdateKind, int errorCode, const QString& message) {
        // A row held back only for another row's failure has nothing of its own to say.
        if (errorCode == protocol::kReconcileNotApplied) return raSkip;
        if (errorCode == protocol::kReconcileRefused) return ShowRuleRefusal(dataSet, message);
        // The code is tested first because ShowDuplicateRefusal already shows its warning when it
        // returns true. On false nothing has been shown yet, and the row falls through to the
        // dialog.
        if (errorCode == protocol::kReconcileDuplicate && ShowDuplicateRefusal(dataSet, message)) return raSkip;
        return ShowReconcileError(errorCode, message);
    };
}
