#pragma once
// The plain data-aware controls that data forms place beside the Cc edits: a memo, a check box
// and a combo box, each bound to one field of the current record through a TFieldDataLink. They
// show the field, put the record into edit state when the user changes them and write their
// value into the field when left (the check box at once).
#include "core/widgets/CcDataLink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>

class TDataSource;
class TTextLimit;

class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TDBMemo(QWidget* parent = nullptr);
    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source) { m_link.SetDataSource(source); }
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString& name) { m_link.SetFieldName(name); }
    bool ReadOnly() const { return m_link.ReadOnly(); }
    void SetReadOnly(bool readOnly);
    TFieldDataLink& FieldLink() { return m_link; }
    // The characters the field takes (0: unbounded); the memo refuses input past it.
    int MaxLength() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool ShowsAtRest(const QString& text) const;

    TFieldDataLink m_link;
    TTextLimit* m_limit;
    bool m_settingText = false;
};

class TDBCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);
    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source) { m_link.SetDataSource(source); }
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString& name) { m_link.SetFieldName(name); }
    bool ReadOnly() const { return m_link.ReadOnly(); }
    void SetReadOnly(bool readOnly) { m_link.SetReadOnly(readOnly); }
    // The field texts of the two states (the system's yes/no flags by default).
    QString ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const QString& value) { m_valueChecked = value; }
    QString ValueUnchecked() const { return m_valueUnchecked; }
    void SetValueUnchecked(const QString& value) { m_valueUnchecked = value; }
    TFieldDataLink& FieldLink() { return m_link; }

protected:
    void nextCheckState() override;

private:
    TFieldDataLink m_link;
    QString m_valueChecked = QStringLiteral("是");
    QString m_valueUnchecked = QStringLiteral("否");
};

class TDBComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TDBComboBox(QWidget* parent = nullptr);
    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source) { m_link.SetDataSource(source); }
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString& name) { m_link.SetFieldName(name); }
    bool ReadOnly() const { return m_link.ReadOnly(); }
    void SetReadOnly(bool readOnly);
    // A drop-down list: a value is only chosen from the items, never typed.
    bool ListOnly() const { return m_listOnly; }
    void SetListOnly(bool listOnly);
    TFieldDataLink& FieldLink() { return m_link; }
    void showPopup() override;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ApplyReadOnly();
    TFieldDataLink m_link;
    bool m_settingText = false;
    bool m_listOnly = false;
};
