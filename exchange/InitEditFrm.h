#pragma once
// TInitEditForm ("成绩批量设置" and the like): sets one column of a page's dataset to one value
// for every student the user ticks. Each settable item names its field, and may offer the values
// of a code table (its second column, optionally filtered). The grade entry, the graduation
// destinations and the evaluation pages open it through ShowInitEdit.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QList>
#include <functional>
#include <QStringList>

class QComboBox;
class QPushButton;
class QRadioButton;
class QWidget;
class TDBGridEhVorendEx;

// One settable item; the lists of ShowInitEdit give one entry per field.
struct TInitEditItem {
    QString Field;
    QString CodeTable; // "MB_JFDJ"; empty: the value is typed freely
    bool UseFilter = false;
    QString Filter;    // on the code table, "JFLXM='02'"
    QString Caption;
    bool AllowMaintain = false; // "代码维护" may be used
    // The code-table source whose filter the dialog sets ("dsJFDJ1"); empty: the table's shared
    // source ("dsJFDJ"), where the filter stays for the next user of that source.
    QString Source;
    // Why a value may not be set (empty: it may), asked before the question; none: any value.
    std::function<QString(const QString&)> Refusal;
};

class TInitEditForm : public TDialogForm {
    Q_OBJECT
public:
    TInitEditForm(TClientDataSet* Target, const QList<TInitEditItem>& Items, QWidget* parent = nullptr);
    ~TInitEditForm() override;

    TClientDataSet cdsStudent; // SELECT, XM, XH, BNBH
    TDataSource dsStudent;
    TDBGridEhVorendEx* dbgResult = nullptr;
    QPushButton* btnSelect = nullptr;   // "全选"
    QPushButton* btnUnSelect = nullptr; // "全不选"
    QWidget* pnlItem = nullptr;
    QList<QRadioButton*> Radios;
    QComboBox* cobInit = nullptr;
    QPushButton* btnMan = nullptr;  // "代码维护"
    QPushButton* btnInit = nullptr; // "开始批量设置"

    int SelectedItem = -1;
    bool CodesMaintained = false;

    // One row per student of Students, all ticked, the first current.
    void FillStudents(TClientDataSet& Students);
    void SelectItem(int i);
    void actInitExecute();
    void actManExecute();

protected:
    // The values the combo offers for item i: its code table's texts.
    virtual void OfferValues(int i);
    // What item i's field is set to for the chosen text: the text itself.
    virtual QString StoredValue(int i, const QString& text);
    // The item's code table, filtered as the item says; nullptr when it has none.
    TClientDataSet* ItemCodes(int i, bool required);
    void FillCombo(TClientDataSet* codes);
    const TInitEditItem& Item(int i) const { return m_items[i]; }

private:
    TClientDataSet* m_target;
    QList<TInitEditItem> m_items;
};

// The items of the lists ShowInitEdit takes.
QList<TInitEditItem> InitEditItems(const QStringList& Fields, const QStringList& CodeTables, const QStringList& UseFilter,
                                   const QStringList& Filters, const QStringList& Captions, const QStringList& AllowMaintain);
// Shows the dialog made with its items over Students' rows; returns CodesMaintained.
bool RunInitEdit(TInitEditForm& Form, const QString& Caption, TClientDataSet* Students);

// Lists shorter than Fields read as empty; "1" marks UseFilter and AllowMaintain. Returns
// CodesMaintained: a code table was changed through "代码维护".
bool ShowInitEdit(const QString& Caption, TClientDataSet* Target, TClientDataSet* Students, const QStringList& Fields,
                  const QStringList& CodeTables, const QStringList& UseFilter, const QStringList& Filters,
                  const QStringList& Captions, const QStringList& AllowMaintain);
