/*
 * Implements a line edit that looks typed codes up in a code table, and a variant bound to a
 * record's field. Typing runs Change, which filters the table shown in the hint window; leaving
 * the edit runs CodeExit, which turns the text into a table row, keeps its code in m_acceptedValue
 * and shows its text. The data-bound edit then writes that value to the field. Because setText
 * also triggers Change, and setFocus also triggers entering and leaving, the flags
 * m_internalChange, m_hintShowing and m_refocusing mark the calls the edit makes itself.
 */
#include "core/widgets/CcEdit.h"

#include "core/widgets/CcHntFrm.h"
#include "core/widgets/CcUi.h"
#include "core/widgets/HlSortDBGrid.h"
#include "core/widgets/FullEditAdvance.h"
#include "core/widgets/StdCtrlUtils.h"
#include "platform/grid/LineLimit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace {

const QString Digits = QStringLiteral("0123456789");
const QString Letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

// For these two-digit prefixes the region list skips its four-digit step: Change and
// SelectRegionRow give the table tag 3 instead of 4.
bool IsMunicipality(const QString& prefix)
{
    return prefix == QLatin1String("11") || prefix == QLatin1String("12") || prefix == QLatin1String("31")
        || prefix == QLatin1String("50") || prefix == QLatin1String("01");
}

// These modes force ksAlNum in SetKeyMode, and Backspace or Delete clears a shown name as a whole
// in them. kmOther and kmXX are not among them.
bool IsCodeMode(TKeyMode mode)
{
    return mode == kmMB || mode == kmSX || mode == kmSpecialLookup || mode == kmLookup;
}

// Runs f with a flag set, clearing it on every path.
template <class F>
void WithFlag(bool& flag, F&& f)
{
    // The earlier value is put back rather than false, so a nested run does not clear the flag for
    // the outer one.
    const bool old = flag;
    flag = true;
    try {
        f();
    } catch (...) {
        flag = old;
        throw;
    }
    flag = old;
}

} // namespace

// ---- Routines

QString CcKeySetChars(TKeySet keySet)
{
    // The sets hold more than their names say: ksNumber takes a space and ksAlpha a question mark,
    // so "12 3" counts as a number in AllCharsInSet. ksNone gives an empty string, which InSet
    // reads as no restriction.
    switch (keySet) {
    case ksNone: return QString();
    case ksAlpha: return QStringLiteral("?") + Letters;
    case ksNumber: return QStringLiteral(" ") + Digits;
    case ksAlNum: return QStringLiteral(" ") + Digits + QStringLiteral("?") + Letters;
    case ksReal: return QStringLiteral(".") + Digits;
    case ksPhone: return QStringLiteral(",-") + Digits;
    case ksSFZ: return Digits + QStringLiteral("Xx");
    }
    return QString();
}

namespace {
bool InSet(QChar ch, TKeySet keySet)
{
    // Backspace (8) and Return (13) pass whatever the set is.
    if (keySet == ksNone || ch == QChar(8) || ch == QChar(13))
        return true;
    return CcKeySetChars(keySet).contains(ch);
}
} // namespace

// A null character means that the key is refused; HandleKeyDown tests for it with isNull.
QChar FilterKeyChar(QChar key, TKeySet keySet) { return InSet(key, keySet) ? key : QChar(); }

QString KeySetWords(TKeySet keySet)
{
    switch (keySet) {
    case ksAlpha: return QStringLiteral("只能输入字母");
    case ksNumber: return QStringLiteral("只能输入数字");
    case ksAlNum: return QStringLiteral("只能输入数字和字母");
    case ksReal: return QStringLiteral("只能输入数字和小数点");
    case ksPhone: return QStringLiteral("只能输入数字、逗号和连字符");
    case ksSFZ: return QStringLiteral("只能输入数字和X");
    default: return QString();
    }
}

// Empty text passes for each set. Change relies on this: an emptied edit counts as digits, not as
// letters, and so brings back the list under tag 0 or the region steps.
bool AllCharsInSet(const QString& text, TKeySet keySet)
{
    for (QChar ch : text)
        if (!InSet(ch, keySet))
            return false;
    return true;
}

void SendEditReturnKey(QWidget* edit) { SendReturnKey(edit); }

void SetDataSetFilterText(TClientDataSet* dataSet, TDataSetType kind, const QString& text)
{
    // The cast decides, not kind: a data set that is no TCcClientDataSet is left as it is, without
    // an error.
    Q_UNUSED(kind);
    if (auto* cc = dynamic_cast<TCcClientDataSet*>(dataSet))
        cc->SetFilterText(text);
}

void SetDataSetFilterType(TClientDataSet* dataSet, TDataSetType kind, TFilterType filterType)
{
    Q_UNUSED(kind);
    if (auto* cc = dynamic_cast<TCcClientDataSet*>(dataSet))
        cc->SetFilterType(filterType);
}

