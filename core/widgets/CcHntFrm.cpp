/*
 * Shows an edit's code table in a floating list that leaves the keyboard with the edit, and lets
 * the user add or delete rows there. TCcHintWnd owns the window and drives it: given a data source
 * and a control, UpdatePosition measures the control, its form and the form's other inputs and
 * hands the rectangles to PlaceBeside, which picks a spot and shows or hides the window by whether
 * the grid has open data. Showing it runs FormShow, which looks the table up in the code-table
 * list for the title and the right to maintain it. A double click goes back to the target edit,
 * while additions and deletions go to the server first and then into the local dataset.
 */
#include "core/widgets/CcHntFrm.h"
#include "core/ProcCall.h"

#include "core/widgets/CcEdit.h"
#include "core/widgets/CcUi.h"
#include "platform/dataset/ClientDataSet.h"
#include "core/widgets/CodeAdd2Frm.h"
#include "core/widgets/HlSortDBGrid.h"
#include "core/MBDataIntf.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "protocol/Core.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QHBoxLayout>
#include <QScreen>
#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

TClickLabel::TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Works like a button: the release counts only inside the label, so pressing and then dragging
    // off cancels the click.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()))
        Click();
}

void TClickLabel::Click()
{
    if (OnClick)
        CcUi::Guard(OnClick);
}

namespace {
// The window's height as designed; less only where the screen is lower.
constexpr int kDesignedHeight = 468;
} // namespace

// ---- THintForm

THintForm::THintForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // This, the window flag that refuses focus and the grid's NoFocus policy work together. If
    // focus moved here, the edit would be left, and leaving it takes the table's current row as
    // its value.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("代码表提示"));
    resize(250, kDesignedHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pnlFunction = new QWidget(this);
    m_pnlFunction->setObjectName(QStringLiteral("pnlFunction"));
    auto* labels = new QHBoxLayout(m_pnlFunction);
    labels->setContentsMargins(6, 3, 6, 3);
    m_lblAdd = new TClickLabel(QStringLiteral("增加"), m_pnlFunction);
    m_lblDel = new TClickLabel(QStringLiteral("删除"), m_pnlFunction);
    m_lblHelp = new TClickLabel(QStringLiteral("帮助"), m_pnlFunction);
    labels->addWidget(m_lblAdd);
    labels->addWidget(m_lblDel);
    labels->addWidget(m_lblHelp);
    labels->addStretch();
    layout->addWidget(m_pnlFunction);

    m_grid = new THlSortDBGrid(this);
    m_grid->setObjectName(QStringLiteral("dbgHint"));
    m_grid->setFocusPolicy(Qt::NoFocus);
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    m_grid->setPalette(palette);
    QFont titleFont(QStringLiteral("宋体"));
    titleFont.setPixelSize(12);
    m_grid->horizontalHeader()->setFont(titleFont);
    layout->addWidget(m_grid, 1);

    m_lblAdd->OnClick = [this] { lblAddClick(); };
    m_lblDel->OnClick = [this] { lblDelClick(); };
    m_lblHelp->OnClick = [this] { lblHelpClick(); };
    // The labels get their Guard from TClickLabel::Click; the grid's signal has none, so it is
    // wrapped here to keep an exception out of Qt's signal delivery.
    connect(m_grid, &THlSortDBGrid::RowDoubleClicked, this, [this] { CcUi::Guard([this] { dbgHintDblClick(); }); });
}

bool THintForm::HasActiveData() const { return m_grid->ActiveDataSet() != nullptr; }

// Gives the outer width including the frame and, as a side effect, fixes the grid to the client
// width. With columns of 150 and a title 80 wide, the grid gets max(181, 170) = 181, and a frame
// adding 2 makes the result 183.
int THintForm::RequiredWidth()
{
    // The title (the code table's name) stays whole beside the title bar's buttons, however
    // narrow the table's columns are.
    constexpr int kTitleBarButtons = 90;
    const int titleWidth = QFontMetrics(font()).horizontalAdvance(windowTitle()) + kTitleBarButtons;
    const int gridWidth = std::max(m_grid->ColumnsWidth() + 31, titleWidth);
    m_grid->setFixedWidth(gridWidth);
    return gridWidth + (frameGeometry().width() - geometry().width());
}

// The rectangles are kept in members so that Reposition can run again without the caller. It runs
// even while the window is hidden, so the window first appears where it belongs.
void THintForm::PlaceBeside(const QRect& controlRect, const QRect& formRect, const QList<QRect>& keepClear)
{
    m_controlRect = controlRect;
    m_formRect = formRect;
    m_keepClear = keepClear;
    Reposition();
    const bool data = HasActiveData();
    if (isVisible() && !data) {
        hide();
    } else if (!isVisible() && data) {
        // This reaches FormShow through showEvent, which may set a longer title and so change
        // RequiredWidth; the second Reposition picks that up too.
        show();
        // The frame's margins are known once the window is shown.
        Reposition();
    }
}

