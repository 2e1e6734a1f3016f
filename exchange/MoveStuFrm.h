#pragma once
// TMoveStuForm: moves one student's archive from the record server of the county he leaves to
// the one of the county he joins. The source server names the tables; the dialog reads each
// table's rows there in key-ordered batches and saves them on the target as new rows, shows per
// table how many rows had to move and how many arrived, and cannot be closed while it runs. It
// ends with OK only when every table arrived whole; anything else is the abort result, after which
// the caller leaves the move unfinished.
#include "core/forms/DialogFrm.h"

#include <QElapsedTimer>
#include <QHash>

#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class TClientDataSet;
class TDataSource;
class TDBGridEhVorendEx;

class TMoveStuForm : public TDialogForm {
    Q_OBJECT
public:
    static constexpr int mrAbort = 3;

    explicit TMoveStuForm(QWidget* parent = nullptr);
    ~TMoveStuForm() override;

    QString StudentNo, SourceSxm, TargetSxm, SourceAddress, TargetAddress;
    int BatchSize = 10;
    bool Started = false;
    bool Running = false;
    std::unique_ptr<TClientDataSet> cdsTable; // the grid: one row per table with its progress
    std::unique_ptr<TDataSource> dsTable;
    TDBGridEhVorendEx* dbgResult = nullptr;
    QProgressBar* ProgressTotal = nullptr;
    QProgressBar* ProgressDetail = nullptr;
    QCheckBox* cktNotWait = nullptr;
    QLabel* lblStuCount = nullptr;

    void ReadBatchSize();
    // The whole run, the batch size read first.
    void RunMigration();
    // Every table and sub-table of the list that the run may visit, each with its key column.
    static void ListedTables(TClientDataSet& List, QStringList& Names, QStringList& Keys);
    // One row per table of the list, not yet started.
    void FillTableGrid(TClientDataSet& List);
    // Asks the source once for every table and sub-table the run may visit (there, and his rows
    // in it) and the target once for those the source has (there, and his rows cleared), so that
    // only the tables holding his rows cost calls of their own.
    void SurveyTables(const QStringList& Names, const QStringList& Keys);
    // "源服务器不存在"/"目标服务器不存在" ("分" for a sub-table) "表:" name, or "" when both have it.
    QString CheckTablePair(const QString& Name, bool IsSub);
    // Moves the rows of one table, adding to the running totals; the failure's text or "".
    QString MigrateTable(const QString& Name, const QString& Key, int& Total, int& Saved);
    void MigrateSubTables(const QString& Name, const QString& Key, bool ByTerm, int& Total, int& Saved);
    void SetTableState(const QString& TableName, const QString& State, const QString& Error, int Total, int Saved);
    void SumCounts(int& Total, int& Saved) const;
    // Every table arrived: no error recorded and as many rows saved as counted.
    bool Complete() const;
    void actOkExecute();

    // The names of a table's earlier periods, from the one before the session's back to 2004/2005
    // (by school year "_2006", by term "_20061"/"_20062"); none for a year that cannot be read.
    static QStringList SubTableNames(const QString& Name, bool ByTerm, const QString& XN, const QString& XQ);

    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QByteArray Open(int Op, const QString& Address, const QString& Table = {}, const QString& Key = {}, const QString& LastKey = {});
    // The batch's rows as new rows of the container; the batch's last key, as the next read asks.
    QString FillContainer(TClientDataSet& Batch, TClientDataSet& Container);
    // What the two servers answered for a table or sub-table.
    struct TablePair {
        bool OnSource = false, OnTarget = false;
        int Count = 0;                   // his rows on the source
        QString SourceError, TargetError; // why the source could not count or the target clear
    };
    QHash<QString, TablePair> m_pairs;
    std::pair<QString, QByteArray> m_firstBatch; // a table's first batch, read beside the target's clearing
    QString m_current;       // the table list row's table whose state the sub-tables report on
    bool m_finished = false; // ended by the run or by the button; nothing else closes it
    QElapsedTimer m_painted; // since the grid's progress was last painted
};

// A run over many students lets a student's dialog go and makes the next one while the servers
// still work on him (Drop and Make, as the work beside those calls): ShowMoveStuForm takes the
// dialog made ahead and leaves the one it used here. What is left goes with the run.
class TMoveStuFormSpare {
public:
    void Make();
    // The dialog made ahead, or a new one.
    std::unique_ptr<TMoveStuForm> Take();
    // The used dialog stays until Drop.
    void Retire(std::unique_ptr<TMoveStuForm> Used);
    void Drop();

private:
    std::unique_ptr<TMoveStuForm> m_form, m_used;
};

// Opens the dialog for one student (Index of Count), returns OK (QDialog::Accepted) or
// TMoveStuForm::mrAbort; on OK the totals over the tables and the automatic-continue choice. The
// dialog is Spare's when one was made ahead.
int ShowMoveStuForm(const QString& Caption, const QString& StudentNo, const QString& SourceAddress, const QString& TargetAddress,
                    const QString& SourceSxm, const QString& TargetSxm, int Index, int Count, int& TotalCount, int& SucCount,
                    bool& NotWait, TMoveStuFormSpare* Spare = nullptr);
