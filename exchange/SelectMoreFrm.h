#pragma once
// TSelectMoreForm: ticks any number of rows of a caller's dataset (its integer field "SELECT",
// 1 ticked). The dialog owns no data: the ticks stay in the caller's dataset, which then acts on
// the ticked rows. The course copies, the practice copies and the rights editors open it.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/DataSource.h"

class QLabel;
class QPushButton;
class TClientDataSet;
class TDBGridEhVorendEx;

class TSelectMoreForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSelectMoreForm(TClientDataSet* DataSet, QWidget* parent = nullptr);
    ~TSelectMoreForm() override;

    QLabel* lblHint = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;
    QPushButton* btnSelectAll = nullptr; // "全选"
    QPushButton* btnNotSelect = nullptr; // "全不选"
    QPushButton* btnInvert = nullptr;    // "反选", shown where the caller offers it
    TDataSource dsResult;
    QString EmptyMessage; // raised by OK with nothing ticked; empty: OK closes all the same

    void actSelectAllExecute();
    void actNotSelectExecute();
    // Every tick turned over; the first row current.
    void actInvertExecute();
    void actOkExecute();
    void actOkUpdate();

private:
    bool HasRecords() const;
    TClientDataSet* m_dataSet;
};

// Marking 0 unticks every row, 1 ticks every row, anything else keeps the caller's ticks. Every
// visible field is a read-only column but "SELECT", the check column. Returns the dialog's result
// (QDialog::Accepted for OK). AInvert adds "反选".
int ShowSelectMore(TClientDataSet* DataSet, int Marking, const QString& Caption, const QString& Hint, const QString& EmptyMessage,
                   bool AInvert = false);
