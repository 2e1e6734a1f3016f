#pragma once
// The code-bound edits. A TCcCustomEdit is a labelled edit that can be bound to a cached code
// table (a TCcClientDataSet behind MBSource): while the user types the code or the pinyin
// initials the table is filtered to the matching rows (shown in the hint window or a grid);
// exactly one remaining row moves the focus on; leaving takes the table's current row (the edit
// then shows the row's text and keeps its code as its value); a code that matches nothing
// clears the edit and keeps the focus without a message. kmSX walks province, city and county.
// Without a code table the edits are plain labelled edits with key filtering and Enter-to-next.
// TCcDBEdit writes the value into a field of a record.
#include "platform/dataset/AppError.h"
#include "core/CcClientDataSet.h"
#include "core/widgets/CcDataLink.h"
#include "core/widgets/CcLabel.h"
#include "core/widgets/InputMethodUtils.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>

class TCcHintWnd;
class THlSortDBGrid;
class TDataSource;

enum TKeyMode { kmNone, kmMB, kmSX, kmXX, kmOther, kmSpecialLookup, kmLookup };
enum TKeySet { ksNone, ksAlpha, ksNumber, ksAlNum, ksReal, ksPhone, ksSFZ };
enum TDataSetType { dstTable, dstQuery, dstClientDataSet };

class EInvalidDataSetType : public AppError {
public:
    EInvalidDataSetType() : AppError(QStringLiteral("请选用CC系列的DataSet配合CcEdit使用"), QStringLiteral("EInvalidDataSetType")) {}
};

class EInvalidReal : public AppError {
public:
    EInvalidReal() : AppError(QStringLiteral("输入非法实数！"), QStringLiteral("EInvalidReal")) {}
};

// The characters a key set lets through besides Backspace and Enter; empty for ksNone.
QString CcKeySetChars(TKeySet keySet);
// Key when it is in the set (Backspace and Enter always are; ksNone lets everything through),
// else the null character.
QChar FilterKeyChar(QChar key, TKeySet keySet);
// What a key set takes, in the words shown when a key outside it is pressed ("只能输入数字").
QString KeySetWords(TKeySet keySet);
// Every character of text is in the set (an empty text gives true).
bool AllCharsInSet(const QString& text, TKeySet keySet);
// Sends the edit an Enter key press without modifiers, which moves the focus to the next control.
void SendEditReturnKey(QWidget* edit);
void SetDataSetFilterText(TClientDataSet* dataSet, TDataSetType kind, const QString& text);
void SetDataSetFilterType(TClientDataSet* dataSet, TDataSetType kind, TFilterType filterType);
// Locates value in the column; any error gives false.
bool LocateCodeValue(TClientDataSet* dataSet, const QString& fieldName, const QString& value);

// The link of an edit to its code table: the table's code and text columns by name.
class TCcEditDataLink : public TDataLink {
public:
    explicit TCcEditDataLink(class TCcCustomEdit* edit) : m_edit(edit) {}
    QString MBFieldName() const { return m_mbFieldName; }
    void SetMBFieldName(const QString& name);
    QString SMFieldName() const { return m_smFieldName; }
    void SetSMFieldName(const QString& name);
    // The resolved columns of the open table; AppError naming the edit when a named column is missing.
    TField* MBField() const;
    TField* SMField() const;

protected:
    void ActiveChanged() override;

private:
    TField* Resolve(const QString& name) const;
    class TCcCustomEdit* m_edit;
    QString m_mbFieldName;
    QString m_smFieldName;
};

class TCcCustomEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCcCustomEdit(QWidget* parent = nullptr);
    ~TCcCustomEdit() override;

    // ---- Label
    TBoundLabel* EditLabel() const { return m_label; }
    TLabelPosition LabelPosition() const { return m_label->Position(); }
    void SetLabelPosition(TLabelPosition position) { m_label->SetPosition(position); }
    int LabelSpacing() const { return m_label->Spacing(); }
    void SetLabelSpacing(int spacing) { m_label->SetSpacing(spacing); }

    // ---- Properties
    TCcHintWnd* CcHintWnd() const;
    void SetCcHintWnd(TCcHintWnd* hintWnd);
    TDataSetType DataSetType() const { return m_dataSetType; }
    // A grid that shows the code table instead of the hint window.
    THlSortDBGrid* DBGrid() const;
    void SetDBGrid(THlSortDBGrid* grid);
    int EditLength() const { return m_editLength; }
    void SetEditLength(int length);
    bool EnableCopy() const { return m_enableCopy; }
    void SetEnableCopy(bool enable) { m_enableCopy = enable; }
    TKeyMode KeyMode() const { return m_keyMode; }
    // kmNone unbinds the code table; kmMB, kmSX and the lookups also take the key set ksAlNum,
    // kmSX the filtered entry (MustFilter). Set the key mode before the other properties.
    void SetKeyMode(TKeyMode mode);
    TKeySet KeySet() const { return m_keySet; }
    void SetKeySet(TKeySet keySet);
    // eiAuto: the input method is off for a key set or a code key mode, on otherwise.
    TEditInput EditInput() const { return m_editInput; }
    void SetEditInput(TEditInput input);
    QString MBFieldName() const { return m_mbLink.MBFieldName(); }
    void SetMBFieldName(const QString& name);
    QString SMFieldName() const { return m_mbLink.SMFieldName(); }
    void SetSMFieldName(const QString& name);
    TDataSource* MBSource() const { return m_mbLink.DataSource(); }
    // Binds the code table while the key mode is not kmNone; a table that is not a Cc dataset is
    // unbound again and EInvalidDataSetType raised.
    void SetMBSource(TDataSource* source);
    bool MustFilter() const { return m_mustFilter; }
    void SetMustFilter(bool mustFilter) { m_mustFilter = mustFilter; }
    bool UsingDefaultField() const { return m_usingDefaultField; }
    void SetUsingDefaultField(bool value);
    bool UsingDefaultLength() const { return m_usingDefaultLength; }
    void SetUsingDefaultLength(bool value);
    // The longest text the user may type; 0: no limit. Text set by the program is never cut.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length);

    // The value of the edit: the code for kmMB, kmSX and kmLookup, the text for kmOther, the
    // typed text for kmNone. It changes only when the edit is left.
    QString AcceptedValue() const { return m_acceptedValue; }

    std::function<void(QObject* sender)> OnAfterExit;
    std::function<void(QObject* sender, bool& isEnter)> OnBeforeEnter;
    std::function<void(QObject* sender)> OnChange;
    std::function<void(QObject* sender)> OnExit;

    // ---- Operations
    bool LocateCode(const QString& code, bool nearest);
    bool IsCodeTableActive() const;
    bool HasHintWindow() const;
    void ApplyDefaultFields();
    void ApplyDefaultLength();
    void CheckDataSetType();
    // The code table (nullptr when none is bound and open).
    TClientDataSet* CodeTable() const;
    // Takes the code table's current row (the hint window's double click).
    virtual void SelectCurrentCode();

protected:
    virtual void DoAfterExit();
    virtual void DoBeforeEnter(bool& isEnter);
    virtual void BeginEdit() {}
    virtual void Change();
    // The key handling of the Cc edits; false when the key was consumed.
    bool HandleKeyDown(QKeyEvent* event);
    void CodeEnter();
    void CodeExit();
    // Hides the hint window when it shows this edit's list; false when it did not.
    bool HidesOwnHint();

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    // Gives the focus back to this edit from inside its own exit (no new entry).
    void Refocus(bool selectAll);
    void MoveFocus(bool next);
    void SetTextInternal(const QString& text);
    bool InternalChange() const { return m_internalChange; }
    void AcceptCurrentCode();
    void SelectCodeRow();
    void SelectRegionRow();
    // The code table's code and text columns.
    TField* CodeField() const;
    TField* TextField() const;
    // Entered by a real focus change (not a window activation, not a refocus from the exit).
    bool m_entered = false;
    // A key went down in this edit since it was entered (its key-up may then move on).
    bool m_keyDownSeen = false;

private:
    friend class TCcEditDataLink;
    void TextChanged();
    void Refilter(TClientDataSet* table, int tag, const QString& filterText, bool setCodeRule);
    void UpdateInputMethod();

    QPointer<TBoundLabel> m_label;
    TCcEditDataLink m_mbLink;
    QPointer<TCcHintWnd> m_hintWnd;
    QPointer<THlSortDBGrid> m_dbGrid;
    TDataSetType m_dataSetType = dstTable;
    int m_editLength = 0;
    int m_maxLength = 0;
    bool m_enableCopy = true;
    TKeyMode m_keyMode = kmNone;
    TKeySet m_keySet = ksNone;
    TEditInput m_editInput = eiAuto;
    bool m_mustFilter = false;
    bool m_usingDefaultField = true;
    bool m_usingDefaultLength = true;

    QString m_acceptedValue;
    bool m_pinyinTyped = false;
    bool m_tableNavigated = false;
    bool m_internalChange = false;
    bool m_hintShowing = false;
    bool m_refocusing = false;
    static constexpr int PageRows = 19;
};

class TCcEdit : public TCcCustomEdit {
    Q_OBJECT
public:
    explicit TCcEdit(QWidget* parent = nullptr) : TCcCustomEdit(parent) {}
};

class TCcDBEdit : public TCcCustomEdit {
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TCcDBEdit(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return m_fieldLink.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_fieldLink.FieldName(); }
    void SetDataField(const QString& name);
    TField* Field() const { return m_fieldLink.Field(); }
    // The read-only flag of the field link; the edit itself is writable only while the link edits.
    bool ReadOnly() const { return m_fieldLink.ReadOnly(); }
    void SetReadOnly(bool readOnly);
    TFieldDataLink& FieldLink() { return m_fieldLink; }

    // Fires after the record was updated on leaving (only when the dataset was editing).
    std::function<void(QObject* sender)> OnAfterExit;

    void SelectCurrentCode() override;

protected:
    void DoAfterExit() override {}
    void BeginEdit() override;
    void Change() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DataChange();
    void ShowText(const QString& value);
    void UpdateData();
    void ApplyLengthRule();

    TFieldDataLink m_fieldLink;
    bool m_editFocused = false;
    bool m_dataChanging = false;
};