bool LocateCodeValue(TClientDataSet* dataSet, const QString& fieldName, const QString& value)
{
    // No table and a failing lookup both count as "not found", so callers need only one path for a
    // value that has no row.
    try {
        return dataSet != nullptr && dataSet->Locate(fieldName, value);
    } catch (...) {
        return false;
    }
}

// ---- TCcEditDataLink

void TCcEditDataLink::SetMBFieldName(const QString& name) { m_mbFieldName = name; }
void TCcEditDataLink::SetSMFieldName(const QString& name) { m_smFieldName = name; }

TField* TCcEditDataLink::Resolve(const QString& name) const
{
    // Null means that there is no open table or no name was set, and CodeField and TextField then
    // fall back to a column by position. A name that is set but absent from the table throws
    // instead.
    if (!Active() || name.isEmpty())
        return nullptr;
    TField* field = DataSet()->FindField(name);
    if (field == nullptr)
        throw AppError(QStringLiteral("%1: 找不到字段“%2”").arg(m_edit->objectName(), name));
    return field;
}

TField* TCcEditDataLink::MBField() const { return Resolve(m_mbFieldName); }
TField* TCcEditDataLink::SMField() const { return Resolve(m_smFieldName); }

void TCcEditDataLink::ActiveChanged()
{
    if (Active()) {
        CcUi::Guard([this] { m_edit->CheckDataSetType(); });
        return;
    }
    // Once the table closes, the names no longer hold. If it opens again before new ones are set,
    // the first two columns serve as code and text. Length 0 also stops the moves to the next
    // control that depend on m_editLength.
    m_mbFieldName.clear();
    m_smFieldName.clear();
    m_edit->m_editLength = 0;
}

// ---- TCcCustomEdit

TCcCustomEdit::TCcCustomEdit(QWidget* parent) : QLineEdit(parent), m_label(new TBoundLabel(this)), m_mbLink(this)
{
    // The lambda reads m_maxLength at the time of the check, so SetMaxLength needs no new
    // validator.
    setValidator(new TLineLimit(this, [this] { return m_maxLength; }));
    // textChanged, unlike textEdited, is also emitted for setText, so text set by the program
    // passes through Change too.
    connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    UpdateInputMethod();
}

TCcCustomEdit::~TCcCustomEdit()
{
    delete m_label;
}

void TCcCustomEdit::SetDBGrid(THlSortDBGrid* grid) { m_dbGrid = grid; }
THlSortDBGrid* TCcCustomEdit::DBGrid() const { return m_dbGrid; }
TCcHintWnd* TCcCustomEdit::CcHintWnd() const { return m_hintWnd; }

bool TCcCustomEdit::HidesOwnHint()
{
    // The hint window can serve several edits, so it is hidden only while it belongs to this one.
    // The result says whether a visible list was taken away.
    if (m_hintWnd == nullptr || m_hintWnd->HintControl() != this || !m_hintWnd->Visible())
        return false;
    m_hintWnd->Hide();
    return true;
}
void TCcCustomEdit::SetCcHintWnd(TCcHintWnd* hintWnd) { m_hintWnd = hintWnd; }
bool TCcCustomEdit::HasHintWindow() const { return m_keyMode != kmNone && m_hintWnd != nullptr; }

void TCcCustomEdit::SetEditLength(int length)
{
    if (length == m_editLength)
        return;
    // A length set from outside ends the default one. ApplyDefaultLength therefore writes
    // m_editLength directly.
    m_editLength = length;
    m_usingDefaultLength = false;
}

void TCcCustomEdit::SetKeyMode(TKeyMode mode)
{
    if (mode == m_keyMode)
        return;
    m_keyMode = mode;
    // Without a key mode there is no code table, so the link is dropped. SetMBSource refuses a
    // source in this mode too.
    if (mode == kmNone) {
        m_mbLink.SetDataSource(nullptr);
        return;
    }
    // This replaces a key set chosen earlier; a different one must be set after the mode.
    if (IsCodeMode(mode))
        m_keySet = ksAlNum;
    if (mode == kmSX)
        m_mustFilter = true;
    UpdateInputMethod();
}

void TCcCustomEdit::SetKeySet(TKeySet keySet)
{
    m_keySet = keySet;
    UpdateInputMethod();
}

void TCcCustomEdit::SetEditInput(TEditInput input)
{
    m_editInput = input;
    UpdateInputMethod();
}