void THintForm::Reposition()
{
    const int w = RequiredWidth();
    const QRect& c = m_controlRect;
    // Beside the edit and inside the form, never off the screen: at the form's edge it covered
    // the page's buttons, and its top could leave the screen.
    QScreen* screen = QGuiApplication::screenAt(c.center());
    // An edit whose centre lies on no screen falls back to the primary one; if there is none
    // either, the form's rectangle alone sets the limits.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect area = m_formRect;
    if (screen)
        area = area.isValid() && area.intersects(screen->availableGeometry()) ? area & screen->availableGeometry()
                                                                              : screen->availableGeometry();
    // These edges are exclusive, one past the last pixel. QRect::right() and bottom() would be one
    // less and would throw the comparisons below off by one.
    const int areaRight = area.x() + area.width(), areaBottom = area.y() + area.height();
    // The area is the visible part of the form, so a form 400 high gives a window 400 high. Since
    // h never exceeds the area's height, topIn can keep both ends inside: for an area from 0 to
    // 600 and h = 468, an edit at y = 300 gets top = min(300, 132) = 132.
    const int h = qMin(kDesignedHeight, area.height());
    const auto topIn = [&](int y) { return qMax(qMin(y, areaBottom - h), area.y()); };
    int left;
    // Right of the edit is preferred, then left, then flush with the area's right edge. For an
    // area from 0 to 800, an edit at 500 that is 150 wide and w = 250, the right side would end at
    // 900, so the window goes to 500 - 250 = 250.
    if (c.x() + c.width() + w <= areaRight)
        left = c.x() + c.width();
    else if (c.x() - w >= area.x())
        left = c.x() - w;
    else
        left = qMax(area.x(), areaRight - w);
    int top = topIn(c.y());
    // Over another field it caught the clicks meant for it (and the edit kept the keys typed
    // next): beside the edit, above or below it, or outside the form, where it leaves the form's
    // controls free; where no place does, the one that covers the fewest.
    if (!m_keepClear.isEmpty()) {
        // Places outside the form are measured against the whole screen, because the area ends at
        // the form's edge.
        const QRect whole = screen ? screen->availableGeometry() : area;
        // The order is the preference: the default spot comes first, then the other places within
        // the area, and the two beside the form last. A later place wins only by covering strictly
        // fewer controls.
        QList<QRect> places;
        for (const int x : {left, c.x() + c.width(), c.x() - w})
            for (const int y : {top, topIn(c.y() + c.height()), topIn(c.y() - h), area.y(), areaBottom - h})
                places.append(QRect(x, y, w, h));
        for (const int x : {m_formRect.x() + m_formRect.width(), m_formRect.x() - w})
            places.append(QRect(x, qMax(qMin(c.y(), whole.y() + whole.height() - h), whole.y()), w, h));
        // -1 means that no place has been accepted yet. If every candidate is rejected, left and
        // top keep the default worked out above.
        int fewest = -1;
        for (const QRect& place : places) {
            // A place that fits the area horizontally must lie wholly inside it; one that sticks
            // out sideways need only fit the screen. A place over the edit itself is refused,
            // however few controls it covers.
            const QRect& room = place.x() >= area.x() && place.x() + w <= areaRight ? area : whole;
            if (!room.contains(place) || place.intersects(c))
                continue;
            int covered = 0;
            for (const QRect& r : m_keepClear)
                covered += place.intersects(r) ? 1 : 0;
            if (fewest < 0 || covered < fewest) {
                fewest = covered;
                left = place.x();
                top = place.y();
            }
            if (covered == 0)
                break;
        }
    }
    // The rectangle is the window's outer frame; the frame's own margins come off the client area.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // With a frame of 8 at each side and a title bar of 30, the client area starts at left + 8 and
    // top + 30 and is w - 16 wide, which equals the grid's fixed width. The lower bound of 1 keeps
    // the size positive.
    const int dl = client.x() - frame.x(), dt = client.y() - frame.y();
    const int dw = frame.width() - client.width(), dh = frame.height() - client.height();
    setGeometry(left + dl, top + dt, qMax(1, w - dw), qMax(1, h - dh));
}

// The code is derived from the name of the first column by dropping its last character, so a
// column "ABCM" gives "ABC". It serves as the key into the code-table list and, prefixed with
// "MB_", as the table name sent to the server, so the dataset's first column must follow this
// naming. Empty without an active dataset or fields.
QString THintForm::TableCode() const
{
    const TClientDataSet* dataSet = m_grid->ActiveDataSet();
    if (dataSet == nullptr || dataSet->FieldCount() == 0)
        return QString();
    return dataSet->Fields(0)->FieldName().chopped(1);
}

void THintForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CcUi::Guard([this] { FormShow(); });
}

bool THintForm::event(QEvent* event)
{
    // Calls QWidget::setVisible directly, because the override clears m_hiddenForModal and the
    // window would then not come back. A window that was already hidden is not marked, and a
    // marked one returns only if its table is still open.
    if (event->type() == QEvent::WindowBlocked && isVisible()) {
        QWidget::setVisible(false);
        m_hiddenForModal = true;
    } else if (event->type() == QEvent::WindowUnblocked && m_hiddenForModal) {
        m_hiddenForModal = false;
        if (HasActiveData()) QWidget::setVisible(true);
    }
    return QWidget::event(event);
}

// QWidget's show() and hide() go through this virtual, so calls made by way of the edit or
// TCcHintWnd also cancel a pending return.
void THintForm::setVisible(bool visible)
{
    // Hidden or shown by its edit meanwhile: that stands when the modal window goes.
    m_hiddenForModal = false;
    QWidget::setVisible(visible);
}

void THintForm::FormShow()
{
    IMBDataModule* module = CodeTableModule();
    if (module == nullptr) {
        m_lblAdd->setEnabled(true);
        m_lblDel->setEnabled(true);
        return;
    }
    const QString code = TableCode();
    TClientDataSet* list = module->CodeTableList();
    // Locate also moves the list to the matching row, which the field reads below depend on.
    if (code.isEmpty() || list == nullptr || !list->Active() || !list->Locate(QStringLiteral("CODE"), code))
        return;
    m_tableName = list->FieldByName(QStringLiteral("Name"))->AsString();
    setWindowTitle(m_tableName + QStringLiteral("代码"));
    // Any CANMAN value but "0" allows maintenance, an empty one included; the table "XX" is closed
    // to it whatever the list says.
    const bool canMaintain = list->FieldByName(QStringLiteral("CANMAN"))->AsString() != QLatin1String("0")
        && code.compare(QLatin1String("XX"), Qt::CaseInsensitive) != 0;
    m_lblAdd->setEnabled(canMaintain);
    m_lblDel->setEnabled(canMaintain);
}

void THintForm::dbgHintDblClick()
{
    if (m_target)
        m_target->SelectCurrentCode();
}

void THintForm::lblHelpClick()
{
    CcUi::MessageDlg(QStringLiteral("请在代码表里鼠标双击选中记录。\r\n\r\n另外，您也可以在输入框中直接输入代码编号或拼音字头，以提高录入速度，"
                                    "\r\n\r\n或者用上下键在表格中移动，选中记录后按回车退出。\r\n\r\n按\"/\"键可打开或关闭代码表提示窗体。"
                                    "\r\n\r\n部分代码可授权用户自行维护。\r\n\r\n点击程序菜单中的[设置]功能可修改缺省输入法。"),
                     CcUi::mtInformation, QMessageBox::Ok, QStringLiteral("代码表帮助"), this);
}

namespace {

namespace mbData = protocol::pub_open_mb_data;

// The values are positional and both operations pass the same eight, so a delete fills the pinyin
// slot with an empty string. Throws when there is no server module, which stops the caller before
// it touches the local dataset.
void ExecMbData(int op, const QVariantList& values)
{
    if (RemoteServerDataModule == nullptr)
        throw AppError(QStringLiteral("服务器数据模块不存在"));
    QStringList result;
    RemoteServerDataModule->ExecServerProc(mbData::Proc, teqa::sessionParams(mbData::Proc, op, values), SysInfo.AppId, QString(),
                                           result);
}

} // namespace

void THintForm::RefreshTable(const QString& code)
{
    if (IMBDataModule* module = CodeTableModule())
        module->RefreshCodeTable(code, false);
}

// The server call comes before the local append, so an exception from it leaves the dataset as it
// was; TClickLabel::Click hands the failure on. Columns 0 and 1 must be the code and the text,
// while PY is filled only where the table has it.
void THintForm::lblAddClick()
{
    TClientDataSet* dataSet = m_grid->ActiveDataSet();
    if (dataSet == nullptr)
        return;
    QString text, code;
    if (ExecuteCodeAdd2(dataSet, m_tableName, QString(), text, code) != QDialog::Accepted)
        return;
    const QString table = TableCode();
    const QString pinyin = PinyinInitials(text, 6);
    ExecMbData(mbData::Add, {SchoolInfo.XXDM, SysInfo.XN, SysInfo.XQ, QStringLiteral("MB_") + table, code, text, pinyin, QString()});
    dataSet->Append();
    dataSet->Fields(0)->SetAsString(code);
    dataSet->Fields(1)->SetAsString(text);
    if (TField* py = dataSet->FindField(QStringLiteral("PY")))
        py->SetAsString(pinyin);
    dataSet->Post();
    // The server already has the row through ExecMbData, so it is merged into the base data
    // instead of staying a pending change.
    dataSet->MergeChangeLog();
    RefreshTable(table);
}

