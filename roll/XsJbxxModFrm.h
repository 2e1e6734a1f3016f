#pragma once
// TXsJbxxModForm ("批量修改学生信息"): chosen fields of the students of one or more classes of a
// grade changed in a sheet. Step 1 chooses the fields, step 2 the classes, step 3 shows one row
// per student: cells of fields the user may not change are locked and shaded; cut, copy and
// paste move tab-separated text through the clipboard; the checks of the student record run
// before the save, and the changed students go to the server in one change set.
#include "core/forms/DialogFrm.h"

#include "exchange/ImportItems.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

class QListWidget;
class QStackedWidget;
class QTableView;
class QTableWidget;

// The sheet: row 0 the titles, row r the r-th loaded student, column c the c-th descriptor.
class TModSheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ImportItems::TFieldList Columns;
    // Called after every change of a cell's text.
    std::function<void()> OnCellChanged;

    void Reset(const QList<QStringList>& ARows);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    bool Locked(int ACol) const;
    // Data rows count from 0.
    int DataRows() const { return int(m_rows.size()); }
    QString Cell(int ARow, int ACol) const;
    void SetCell(int ARow, int ACol, const QString& AText);

private:
    QList<QStringList> m_rows;
};

class TXsJbxxModForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TXsJbxxModForm(QWidget* parent = nullptr);
    ~TXsJbxxModForm() override;

    // ---- Inputs
    QString ImeName, SchoolCode, GradeCode, ClassType, HkszdSelectMb, XzSelectMb;
    bool AllEditable = false;
    TClientDataSet* StudentDataSet = nullptr;
    TClientDataSet* FieldRights = nullptr;
    TClientDataSet* RequiredFields = nullptr;

    // ---- State
    TClientDataSet cdsClass;
    TClientDataSet Students; // the loaded records, class by class, in the sheet's row order
    TModSheetModel Sheet;
    bool SheetModified = false;
    bool SheetChecked = false;
    bool DataSaved = false;
    QString SameSexBirth; // "SF_SFZ_SAME_XBCSRQ", read once

    // ---- Layout
    QStackedWidget* pgcStep = nullptr;
    QListWidget* lstSrcField = nullptr;
    QListWidget* lstDstField = nullptr;
    QTableWidget* dbgClass = nullptr;
    QTableView* sheet = nullptr;

    bool CanEditField(const QString& AFieldName) const;
    bool IsRequiredModifyField(const QString& AFieldName) const;
    void ListModifiableFields();
    void LoadClasses();
    void GoStep2();
    void GoStep3();
    void BackToStep2();
    // The text of a cell as it is saved: trimmed; blanks inside removed in number and name columns.
    QString ReadCell(int ARow, int ACol) const;
    // A column's value of a data row: the cell when the field is a column, else the loaded record.
    QString ColumnValue(int ARow, const QString& AFieldName) const;
    void CheckSheet();
    void actCheckExecute();
    void actSaveExecute();
    // The student of the sheet's data row ARow (Students' current record) saved as his own change
    // set through the work dataset; an unchanged student sends nothing. Answers the server's
    // refusal, empty when saved.
    QString SaveStudentRow(TClientDataSet& AWork, int ARow);
    void actSaveAsExecute();
    void actRowHeightExecute();
    void actColWidthExecute();
    void actCopyExecute();
    void actCutExecute();
    void actPasteExecute();
    void actInitSexExecute();
    void actInitBirthExecute();
    void actInitPlacesExecute();
    void reject() override;

private:
    QString CodeTableOf(const ImportItems::TFieldItem& AItem) const;
    QString CellText(const ImportItems::TFieldItem& AItem, const QString& AValue) const;
    QString StoredValue(const ImportItems::TFieldItem& AItem, const QString& AText) const;
    [[noreturn]] void RaiseSheetCellError(int ARow, int ACol, const QString& AText);
    void SelectCell(int ARow, int ACol);
    // The sex or birth date of every row from its sound identity-card number.
    void FillFromIdCard(const char* AField, const char* ANotChosen, const char* ALocked, const char* AQuestion, const char* ADone,
                        bool ASex);
    void CellsChanged();
    // The selected rectangle: first and last data row and column (false when none).
    bool Selection(int& ATop, int& ALeft, int& ABottom, int& ARight) const;
};

int ShowXsJbxxModForm(const QString& ImeName, const QString& SchoolCode, const QString& GradeCode, const QString& ClassType,
                      const QString& HkszdSelectMb, const QString& XzSelectMb, bool AllEditable, TClientDataSet* StudentDataSet,
                      TClientDataSet* FieldRights, TClientDataSet* RequiredFields);