void TCcCustomEdit::UpdateInputMethod()
{
    // With eiAuto the input method is on only for an edit that takes any character and has none of
    // these three modes. Otherwise the key set picks the hints, digits only for ksNumber for
    // example.
    const bool codeMode = m_keyMode == kmMB || m_keyMode == kmSX || m_keyMode == kmXX;
    const bool on = m_editInput == eiChinese || (m_editInput == eiAuto && m_keySet == ksNone && !codeMode);
    if (on) {
        SetInputMethodOn(this, true);
        return;
    }
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText;
    switch (m_keySet) {
    case ksNumber:
        hints |= Qt::ImhDigitsOnly;
        break;
    case ksReal:
        hints |= Qt::ImhFormattedNumbersOnly;
        break;
    case ksPhone:
        hints |= Qt::ImhDialableCharactersOnly;
        break;
    default:
        hints |= Qt::ImhPreferLatin;
        break;
    }
    SetInputMethodOn(this, false, hints);
}

void TCcCustomEdit::SetMBFieldName(const QString& name)
{
    if (name == m_mbLink.MBFieldName())
        return;
    m_mbLink.SetMBFieldName(name);
    m_usingDefaultField = false;
}

void TCcCustomEdit::SetSMFieldName(const QString& name)
{
    if (name == m_mbLink.SMFieldName())
        return;
    m_mbLink.SetSMFieldName(name);
    m_usingDefaultField = false;
}

void TCcCustomEdit::SetMBSource(TDataSource* source)
{
    // The key mode has to be set before the source: in kmNone the source given here is dropped
    // without an error.
    if (m_keyMode == kmNone) {
        m_mbLink.SetDataSource(nullptr);
        return;
    }
    if (source == m_mbLink.DataSource())
        return;
    // A source that has no data set yet is let through; CheckDataSetType tests its type once the
    // link becomes active.
    if (source != nullptr && source->DataSet() != nullptr
        && dynamic_cast<TCcClientDataSet*>(source->DataSet()) == nullptr) {
        m_mbLink.SetDataSource(nullptr);
        throw EInvalidDataSetType();
    }
    m_mbLink.SetDataSource(source);
}

void TCcCustomEdit::SetUsingDefaultField(bool value)
{
    m_usingDefaultField = value;
    if (value)
        ApplyDefaultFields();
}

void TCcCustomEdit::SetUsingDefaultLength(bool value)
{
    m_usingDefaultLength = value;
    if (value)
        ApplyDefaultLength();
}

void TCcCustomEdit::SetMaxLength(int length) { m_maxLength = qMax(0, length); }

TClientDataSet* TCcCustomEdit::CodeTable() const
{
    return m_mbLink.Active() ? m_mbLink.DataSet() : nullptr;
}

bool TCcCustomEdit::IsCodeTableActive() const { return CodeTable() != nullptr; }

TField* TCcCustomEdit::CodeField() const
{
    TClientDataSet* table = CodeTable();
    if (table == nullptr)
        return nullptr;
    // Falls back to the first column when no code field is named, so the result is null only when
    // the table is not open.
    TField* field = m_mbLink.MBField();
    return field != nullptr ? field : table->Fields(0);
}

TField* TCcCustomEdit::TextField() const
{
    TClientDataSet* table = CodeTable();
    if (table == nullptr)
        return nullptr;
    TField* field = m_mbLink.SMField();
    // The fallback is the second column, or the first in a table of one column: qMin(1, 0) gives
    // 0.
    return field != nullptr ? field : table->Fields(qMin(1, table->FieldCount() - 1));
}

bool TCcCustomEdit::LocateCode(const QString& code, bool nearest)
{
    TClientDataSet* table = CodeTable();
    if (code.isEmpty() || table == nullptr)
        return false;
    TField* codeField = CodeField();
    const QStringList indexFields = table->CurrentIndexFields();
    // The index is used only when the code is its first field; otherwise the exact lookup below
    // runs, even if nearest was asked for.
    if (!indexFields.isEmpty() && indexFields.first().compare(codeField->FieldName(), Qt::CaseInsensitive) == 0) {
        // A nearest search only moves the table's cursor. It returns false wherever it lands, so
        // the result must not be read as "no such code".
        if (nearest) {
            table->FindNearest({code});
            return false;
        }
        return table->FindKey({code});
    }
    return LocateCodeValue(table, codeField->FieldName(), code);
}

void TCcCustomEdit::ApplyDefaultFields()
{
    TClientDataSet* table = CodeTable();
    // Two columns are needed, the first for the code and the second for the text.
    if (table == nullptr || !m_usingDefaultField || table->FieldCount() < 2)
        return;
    m_mbLink.SetMBFieldName(table->Fields(0)->FieldName());
    m_mbLink.SetSMFieldName(table->Fields(1)->FieldName());
}

void TCcCustomEdit::ApplyDefaultLength()
{
    TClientDataSet* table = CodeTable();
    if (table == nullptr || !m_usingDefaultLength || table->FieldCount() == 0)
        return;
    // Only in these modes is the text typed a code, so only here does the code column's size give
    // the edit its length. Blob columns are passed over.
    if (m_keyMode != kmMB && m_keyMode != kmSX && m_keyMode != kmSpecialLookup && m_keyMode != kmLookup)
        return;
    const TField* code = table->Fields(0);
    if (IsTextType(code->DataType()) && !code->IsBlob())
        m_editLength = code->Size();
}

