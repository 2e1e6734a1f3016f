#include "core/widgets/CcMaskEdit.h"

#include "core/widgets/CcUi.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/widgets/FullEditAdvance.h"
#include "core/widgets/InputMethodUtils.h"
#include "protocol/TextRules.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>

namespace {

const QString BlankDate = QStringLiteral("    /  /  ");

// Set while the user has typed into a date edit since its date was last accepted: only a typed
// date is held to the year and today, so that a date put there by another field (an identity
// number's birth) never keeps the focus from going back to that field; the record's own check
// refuses it.
const char* const kTypedDate = "teqaTypedDate";

// A click into an empty mask types from its start: where the click fell the digits would stand
// shifted ("  20/30/02"). Run after the line edit placed the cursor on the press.
class TBlankMaskClick : public QObject {
public:
    explicit TBlankMaskClick(TCcCustomMaskEdit* edit) : QObject(edit), m_edit(edit) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && event->type() == QEvent::MouseButtonRelease && !m_edit->inputMask().isEmpty()
            && !m_edit->hasSelectedText() && (m_edit->Text().trimmed().isEmpty() || IsBlankDate(m_edit->Text())))
            m_edit->setCursorPosition(0);
        return false;
    }

private:
    TCcCustomMaskEdit* m_edit;
};

// A date text "yyyy/MM/dd" (blanks inside the parts are allowed, as the mask leaves them).
bool ParseDateText(const QString& text, QDate& date)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return false;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        const QString part = parts.at(i).trimmed();
        bool ok = !part.isEmpty();
        for (QChar ch : part)
            ok = ok && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
        if (!ok)
            return false;
        numbers[i] = part.toInt();
    }
    date = QDate(numbers[0], numbers[1], numbers[2]);
    return date.isValid();
}

} // namespace

bool IsBlankDate(const QString& text)
{
    return text == QLatin1String("    /  /  ") || text == QLatin1String("    -  -  ")
        || text == QLatin1String("    .  .  ");
}

// ---- TCcCustomMaskEdit

// Masks hold digits and dates: the input method stays off.
TCcCustomMaskEdit::TCcCustomMaskEdit(QWidget* parent) : QLineEdit(parent), m_label(new TBoundLabel(this))
{
    SetInputMethodOn(this, false, Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText);
    installEventFilter(new TBlankMaskClick(this));
}

TCcCustomMaskEdit::~TCcCustomMaskEdit() { delete m_label; }

QString TCcCustomMaskEdit::Text() const
{
    if (inputMask().isEmpty())
        return text();
    QString shown = displayText();
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return shown;
}

void TCcCustomMaskEdit::SetText(const QString& value) { setText(value); }

int TCcCustomMaskEdit::MaxLength() const
{
    if (!inputMask().isEmpty())
        return int(displayText().size());
    return maxLength() >= 32767 ? 0 : maxLength();
}

void TCcCustomMaskEdit::DoExit()
{
    if (OnExit)
        OnExit(this);
    m_lastText = Text();
}

void TCcCustomMaskEdit::Refocus()
{
    m_refocusing = true;
    setFocus(Qt::OtherFocusReason);
    m_refocusing = false;
    m_entered = true;
    selectAll();
}

void TCcCustomMaskEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // An empty mask takes the typing from its start however the focus came (a check that put it
    // here, a message closed over it): at the mask's end every digit would be dropped. A click
    // does the same once the line edit placed the cursor where it fell (TBlankMaskClick).
    const auto startBlank = [this, event] {
        const bool blank = Text().trimmed().isEmpty() || IsBlankDate(Text());
        if (blank && !inputMask().isEmpty() && event->reason() != Qt::MouseFocusReason)
            setCursorPosition(0);
        return blank;
    };
    // A window activation enters only a control that was not entered yet (the first control of
    // a newly shown form); returning to a window enters nothing.
    if (m_entered) {
        startBlank();
        return;
    }
    m_entered = true;
    m_keyDownSeen = false;
    if (m_refocusing)
        return;
    CcUi::Guard([this] { DoEnter(); });
    // Entered by Tab or Enter the whole text is selected, so that typing replaces it.
    const bool blank = startBlank();
    if ((event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) && !blank)
        selectAll();
}

void TCcCustomMaskEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!CcUi::IsRealFocusChange(event) || !m_entered)
        return;
    m_entered = false;
    CcUi::Guard([this] { DoExit(); });
}

bool TCcCustomMaskEdit::HandleKeyDown(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (EnterMovesFocus(this, *event))
        return true;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return false;
    if (key == Qt::Key_Left && mods == Qt::NoModifier && selectedText().size() <= 1 && cursorPosition() == 0) {
        MoveFocusFrom(this, false);
        return true;
    }
    const int maxLength = MaxLength();
    if (key == Qt::Key_Right && maxLength != 0 && !hasSelectedText() && cursorPosition() == maxLength) {
        MoveFocusFrom(this, true);
        return true;
    }
    if (event->text() == QLatin1String(" ") && m_enableCopy) {
        if (!isReadOnly() && !m_lastText.isEmpty()) {
            SetText(m_lastText);
            MoveFocusFrom(this, true);
        }
        return true;
    }
    return false;
}

void TCcCustomMaskEdit::keyPressEvent(QKeyEvent* event)
{
    if (SwallowsOverflowKey(this, *event)) {
        event->accept();
        return;
    }
    m_keyDownSeen = false;
    bool consumed = false;
    CcUi::Guard([&] { consumed = HandleKeyDown(event); });
    if (consumed) {
        event->accept();
        return;
    }
    // Only a key that put a character in may move on from the full mask on its release; typing
    // at the end of a full (or blank) mask stays there.
    const QString before = text();
    const int at = cursorPosition();
    QLineEdit::keyPressEvent(event);
    m_keyDownSeen = text() != before || (cursorPosition() != at && !event->text().isEmpty());
}

void TCcCustomMaskEdit::keyReleaseEvent(QKeyEvent* event)
{
    const int maxLength = MaxLength();
    if (m_keyDownSeen && !event->isAutoRepeat() && hasFocus() && maxLength != 0 && !hasSelectedText()
        && cursorPosition() == maxLength) {
        m_keyDownSeen = false;
        CcUi::Guard([this] { AdvanceFromFullEdit(this); });
        event->accept();
        return;
    }
    if (!event->isAutoRepeat())
        m_keyDownSeen = false;
    QLineEdit::keyReleaseEvent(event);
}

// ---- TCcCustomDateEdit

TCcCustomDateEdit::TCcCustomDateEdit(QWidget* parent) : TCcCustomMaskEdit(parent)
{
    setInputMask(QStringLiteral("0000/00/00;_"));
    SetInputMethodOn(this, false, Qt::ImhDate | Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText);
    connect(this, &QLineEdit::textEdited, this, [this] { setProperty(kTypedDate, true); });
}

void TCcCustomDateEdit::DoAfterExit()
{
    if (OnAfterExit)
        OnAfterExit(this);
}

namespace {

// What the user reads beside a date edit: its own label, else a label whose buddy it is (a
// dialog's grid); without the required-field star.
QString DateCaption(TCcCustomDateEdit* edit)
{
    QString caption = edit->EditLabel()->Caption().trimmed();
    if (caption.isEmpty() && edit->parentWidget()) {
        for (const QLabel* label : edit->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->buddy() == edit)
                caption = label->text().trimmed();
    }
    if (caption.startsWith(QLatin1Char('*')))
        caption.remove(0, 1);
    return caption;
}

} // namespace

