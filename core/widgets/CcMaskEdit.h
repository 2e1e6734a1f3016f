#pragma once
// The mask and date edits. TCcCustomMaskEdit is a labelled masked edit with the Cc keyboard
// conventions (Enter to the next field, Shift+Enter back, a full field moves on, Space repeats
// the text of the last exit). TCcCustomDateEdit checks its date on leaving: "2003/09" becomes
// "2003/09/01"; an impossible date, a year below MinYear and (with EnableToday) a date after
// today are refused with the edit focused and its text selected (the last two only when typed).
// TCcDBDateEdit writes the date into a date field of a record.
#include "platform/dataset/AppError.h"
#include "core/widgets/CcDataLink.h"
#include "core/widgets/CcLabel.h"
#include "platform/dataset/DateTime.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>

class TDataSource;

class EInvalidDate : public AppError {
public:
    explicit EInvalidDate(const QString& message) : AppError(message, QStringLiteral("EInvalidDate")) {}
};

// True for the blank texts of the date masks ("    /  /  ", "    -  -  ", "    .  .  ").
bool IsBlankDate(const QString& text);

class TCcCustomMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCcCustomMaskEdit(QWidget* parent = nullptr);
    ~TCcCustomMaskEdit() override;

    TBoundLabel* EditLabel() const { return m_label; }
    TLabelPosition LabelPosition() const { return m_label->Position(); }
    void SetLabelPosition(TLabelPosition position) { m_label->SetPosition(position); }
    int LabelSpacing() const { return m_label->Spacing(); }
    void SetLabelSpacing(int spacing) { m_label->SetSpacing(spacing); }
    bool EnableCopy() const { return m_enableCopy; }
    void SetEnableCopy(bool enable) { m_enableCopy = enable; }

    // The text as the mask shows it, blank positions as spaces ("    /  /  " when empty).
    QString Text() const;
    void SetText(const QString& text);
    // The mask's length, or the length limit of an unmasked edit; 0: none.
    int MaxLength() const;
    QString LastText() const { return m_lastText; }

    std::function<void(QObject* sender)> OnExit;

protected:
    // The exit work of the edit (the mask edit: remembers the text); may raise.
    virtual void DoExit();
    virtual void DoEnter() {}
    // The Cc movement keys; true when the key was consumed.
    bool HandleKeyDown(QKeyEvent* event);
    void Refocus();

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    bool m_entered = false;
    bool m_keyDownSeen = false;

private:
    QPointer<TBoundLabel> m_label;
    bool m_enableCopy = false;
    bool m_refocusing = false;
    QString m_lastText;
};

class TCcCustomDateEdit : public TCcCustomMaskEdit {
    Q_OBJECT
public:
    explicit TCcCustomDateEdit(QWidget* parent = nullptr);

    int MinYear() const { return m_minYear; }
    void SetMinYear(int year) { m_minYear = year; }
    bool EnableToday() const { return m_enableToday; }
    void SetEnableToday(bool enable) { m_enableToday = enable; }
    // The date parsed at the last exit.
    QDate DateValue() const { return m_dateValue; }

    std::function<void(QObject* sender)> OnAfterExit;

protected:
    void DoExit() override;
    virtual void DoAfterExit();

private:
    int m_minYear = 1900;
    bool m_enableToday = true;
    QDate m_dateValue;
};

class TCcDateEdit : public TCcCustomDateEdit {
    Q_OBJECT
public:
    explicit TCcDateEdit(QWidget* parent = nullptr) : TCcCustomDateEdit(parent) {}
};

class TCcDBDateEdit : public TCcCustomDateEdit {
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TCcDBDateEdit(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return m_fieldLink.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_fieldLink.FieldName(); }
    // Raises EInvalidDate when the dataset is open and the field is not a date field.
    void SetDataField(const QString& name);
    TField* Field() const { return m_fieldLink.Field(); }
    bool ReadOnly() const { return m_fieldLink.ReadOnly(); }
    void SetReadOnly(bool readOnly);
    TFieldDataLink& FieldLink() { return m_fieldLink; }
    void CheckDateField(const QString& fieldName);

protected:
    void DoEnter() override;
    void DoExit() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DataChange();
    void UpdateData();

    TFieldDataLink m_fieldLink;
    bool m_editFocused = false;
    bool m_settingText = false;
};