// Runs when the link becomes active. A data set of the wrong type is unlinked before the throw, so
// the edit does not keep working on it.
void TCcCustomEdit::CheckDataSetType()
{
    TClientDataSet* dataSet = m_mbLink.DataSet();
    if (dataSet == nullptr)
        return;
    if (dynamic_cast<TCcClientDataSet*>(dataSet) != nullptr) {
        m_dataSetType = dstClientDataSet;
        return;
    }
    m_mbLink.SetDataSource(nullptr);
    throw EInvalidDataSetType();
}

// ---- Typing

void TCcCustomEdit::TextChanged()
{
    CcUi::Guard([this] { Change(); });
}

void TCcCustomEdit::Refilter(TClientDataSet* table, int tag, const QString& filterText, bool setCodeRule)
{
    table->SetTag(tag);
    // The text and the rule change while the filter is off; switching it on applies them together
    // with the new tag. In kmSX the letter search passes false for setCodeRule, which leaves the
    // table's filter type alone.
    table->SetFiltered(false);
    SetDataSetFilterText(table, m_dataSetType, filterText);
    if (setCodeRule)
        SetDataSetFilterType(table, m_dataSetType, ftMB);
    table->SetFiltered(true);
}

void TCcCustomEdit::Change()
{
    // The handler hears of each change, including those the edit makes itself. Below this point,
    // text set under m_internalChange or holding other characters, such as a name shown for a
    // code, leaves the list alone.
    if (OnChange)
        OnChange(this);
    const QString typed = text();
    if (m_internalChange || m_keyMode == kmNone || !AllCharsInSet(typed, ksAlNum))
        return;
    // True as soon as a character outside ksNumber appears: "bj" is a letter search, "110" a code.
    // The two lookup modes treat letters as part of the code.
    m_pinyinTyped = m_keyMode == kmSpecialLookup || m_keyMode == kmLookup ? false : !AllCharsInSet(typed, ksNumber);
    // A letter search has a length limit of its own, in place of the code's. CodeEnter puts
    // m_editLength back on the next entry if it is above zero.
    if (m_pinyinTyped && !typed.isEmpty()) {
        if (m_keyMode == kmMB)
            SetMaxLength(7);
        else if (m_keyMode == kmSX)
            SetMaxLength(13);
    }
    TClientDataSet* table = CodeTable();
    if (table == nullptr)
        return;
    const QString upper = typed.toUpper();
    if (m_pinyinTyped) {
        Refilter(table, 1, upper, m_keyMode != kmSX);
        // With one row left there is nothing to choose, so Return is sent for the user.
        if (table->RecordCount() == 1)
            SendEditReturnKey(this);
        return;
    }
    if (m_keyMode == kmMB || m_keyMode == kmOther || m_keyMode == kmSpecialLookup || m_keyMode == kmLookup) {
        Refilter(table, 0, upper, true);
        // The focus is asked for because setText brings text here as well, and an edit the user is
        // not in must not send Return.
        if (table->RecordCount() == 1 && AllCharsInSet(typed, ksNumber) && hasFocus())
            SendEditReturnKey(this);
        return;
    }
    if (m_keyMode != kmSX)
        return;
    // Only the position matters here; a nearest search returns false in any case.
    LocateCode(typed, true);
    int tag = table->Tag();
    // The tag records how far the region code has come. "37" gives 4, "3702" then 2, and six
    // digits 6; "11" gives 3, which "1101" keeps. Other lengths leave the tag alone, so the
    // outcome depends on the shorter texts set before.
    switch (typed.size()) {
    case 0: tag = 0; break;
    case 2: tag = IsMunicipality(typed) ? 3 : 4; break;
    case 4: if (tag != 3) tag = 2; break;
    case 6: tag = 6; break;
    default: break;
    }
    table->SetTag(tag);
    // Codes grow by pairs of digits. An odd length such as "370" keeps the filter of "37" until
    // the next digit comes.
    if (typed.size() % 2 == 0) {
        table->SetFiltered(false);
        SetDataSetFilterText(table, m_dataSetType, upper);
        table->SetFiltered(true);
    }
}

// ---- Entering and leaving

void TCcCustomEdit::DoBeforeEnter(bool& isEnter)
{
    if (OnBeforeEnter)
        OnBeforeEnter(this, isEnter);
}

void TCcCustomEdit::DoAfterExit()
{
    if (OnAfterExit)
        OnAfterExit(this);
}