void THintForm::lblDelClick()
{
    TClientDataSet* dataSet = m_grid->ActiveDataSet();
    if (dataSet == nullptr || dataSet->RecordCount() == 0)
        return;
    // Code and text are copied before the question and the delete, since afterwards the dataset
    // stands on another row or on none.
    const QString code = dataSet->Fields(0)->AsString();
    const QString text = dataSet->Fields(1)->AsString();
    if (CcUi::MessageDlg(QStringLiteral("确实要删除代码为'%1',值为'%2'的记录吗?").arg(code, text), CcUi::mtWarning,
                         QMessageBox::Yes | QMessageBox::No, QString(), this)
        != QMessageBox::Yes)
        return;
    const QString table = TableCode();
    ExecMbData(mbData::Delete, {SchoolInfo.XXDM, SysInfo.XN, SysInfo.XQ, QStringLiteral("MB_") + table, code, text, QString(), QString()});
    dataSet->Delete();
    dataSet->MergeChangeLog();
    RefreshTable(table);
}

// ---- TCcHintWnd

TCcHintWnd::TCcHintWnd(QObject* owner) : QObject(owner), m_form(new THintForm)
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    m_form->setFont(font);
    if (auto* widget = qobject_cast<QWidget*>(owner); widget != nullptr && widget->isWindow())
        WatchForm(widget);
}

// Keeps the event filter on one form at a time, taking it off the old form before moving on.
// m_parentForm is a QPointer, so a form already destroyed reads as null and is skipped.
void TCcHintWnd::WatchForm(QWidget* form)
{
    if (form == m_parentForm)
        return;
    if (m_parentForm)
        m_parentForm->removeEventFilter(this);
    m_parentForm = form;
    if (form != nullptr)
        form->installEventFilter(this);
}

bool TCcHintWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parentForm && event->type() == QEvent::Hide)
        m_form->hide();
    return QObject::eventFilter(watched, event);
}

TCcHintWnd::~TCcHintWnd() { delete m_form; }

TDataSource* TCcHintWnd::DataSource() const { return m_form->dbgHint()->DataSource(); }

// A new source without open data hides the window at once, but one with data does not show it;
// that is left to UpdatePosition.
void TCcHintWnd::SetDataSource(TDataSource* source)
{
    if (source == DataSource())
        return;
    m_form->dbgHint()->SetDataSource(source);
    if (m_form->isVisible() && !m_form->HasActiveData())
        m_form->hide();
}

void TCcHintWnd::SetHintControl(QWidget* control)
{
    if (control == m_hintControl)
        return;
    m_hintControl = control;
    // For a control that is not a code edit the cast gives null, and a double click in the grid
    // then does nothing.
    m_form->SetTargetEdit(qobject_cast<TCcCustomEdit*>(control));
}

QFont TCcHintWnd::Font() const { return m_form->font(); }

void TCcHintWnd::SetFont(const QFont& font) { m_form->setFont(font); }

bool TCcHintWnd::UpdatePosition()
{
    if (!m_hintControl)
        return false;
    // The form is looked up anew on each call, so the hide filter follows an edit that sits in
    // another window or has been moved to one.
    WatchForm(m_hintControl->window());
    if (!m_parentForm)
        return false;
    const QRect control(m_hintControl->mapToGlobal(QPoint(0, 0)), m_hintControl->size());
    QList<QRect> keepClear;
    for (QWidget* w : m_parentForm->findChildren<QWidget*>()) {
        const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)
            || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractButton*>(w);
        // Containers and children of the control are left out, since they overlap it by nature; a
        // line edit inside a combo box would otherwise count its own combo as covered. Hidden and
        // disabled inputs take no clicks and may be covered.
        if (input && w != m_hintControl && w->isVisible() && w->isEnabled() && !m_hintControl->isAncestorOf(w)
            && !w->isAncestorOf(m_hintControl))
            keepClear.append(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    }
    m_form->PlaceBeside(control, m_parentForm->frameGeometry(), keepClear);
    return true;
}

bool TCcHintWnd::Visible() const { return m_form->isVisible(); }

void TCcHintWnd::SetVisible(bool visible) { m_form->setVisible(visible); }
