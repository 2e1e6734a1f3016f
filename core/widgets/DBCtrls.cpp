/*
 * Binds a memo, a check box and a combo box to dataset fields by hanging callbacks on each
 * control's TFieldDataLink. Data flows in through OnDataChange and out through OnUpdateData, which
 * UpdateRecord is used to trigger. A user's change calls Edit and Modified on the link. The memo
 * and combo box raise m_settingText while they load a field, so that their own change signals are
 * not taken for typing. Calls that may throw from event handlers run inside CcUi::Guard.
 */
#include "core/widgets/DBCtrls.h"

#include "core/widgets/CcUi.h"
#include "core/widgets/TextLimit.h"
#include "platform/dataset/ClientDataSet.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextDocument>

// ---- TDBMemo

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent), m_limit(new TTextLimit(this))
{
    // Two read-only states exist: the link's, which the form sets, and the widget's, which follows
    // whether the record is being edited. The qualified call changes only the widget's.
    QPlainTextEdit::setReadOnly(true);
    m_link.OnDataChange = [this] {
        const TField* field = m_link.Field();
        // The field's size bounds what the user enters: the dataset would cut a longer text.
        const int limit = field != nullptr && IsTextType(field->DataType()) && !field->IsBlob() ? field->Size() : 0;
        if (limit != m_limit->Limit())
            m_limit->SetLimit(limit);
        const QString text = field != nullptr ? field->AsString() : QString();
        // Skipping the reload spares building a new document when the same text is reported again.
        if (ShowsAtRest(text))
            return;
        m_settingText = true;
        m_limit->SetText(text);
        m_settingText = false;
    };
    m_link.OnEditingChange = [this] { QPlainTextEdit::setReadOnly(!m_link.Editing()); };
    m_link.OnUpdateData = [this] { m_link.Field()->SetAsString(toPlainText()); };
    // Changes made while a field is loaded are skipped, or merely moving to another record would
    // mark it as modified.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            m_link.Modified();
    });
}

bool TDBMemo::ShowsAtRest(const QString& text) const
{
    // Setting the same text again builds a new document; a memo at rest (at its top, cursor at
    // the start, nothing to undo) already shows all that would make. The raw text keeps the
    // paragraph marks, so that equal means the same document.
    const QTextDocument* doc = document();
    if (doc->isUndoAvailable() || doc->isRedoAvailable() || doc->isModified())
        return false;
    const QTextCursor cursor = textCursor();
    if (cursor.position() != 0 || cursor.hasSelection() || verticalScrollBar()->value() != 0
        || horizontalScrollBar()->value() != 0)
        return false;
    // toRawText separates paragraphs with U+2029 where the field has a newline, so "a\nb" must be
    // converted before the two can be equal.
    QString raw = text;
    raw.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    return doc->toRawText() == raw;
}

int TDBMemo::MaxLength() const
{
    return m_limit->Limit();
}

void TDBMemo::SetReadOnly(bool readOnly)
{
    m_link.SetReadOnly(readOnly);
    QPlainTextEdit::setReadOnly(!m_link.Editing());
}

void TDBMemo::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    // Opens the widget for typing although the record may not be in edit state yet; the first
    // changing key calls Edit.
    if (m_link.CanModify())
        QPlainTextEdit::setReadOnly(false);
}

void TDBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The user has not left the memo in these cases, so the text stays pending and is not written
    // to the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    CcUi::Guard([this] { m_link.UpdateRecord(); });
    QPlainTextEdit::setReadOnly(!m_link.Editing());
}

void TDBMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        CcUi::Guard([this] { m_link.Reset(); });
        // Accepting the key keeps Escape from reaching the surrounding dialog, which would close
        // on it.
        event->accept();
        return;
    }
    // Arrow keys carry no text, so moving the cursor does not put the record into edit state.
    if (!event->text().isEmpty() || event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste)
        || event->matches(QKeySequence::Cut))
        CcUi::Guard([this] { m_link.Edit(); });
    QPlainTextEdit::keyPressEvent(event);
}

// ---- TDBCheckBox

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent)
{
    m_link.OnDataChange = [this] {
        const TField* field = m_link.Field();
        // Only an exact match with the checked text ticks the box; another text, an empty one or
        // no field shows it unticked.
        setChecked(field != nullptr && field->AsString() == m_valueChecked);
    };
    m_link.OnUpdateData = [this] { m_link.Field()->SetAsString(isChecked() ? m_valueChecked : m_valueUnchecked); };
}

// Qt calls this for a user's click, not for setChecked, so loading a field never runs it. When
// Edit refuses, the box keeps its state.
void TDBCheckBox::nextCheckState()
{
    CcUi::Guard([this] {
        if (!m_link.Edit())
            return;
        QCheckBox::nextCheckState();
        m_link.Modified();
        m_link.UpdateRecord();
    });
}

// ---- TDBComboBox

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent)
{
    // An editable combo box can show a field text that is not among its items.
    setEditable(true);
    m_link.OnDataChange = [this] {
        m_settingText = true;
        setEditText(m_link.Field() != nullptr ? m_link.Field()->AsString() : QString());
        m_settingText = false;
    };
    m_link.OnEditingChange = [this] { ApplyReadOnly(); };
    m_link.OnActiveChange = [this] { ApplyReadOnly(); };
    m_link.OnUpdateData = [this] { m_link.Field()->SetAsString(currentText()); };
    // Typing and picking an item both change the edit text, so this one handler covers both.
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (m_settingText)
            return;
        CcUi::Guard([this] { m_link.Edit(); });
        m_link.Modified();
    });
    ApplyReadOnly();
}

void TDBComboBox::ApplyReadOnly()
{
    if (lineEdit() != nullptr)
        lineEdit()->setReadOnly(m_listOnly || !m_link.CanModify());
}

void TDBComboBox::SetListOnly(bool listOnly)
{
    m_listOnly = listOnly;
    ApplyReadOnly();
}

void TDBComboBox::SetReadOnly(bool readOnly)
{
    m_link.SetReadOnly(readOnly);
    ApplyReadOnly();
}

void TDBComboBox::showPopup()
{
    // A read-only line edit does not stop a choice from the list, so the list stays closed when
    // the field cannot be modified.
    if (m_link.CanModify())
        QComboBox::showPopup();
}

void TDBComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    CcUi::Guard([this] { m_link.UpdateRecord(); });
}