void TCcCustomEdit::CodeEnter()
{
    // Showing the hint window can move the focus and come back here; the flag stops that second
    // entry.
    if (m_hintShowing)
        return;
    // OnBeforeEnter can refuse the entry, and then neither the length limit nor the list is
    // touched.
    bool isEnter = true;
    DoBeforeEnter(isEnter);
    if (!isEnter)
        return;
    if (m_editLength > 0)
        SetMaxLength(m_editLength);
    m_pinyinTyped = false;
    m_tableNavigated = false;
    if (m_internalChange)
        return;
    // An edit that cannot be changed, or has no hint window, shows its table in the grid instead,
    // if there is one.
    if (isReadOnly() || m_hintWnd == nullptr) {
        if (m_dbGrid)
            m_dbGrid->SetDataSource(MBSource());
    } else {
        WithFlag(m_hintShowing, [this] {
            m_hintWnd->SetDataSource(MBSource());
            m_hintWnd->SetHintControl(this);
            m_hintWnd->UpdatePosition();
            if (!hasFocus())
                setFocus(Qt::OtherFocusReason);
        });
    }
    TClientDataSet* table = CodeTable();
    if (m_keyMode == kmNone || table == nullptr)
        return;
    // Each entry starts from the whole list: tag 0 and no filter, whatever the last visit left
    // behind.
    table->SetTag(0);
    table->SetFiltered(false);
    // In kmSX the filter handler stays in place, because the typing steps of that mode do not set
    // the ftMB type again.
    if (m_mustFilter) {
        // Only the table's own filter expression applies until typing installs the code rule.
        if (m_keyMode != kmSX)
            table->OnFilterRecord = nullptr;
        table->SetFiltered(true);
    }
    if (table->RecordCount() == 1 && !isReadOnly() && (table->State() == dsEdit || table->State() == dsInsert)) {
        setText(CodeField()->AsString());
        SendEditReturnKey(this);
    }
}

void TCcCustomEdit::AcceptCurrentCode()
{
    TField* codeField = CodeField();
    TField* textField = TextField();
    if (codeField == nullptr || textField == nullptr)
        return;
    // The flag keeps Change from filtering the table by the text shown. For a row with code 12 and
    // text Tianjin, kmMB keeps "12" as the value and shows Tianjin; kmOther keeps Tianjin.
    WithFlag(m_internalChange, [&] {
        if (m_keyMode == kmOther)
            m_acceptedValue = textField->AsString();
        else if (m_keyMode == kmMB || m_keyMode == kmSX || m_keyMode == kmLookup)
            m_acceptedValue = codeField->AsString();
        setText(textField->AsString());
    });
}

void TCcCustomEdit::CodeExit()
{
    if (m_hintShowing)
        return;
    const QString current = text();
    TClientDataSet* table = CodeTable();
    // A name shown by an earlier visit is usually not alphanumeric, so leaving the edit again
    // without typing skips the lookup, and m_acceptedValue keeps its code.
    const bool codeLike = m_keyMode != kmNone && (m_keyMode == kmSpecialLookup || AllCharsInSet(current, ksAlNum));
    if (codeLike) {
        if (table != nullptr) {
            if (current.isEmpty()) {
                m_acceptedValue.clear();
                // An empty edit takes a row only if the user moved through the list with the arrow
                // or page keys. Otherwise leaving it empty clears the value.
                if (m_tableNavigated) {
                    BeginEdit();
                    AcceptCurrentCode();
                }
            } else {
                // Typing has already filtered the table, so any row left counts as a match and the
                // current one is taken: "1" with three rows left takes the row the cursor is on.
                // The lookup below is for an empty list or other characters.
                bool found = AllCharsInSet(current, ksAlNum) && table->RecordCount() > 0;
                if (!found) {
                    const TField* field = m_keyMode == kmSpecialLookup ? TextField() : CodeField();
                    found = LocateCodeValue(table, field->FieldName(), current);
                }
                if (found) {
                    AcceptCurrentCode();
                } else {
                    // Nothing matches: the edit empties itself and keeps the focus, silently. The
                    // value empties with the text, so that the record never receives a code the
                    // edit no longer shows.
                    if (!isReadOnly()) {
                        BeginEdit();
                        m_acceptedValue.clear();
                        setText(QString());
                        Refocus(false);
                    }
                    DoAfterExit();
                    return;
                }
            }
        }
        if (m_hintWnd)
            m_hintWnd->Hide();
        DoAfterExit();
        return;
    }
    // The key filter judges single characters, so "1.2.3" gets past it and fails only here. The
    // focus is taken back before the throw, with the text selected for retyping.
    if (m_keySet == ksReal && !current.isEmpty()) {
        bool ok = false;
        current.trimmed().toDouble(&ok);
        if (!ok) {
            Refocus(true);
            throw EInvalidReal();
        }
    }
    // In these modes the text itself is the value. In the others a text that gets here is a shown
    // name, and the code accepted before must stay.
    if (m_keyMode == kmNone || m_keyMode == kmOther)
        m_acceptedValue = current;
    if (m_keyMode == kmOther && table != nullptr) {
        const bool found = LocateCodeValue(table, TextField()->FieldName(), current);
        if (found || isReadOnly()) {
            if (m_hintWnd)
                m_hintWnd->Hide();
        } else {
            BeginEdit();
            Refocus(false);
            DoAfterExit();
        }
        return;
    }
    if (m_hintWnd)
        m_hintWnd->Hide();
}