void TCcCustomDateEdit::DoExit()
{
    TCcCustomMaskEdit::DoExit();
    QString current = Text();
    if (IsBlankDate(current)) {
        setProperty(kTypedDate, false);
        return;
    }
    QString trimmed = current;
    while (trimmed.endsWith(QLatin1Char(' ')))
        trimmed.chop(1);
    if (trimmed.size() == 8) {
        current = trimmed + QStringLiteral("01");
        SetText(current);
    }
    // A page holds several dates: a refusal names the one refused by its caption.
    const QString caption = DateCaption(this);
    QDate date;
    if (!ParseDateText(current, date)) {
        Refocus();
        throw AppError(caption + QStringLiteral("“%1” 不是一个有效的日期").arg(current));
    }
    m_dateValue = date;
    if (!isReadOnly() && property(kTypedDate).toBool()) {
        if (const QString fault = protocol::EnteredDateFault(date, QDate::currentDate(), !m_enableToday, m_minYear); !fault.isEmpty()) {
            Refocus();
            const QString word = QStringLiteral("输入日期");
            throw EInvalidDate(!caption.isEmpty() && fault.startsWith(word) ? caption + fault.mid(word.size()) : fault);
        }
    }
    setProperty(kTypedDate, false);
    DoAfterExit();
}

// ---- TCcDBDateEdit

TCcDBDateEdit::TCcDBDateEdit(QWidget* parent) : TCcCustomDateEdit(parent)
{
    QLineEdit::setReadOnly(true);
    m_fieldLink.OnDataChange = [this] { DataChange(); };
    m_fieldLink.OnEditingChange = [this] { QLineEdit::setReadOnly(!m_fieldLink.Editing()); };
    m_fieldLink.OnUpdateData = [this] { UpdateData(); };
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_settingText)
            m_fieldLink.Modified();
    });
    connect(this, &QLineEdit::textEdited, this, [this] { CcUi::Guard([this] { m_fieldLink.Edit(); }); });
}

void TCcDBDateEdit::SetDataSource(TDataSource* source) { m_fieldLink.SetDataSource(source); }

void TCcDBDateEdit::CheckDateField(const QString& fieldName)
{
    TDataSource* source = m_fieldLink.DataSource();
    TClientDataSet* dataSet = source != nullptr ? source->DataSet() : nullptr;
    if (fieldName.isEmpty() || dataSet == nullptr || !dataSet->Active())
        return;
    const TField* field = dataSet->FindField(fieldName);
    const TFieldType type = field != nullptr ? field->DataType() : ftUnknown;
    if (type != ftDate && type != ftDateTime && type != ftTimeStamp)
        throw EInvalidDate(QStringLiteral("DataField属性只能与日期类型的字段相关联"));
}

void TCcDBDateEdit::SetDataField(const QString& name)
{
    CheckDateField(name);
    m_fieldLink.SetFieldName(name);
}

void TCcDBDateEdit::SetReadOnly(bool readOnly)
{
    m_fieldLink.SetReadOnly(readOnly);
    QLineEdit::setReadOnly(!m_fieldLink.Editing());
}

void TCcDBDateEdit::DataChange()
{
    const TField* field = m_fieldLink.Field();
    m_settingText = true;
    SetText(field != nullptr ? field->AsString() : QString());
    m_settingText = false;
}

void TCcDBDateEdit::UpdateData()
{
    TField* field = m_fieldLink.Field();
    if (field == nullptr)
        return;
    const QString current = Text();
    if (current == BlankDate)
        field->Clear();
    else
        field->SetAsString(current);
}

void TCcDBDateEdit::DoEnter()
{
    m_editFocused = true;
    m_fieldLink.Reset();
    if (m_fieldLink.CanModify())
        QLineEdit::setReadOnly(false);
}

void TCcDBDateEdit::DoExit()
{
    TCcCustomDateEdit::DoExit();
    try {
        m_fieldLink.UpdateRecord();
    } catch (...) {
        Refocus();
        throw;
    }
    m_editFocused = false;
    QLineEdit::setReadOnly(!m_fieldLink.Editing());
}

void TCcDBDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (SwallowsOverflowKey(this, *event)) {
        event->accept();
        return;
    }
    bool consumed = false;
    CcUi::Guard([&] {
        DataEditKeyDown(m_fieldLink, *event, EnableCopy());
        consumed = DataEditKeyPress(*this, m_fieldLink, *event);
    });
    if (consumed) {
        event->accept();
        return;
    }
    TCcCustomMaskEdit::keyPressEvent(event);
}