void TCcCustomEdit::Refocus(bool selectAll)
{
    // focusInEvent sees the flag and skips CodeEnter, so the list and the limits stay as they are.
    WithFlag(m_refocusing, [this] { setFocus(Qt::OtherFocusReason); });
    // Set by hand, because setFocus sends no event when the edit already has the focus, and
    // without it the next loss of focus would skip CodeExit.
    m_entered = true;
    if (selectAll)
        this->selectAll();
}

void TCcCustomEdit::MoveFocus(bool next) { MoveFocusFrom(this, next); }

void TCcCustomEdit::SetTextInternal(const QString& value)
{
    // OnChange is still called; only the filtering is skipped.
    WithFlag(m_internalChange, [&] { setText(value); });
}

void TCcCustomEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // A window activation enters only a control that was not entered yet (the first control of
    // a newly shown form); returning to a window enters nothing.
    if (m_entered)
        return;
    // Set before CodeEnter, so a further focus event during the entry does not enter twice. Only a
    // real focus change in focusOutEvent clears it.
    m_entered = true;
    m_keyDownSeen = false;
    if (m_refocusing)
        return;
    CcUi::Guard([this] { CodeEnter(); });
}

void TCcCustomEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!CcUi::IsRealFocusChange(event) || !m_entered)
        return;
    // Cleared before CodeExit, since Refocus inside it may set it again to keep the user in the
    // edit.
    m_entered = false;
    CcUi::Guard([this] {
        if (OnExit)
            OnExit(this);
        CodeExit();
    });
}

// ---- Picking from the hint window

void TCcCustomEdit::SelectCurrentCode()
{
    if (isReadOnly() || !IsCodeTableActive())
        return;
    // A pick that fails ends here without a message.
    try {
        if (m_keyMode == kmSX)
            SelectRegionRow();
        else
            SelectCodeRow();
    } catch (...) {
    }
}

void TCcCustomEdit::SelectCodeRow()
{
    // Set without filtering, so the table stays on the picked row. Return then moves on, and
    // CodeExit accepts that row.
    SetTextInternal(CodeField()->AsString());
    if (!hasFocus())
        Refocus(false);
    SendEditReturnKey(this);
}

void TCcCustomEdit::SelectRegionRow()
{
    TClientDataSet* table = CodeTable();
    const QString code = CodeField()->AsString();
    // Picking goes down one level at a time. For 370202 the first pick filters by "37" (tag 4),
    // the second by "3702" (tag 2) and the third takes the code; 110101 goes from "11" (tag 3)
    // straight to the code.
    switch (table->Tag()) {
    case 0:
        table->SetTag(IsMunicipality(code.left(2)) ? 3 : 4);
        table->SetFiltered(false);
        SetDataSetFilterText(table, m_dataSetType, code.left(2));
        table->SetFiltered(true);
        break;
    case 4:
        table->SetTag(2);
        table->SetFiltered(false);
        SetDataSetFilterText(table, m_dataSetType, code.left(4));
        table->SetFiltered(true);
        break;
    case 2:
    case 3:
        setText(code);
        if (!hasFocus())
            Refocus(false);
        SendEditReturnKey(this);
        break;
    default:
        break;
    }
}

// ---- Keys

bool TCcCustomEdit::HandleKeyDown(QKeyEvent* event)
{
    // Returns true when the key is used up and must not reach QLineEdit. The order matters: list
    // keys come first, then moves between controls, and the check against the key set last.
    const int key = event->key();
    TClientDataSet* table = m_keyMode != kmNone ? CodeTable() : nullptr;
    if (table != nullptr && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        table->MoveBy(key == Qt::Key_PageUp ? -PageRows : PageRows);
        // Lets CodeExit take the current row even if nothing was typed.
        m_tableNavigated = true;
        return true;
    }
    if (table != nullptr && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        table->MoveBy(key == Qt::Key_Up ? -1 : 1);
        m_tableNavigated = true;
        return true;
    }
    // A name shown for a code cannot be edited letter by letter into another code, so the first
    // Backspace or Delete removes it whole.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && IsCodeMode(m_keyMode) && !isReadOnly()
        && !AllCharsInSet(text(), ksAlNum))
        setText(QString());
    if (EnterMovesFocus(this, *event))
        return true;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return false;
    if (key == Qt::Key_Left && !hasSelectedText() && cursorPosition() == 0) {
        MoveFocus(false);
        return true;
    }
    // With m_editLength 6, Right at position 6 goes to the next control. With 0 the end is
    // unknown, and the key only moves the cursor.
    if (key == Qt::Key_Right && m_editLength != 0 && !hasSelectedText() && cursorPosition() == m_editLength) {
        MoveFocus(true);
        return true;
    }
    const QString typed = event->text();
    // With copying enabled, a space repeats the last accepted value. The key is used up even when
    // there is none, so a space cannot be typed here.
    if (typed == QLatin1String(" ") && m_enableCopy) {
        if (!isReadOnly() && !m_acceptedValue.isEmpty()) {
            if (m_keyMode == kmSX && table != nullptr) {
                table->DisableControls();
                try {
                    // The tag for four digits depends on the one set for two, so the code is
                    // entered in the steps a user would type. Controls are disabled so that the
                    // list does not show each step.
                    setText(m_acceptedValue.left(2));
                    setText(m_acceptedValue.left(4));
                    setText(m_acceptedValue);
                } catch (...) {
                    table->EnableControls();
                    throw;
                }
                table->EnableControls();
            } else {
                setText(m_acceptedValue);
            }
            SendEditReturnKey(this);
        }
        return true;
    }
    // Escape also takes the list away (a data edit then gives the record's value back).
    if (key == Qt::Key_Escape)
        HidesOwnHint();
    // Shows or hides the list, so a slash cannot be typed into an edit that has one. Taking the
    // focus back under m_hintShowing keeps CodeEnter and CodeExit from running.
    if (typed == QLatin1String("/") && HasHintWindow()) {
        m_hintWnd->SetVisible(!m_hintWnd->Visible());
        if (isVisible())
            WithFlag(m_hintShowing, [this] { setFocus(Qt::OtherFocusReason); });
        return true;
    }
    if (typed.size() == 1 && typed.at(0).isPrint() && FilterKeyChar(typed.at(0), m_keySet).isNull()) {
        // A key the edit does not take says why under the edit: a "-5" that became "5" without a
        // word would be stored as the user never meant it.
        QString caption = EditLabel()->Caption().trimmed();
        caption.remove(QLatin1Char('*'));
        ShowLimitTip(this, caption + KeySetWords(m_keySet));
        return true;
    }
    return false;
}

void TCcCustomEdit::keyPressEvent(QKeyEvent* event)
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
    // Only a key that put text in may move on from the full edit on its release: a key that a
    // full edit refused stays there.
    const QString before = text();
    QLineEdit::keyPressEvent(event);
    m_keyDownSeen = text() != before;
}

void TCcCustomEdit::keyReleaseEvent(QKeyEvent* event)
{
    QLineEdit::keyReleaseEvent(event);
    // A held key sends repeated releases; only the real one may move the focus, and once at most.
    if (!m_keyDownSeen || event->isAutoRepeat())
        return;
    m_keyDownSeen = false;
    // Moves on when the cursor stands at the limit: with a limit of 6, after the sixth character
    // and not after a correction in the middle.
    if (hasFocus() && m_editLength != 0 && m_maxLength > 0 && !hasSelectedText() && cursorPosition() == m_maxLength)
        CcUi::Guard([this] { AdvanceFromFullEdit(this); });
}

// ---- TCcDBEdit

TCcDBEdit::TCcDBEdit(QWidget* parent) : TCcCustomEdit(parent)
{
    // Stays read-only until focusInEvent finds that the field can be modified or the link reports
    // editing.
    QLineEdit::setReadOnly(true);
    m_fieldLink.OnDataChange = [this] { DataChange(); };
    m_fieldLink.OnEditingChange = [this] {
        QLineEdit::setReadOnly(!m_fieldLink.Editing());
        // A cancelled or saved record: its list no longer belongs over the form.
        if (!m_fieldLink.Editing())
            HidesOwnHint();
    };
    m_fieldLink.OnUpdateData = [this] { UpdateData(); };
    // Text changed by the user in any way (typing, pasting) puts the record into edit state.
    connect(this, &QLineEdit::textEdited, this, [this] { CcUi::Guard([this] { m_fieldLink.Edit(); }); });
}

void TCcDBEdit::SetDataSource(TDataSource* source) { m_fieldLink.SetDataSource(source); }

void TCcDBEdit::SetDataField(const QString& name)
{
    m_fieldLink.SetFieldName(name);
    ApplyLengthRule();
}

void TCcDBEdit::SetReadOnly(bool readOnly)
{
    m_fieldLink.SetReadOnly(readOnly);
    // The line edit follows the link's editing state and not the argument, so lifting the ban does
    // not open a record at rest.
    QLineEdit::setReadOnly(!m_fieldLink.Editing());
}

void TCcDBEdit::ApplyLengthRule()
{
    const TField* field = m_fieldLink.Field();
    // A limit that only repeats the field's size is dropped. DataChange takes that size as
    // m_editLength, and CodeEnter sets the limit from it.
    if (MaxLength() > 0 && field != nullptr && field->DataType() == ftString && field->Size() == MaxLength())
        SetMaxLength(0);
}

void TCcDBEdit::DataChange()
{
    // Set while SelectCurrentCode puts the record into edit state: loading the old value then
    // would move the code table off the row the user has just picked.
    if (m_dataChanging)
        return;
    TField* field = m_fieldLink.Field();
    if (field == nullptr) {
        ShowText(QString());
        return;
    }
    SetEditLength(IsTextType(field->DataType()) ? field->Size() : 0);
    TClientDataSet* table = CodeTable();
    if (table == nullptr) {
        ShowText(field->AsString());
        return;
    }
    // A filter left from typing could hide the record's code, so it is off for the search and
    // comes back only if the edit must filter.
    table->SetFiltered(false);
    // A field holding 12 shows the text of that row; a code without a row is shown as it is
    // stored.
    if (LocateCode(field->AsString(), false))
        ShowText(TextField()->AsString());
    else
        ShowText(field->AsString());
    if (MustFilter())
        table->SetFiltered(true);
}

void TCcDBEdit::ShowText(const QString& value)
{
    // Stepping through records shows many fields unchanged: setting the same text would only
    // lay it out again. An edit at rest (cursor at the end, nothing selected, nothing to undo)
    // is left as it is, which is all setText would make of it.
    if (value == text() && cursorPosition() == text().size() && !hasSelectedText() && !isUndoAvailable()
        && !isRedoAvailable() && !isModified())
        return;
    setText(value);
}

void TCcDBEdit::UpdateData()
{
    TField* field = m_fieldLink.Field();
    if (field == nullptr)
        return;
    // In the other modes the edit shows a name, so the field gets the accepted code instead of the
    // text.
    if (KeyMode() == kmNone || KeyMode() == kmOther)
        field->SetAsString(text());
    else
        field->SetAsString(AcceptedValue());
}

void TCcDBEdit::Change()
{
    m_fieldLink.Modified();
    TCcCustomEdit::Change();
}

void TCcDBEdit::BeginEdit() { m_fieldLink.Edit(); }

void TCcDBEdit::SelectCurrentCode()
{
    WithFlag(m_dataChanging, [this] { CcUi::Guard([this] { m_fieldLink.Edit(); }); });
    TCcCustomEdit::SelectCurrentCode();
}

void TCcDBEdit::focusInEvent(QFocusEvent* event)
{
    // Read before the base method sets m_entered.
    const bool entering = !m_entered;
    if (entering) {
        m_editFocused = true;
        CcUi::Guard([this] { m_fieldLink.Reset(); });
        // The field may be typed into at once; the first key puts the record into edit state.
        if (m_fieldLink.CanModify())
            QLineEdit::setReadOnly(false);
    }
    TCcCustomEdit::focusInEvent(event);
}

void TCcDBEdit::focusOutEvent(QFocusEvent* event)
{
    // Read before the base method clears m_entered. That method also runs CodeExit, so the
    // accepted value is settled before UpdateRecord asks for it.
    const bool leaving = CcUi::IsRealFocusChange(event) && m_entered;
    TCcCustomEdit::focusOutEvent(event);
    if (!leaving)
        return;
    CcUi::Guard([this] {
        TClientDataSet* dataSet = m_fieldLink.Active() ? m_fieldLink.DataSet() : nullptr;
        if (dataSet == nullptr || (dataSet->State() != dsEdit && dataSet->State() != dsInsert)) {
            m_editFocused = false;
            QLineEdit::setReadOnly(!m_fieldLink.Editing());
            return;
        }
        try {
            // If the value cannot be stored, the user is put back in the edit with the text
            // selected, and the exception goes on. Reset and OnAfterExit run only after success.
            m_fieldLink.UpdateRecord();
        } catch (...) {
            Refocus(true);
            throw;
        }
        m_editFocused = false;
        m_fieldLink.Reset();
        if (OnAfterExit)
            OnAfterExit(this);
    });
}

void TCcDBEdit::keyPressEvent(QKeyEvent* event)
{
    if (SwallowsOverflowKey(this, *event)) {
        event->accept();
        return;
    }
    CcUi::Guard([&] { DataEditKeyDown(m_fieldLink, *event, EnableCopy()); });
    m_keyDownSeen = false;
    bool consumed = false;
    // DataEditKeyPress gets only the keys that HandleKeyDown leaves over.
    CcUi::Guard([&] { consumed = HandleKeyDown(event) || DataEditKeyPress(*this, m_fieldLink, *event); });
    if (consumed) {
        event->accept();
        return;
    }
    const QString before = text();
    QLineEdit::keyPressEvent(event);
    // As in the base class, only a key that changed the text may move on when it is released.
    m_keyDownSeen = text() != before;
}
