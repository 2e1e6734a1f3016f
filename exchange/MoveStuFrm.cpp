/*
 * Moves one student's rows from a source server to a target server, table by table, in a dialog
 * that starts by itself once shown. RunMigration fetches the table list, SurveyTables asks both
 * servers about all tables and fills m_pairs, and MigrateTable then carries each table across in
 * batches, with the target saving one while the source reads the next. cdsTable is the shared
 * ledger: SetTableState writes states, errors and counts into it, and Complete and SumCounts read
 * the outcome back. Student, addresses and counties must be set before the dialog is shown, and a
 * form runs its migration only once.
 */
#include "exchange/MoveStuFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "protocol/Transfers.h"
#include "protocol/Values.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <utility>

namespace mv = protocol::pub_open_move_stu;

namespace {

const QString kMoving = QStringLiteral("迁移中...");
// Means that the walk has passed the table, not that it succeeded: rows with errors get it too, so
// Complete also looks at the error text and the counts.
const QString kDone = QStringLiteral("完成");
// The earliest period whose sub-tables exist.
constexpr int kFirstYear = 2004;

} // namespace

TMoveStuForm::TMoveStuForm(QWidget* parent) : TDialogForm(parent), cdsTable(std::make_unique<TClientDataSet>())
{
    setWindowTitle(QStringLiteral("学生档案迁移"));
    // No border icons: the dialog closes only by its button after the run, or by the run.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    cdsTable->SetName(QStringLiteral("cdsTable"));
    dsTable = std::make_unique<TDataSource>(cdsTable.get());
    dbgResult = new TDBGridEhVorendEx;
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    dbgResult->SetReadOnly(true);
    teqa::buildColumns(dbgResult, {{"ID", "序号"}, {"BZ", "数据名"}, {"MoveState", "状态"}, {"MoveError", "错误信息"},
                                   {"SucCount", "已迁移数"}, {"TotalCount", "需要迁移总记录数"}});
    dbgResult->SetDataSource(dsTable.get());
    BodyLayout()->addWidget(dbgResult, 1);

    auto* bottom = new QGridLayout;
    bottom->addWidget(new QLabel(QStringLiteral("当前学生/学生总数："), Body()), 0, 0);
    lblStuCount = new QLabel(Body());
    lblStuCount->setObjectName(QStringLiteral("lblStuCount"));
    bottom->addWidget(lblStuCount, 0, 1);
    cktNotWait = new QCheckBox(QStringLiteral("迁移完后自动进入下一步"), Body());
    cktNotWait->setObjectName(QStringLiteral("cktNotWait"));
    bottom->addWidget(cktNotWait, 0, 2);
    ProgressTotal = new QProgressBar(Body());
    ProgressTotal->setObjectName(QStringLiteral("ProgressTotal"));
    bottom->addWidget(ProgressTotal, 1, 0, 1, 3);
    ProgressDetail = new QProgressBar(Body());
    ProgressDetail->setObjectName(QStringLiteral("ProgressDetail"));
    bottom->addWidget(ProgressDetail, 2, 0, 1, 3);
    BodyLayout()->addLayout(bottom);

    actOk->setText(QStringLiteral("关闭并继续下一步"));
    bbtnOk->setToolTip(QStringLiteral("关闭当前窗体并继续下一步操作"));
    bbtnCancel->hide();
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    resize(760, 460);
}

TMoveStuForm::~TMoveStuForm() = default;

// Lists the sub-tables of the periods before the given one, newest first. With current year 2006
// and table T, the yearly walk gives T_2005 and T_2004, and 2003 ends it. By term the name also
// carries 1 for 上 and 2 otherwise, so T_20052 comes before T_20051.
QStringList TMoveStuForm::SubTableNames(const QString& Name, bool ByTerm, const QString& XN, const QString& XQ)
{
    QStringList names;
    QString xn = XN, xq = XQ;
    // An empty or unreadable year ends the walk at once; so does any year before the first.
    for (int guard = 0; guard < 200; ++guard) {
        // Stepping back comes before naming, so the current period itself is not listed. The
        // loop's limit of 200 steps ends the walk even if the year should not go down.
        if (ByTerm) {
            QString xn2, xq2;
            PreviousTerm(xn, xq, xn2, xq2);
            xn = xn2;
            xq = xq2;
        } else {
            xn = PreviousSchoolYear(xn);
        }
        bool ok = false;
        const int year = xn.left(4).toInt(&ok);
        if (!ok || year < kFirstYear)
            break;
        names.append(Name + QLatin1Char('_') + xn.left(4)
                     + (ByTerm ? (xq == QStringLiteral("上") ? QStringLiteral("1") : QStringLiteral("2")) : QString()));
    }
    return names;
}

void TMoveStuForm::showEvent(QShowEvent* event)
{
    TDialogForm::showEvent(event);
    // A dialog can be shown more than once, but the rows must be moved only once.
    if (Started)
        return;
    Started = true;
    // Put off until the event loop runs again, so that the window is complete and painted before
    // the long work starts.
    QTimer::singleShot(0, this, [this] {
        UiSeams::Guard([this] {
            repaint();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            RunMigration();
        });
    });
}

void TMoveStuForm::reject()
{
    // Escape does not stop or leave a run; after it the button decides.
}

void TMoveStuForm::closeEvent(QCloseEvent* event)
{
    // Until done has run, closing the window is ignored, even after the migration itself has
    // ended.
    if (m_finished)
        TDialogForm::closeEvent(event);
    else
        event->ignore();
}

void TMoveStuForm::done(int r)
{
    // Set before the base finishes, so that a close event raised on the way out is accepted.
    m_finished = true;
    TDialogForm::done(r);
}

void TMoveStuForm::ReadBatchSize()
{
    bool ok = false;
    const int n = RemoteServerDataModule->GetSysConfig(QStringLiteral("MOVE_STU_COUNT_PER"), QStringLiteral("10")).trimmed().toInt(&ok);
    // Ten is both the fallback and the lower limit: "abc" and "5" give 10, "50" gives 50. There is
    // no upper limit here.
    BatchSize = ok && n > 10 ? n : 10;
}

// All the calls of the move share this one procedure and parameter set; Op decides what is asked
// and Address which server answers.
QByteArray TMoveStuForm::Open(int Op, const QString& Address, const QString& Table, const QString& Key, const QString& LastKey)
{
    return RemoteServerDataModule->OpenServerProc(mv::Proc,
                                                  teqa::sessionParams(mv::Proc, Op, protocol::Values<mv::Proc>{
                                                                                        {"from", SourceSxm}, {"to", TargetSxm},
                                                                                        {"XH", StudentNo}, {"table", Table},
                                                                                        {"key", Key}, {"lastkey", LastKey},
                                                                                        {"batch", BatchSize}}),
                                                  QStringLiteral("2"), Address);
}

void TMoveStuForm::RunMigration()
{
    // Holds off actOkExecute for as long as the tables are being walked.
    Running = true;
    ProgressTotal->setValue(0);
    dbgResult->setEnabled(false);
    bbtnOk->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool failed = false;
    try {
        // The batch size is read at home while the source lists the tables (after the sign-in
        // there that a first call to the source makes).
        QByteArray tables;
        RemoteServerDataModule->Overlap([&] { tables = Open(mv::Tables, SourceAddress); }, [this] { ReadBatchSize(); });
        TClientDataSet list;
        list.SetData(tables);
        // The grid is filled while the source counts his rows.
        QStringList names, keys;
        // Collected before the overlap, because this and FillTableGrid both move the cursor of
        // list.
        ListedTables(list, names, keys);
        // The walk below needs both results, m_pairs from the survey and the rows of the grid.
        RemoteServerDataModule->Overlap([&] { SurveyTables(names, keys); }, [&] { FillTableGrid(list); });
        ProgressTotal->setMaximum(list.RecordCount());
        int row = 0;
        for (list.First(); !list.Eof(); list.Next()) {
            ++row;
            const QString name = FieldText(list, "TableName"), key = FieldText(list, "TableKey");
            // Errors of sub-tables have no row of their own; MigrateSubTables writes them to the
            // row named here.
            m_current = name;
            int total = 0, saved = 0;
            ProgressDetail->setValue(0);
            SetTableState(name, kMoving, QString(), 0, 0);
            ProgressTotal->setValue(row);
            QString error = CheckTablePair(name, false);
            // A table missing on one side is recorded and the walk goes on. The error text alone
            // is enough to keep Complete from being true.
            if (!error.isEmpty()) {
                SetTableState(name, kDone, error, 0, 0);
                continue;
            }
            // total and saved go on growing through the sub-tables, so the row ends with the sums
            // of the whole family.
            error = MigrateTable(name, key, total, saved);
            if (!error.isEmpty()) {
                SetTableState(name, kDone, error, total, saved);
                continue;
            }
            // Reached only when the main table went across without error; otherwise its sub-tables
            // are left out.
            if (FieldText(list, "SFSUB") == QStringLiteral("是"))
                MigrateSubTables(name, key, FieldText(list, "SFSUB_XNXQ") == QStringLiteral("是"), total, saved);
            SetTableState(name, kDone, QString(), total, saved);
        }
    } catch (const SilentAbort&) {
        failed = true;
    } catch (...) {
        // Whatever stopped the list or an existence check leaves the move unfinished.
        failed = true;
    }
    // All exceptions were caught above, so the button, grid and cursor are restored on every path
    // before the dialog may close.
    cdsTable->First();
    bbtnOk->setEnabled(true);
    dbgResult->setEnabled(true);
    QApplication::restoreOverrideCursor();
    Running = false;
    // A failed run closes the dialog at once. Otherwise it closes by itself only if the box is
    // ticked and all went across; in the remaining cases it stays open for the user to read the
    // errors.
    if (failed)
        done(mrAbort);
    else if (cktNotWait->isChecked() && Complete())
        accept();
}

void TMoveStuForm::FillTableGrid(TClientDataSet& List)
{
    // The grid shows the list once it is whole, not row by row as it is copied in.
    cdsTable->DisableControls();
    // Covers a step that raises, which would otherwise leave the grid cut off from its data.
    auto shown = qScopeGuard([this] { cdsTable->EnableControls(); });
    cdsTable->Close();
    for (const auto& [name, type, size] : {std::tuple{"ID", ftInteger, 0}, {"BZ", ftString, 50}, {"TableName", ftString, 50},
                                           {"DstTableName", ftString, 50}, {"TableKey", ftString, 50}, {"MoveState", ftString, 50},
                                           {"MoveError", ftString, 300}, {"SucCount", ftInteger, 0}, {"SFSUB", ftString, 2},
                                           {"SFSUB_XNXQ", ftString, 2}, {"TotalCount", ftInteger, 0}})
        cdsTable->FieldDefs().Add(QLatin1String(name), type, size);
    cdsTable->CreateDataSet();
    // The state and the counts stay in sight beside the table's name; the errors take the rest.
    for (int c = 0; c < dbgResult->ColumnCount(); ++c) {
        const QString field = dbgResult->Column(c)->FieldName;
        dbgResult->setColumnWidth(c, field == QLatin1String("MoveError")    ? 200
                                     : field == QLatin1String("BZ")         ? 150
                                     : field == QLatin1String("TotalCount") ? 120
                                     : field == QLatin1String("ID")         ? 50
                                                                             : 80);
    }
    for (List.First(); !List.Eof(); List.Next()) {
        cdsTable->Append();
        // Copied by name, so the survey list must have all seven columns; the states and counts
        // are the ledger's own.
        for (const char* f : {"ID", "BZ", "TableName", "DstTableName", "TableKey", "SFSUB", "SFSUB_XNXQ"})
            cdsTable->FieldByName(QLatin1String(f))->SetValue(List.FieldByName(QLatin1String(f))->Value());
        cdsTable->FieldByName(QStringLiteral("MoveState"))->SetAsString(QStringLiteral("未开始"));
        cdsTable->Post();
    }
    // Makes the filled rows the starting state instead of pending insertions.
    cdsTable->MergeChangeLog();
    cdsTable->First();
    // The guard gives way on the normal path, so the controls are enabled exactly once, and where
    // an exception can still be passed on; from a guard's destructor it could not.
    shown.dismiss();
    cdsTable->EnableControls();
}

void TMoveStuForm::ListedTables(TClientDataSet& List, QStringList& Names, QStringList& Keys)
{
    // Every table and sub-table the run may visit, each with its key column.
    Names.clear();
    Keys.clear();
    for (List.First(); !List.Eof(); List.Next()) {
        const QString name = FieldText(List, "TableName"), key = FieldText(List, "TableKey");
        Names << name;
        if (FieldText(List, "SFSUB") == QStringLiteral("是"))
            Names << SubTableNames(name, FieldText(List, "SFSUB_XNXQ") == QStringLiteral("是"), SysInfo.XN, SysInfo.XQ);
        // Fills up the keys after each table so that Keys[i] belongs to Names[i]. For T with
        // T_2005 and T_2004 the same key is added three times.
        while (Keys.size() < Names.size())
            Keys << key;
    }
}

void TMoveStuForm::SurveyTables(const QStringList& Names, const QStringList& Keys)
{
    m_pairs.clear();
    m_firstBatch = {};
    const QString separator(QLatin1Char(mv::kListSeparator));
    // One question covers all the given tables, joined into a list, so the number of tables does
    // not add round trips.
    const auto ask = [&](int op, const QString& address, const QStringList& asked, const QStringList& askedKeys, bool source) {
        TClientDataSet answer;
        answer.SetData(Open(op, address, asked.join(separator), askedKeys.join(separator)));
        for (answer.First(); !answer.Eof(); answer.Next()) {
            // Source and target answers meet in one entry per table. A table counts as present
            // unless SFCZ says 否, so an empty answer means present.
            TablePair& pair = m_pairs[FieldText(answer, "TableName")];
            (source ? pair.OnSource : pair.OnTarget) = FieldText(answer, "SFCZ") != QStringLiteral("否");
            (source ? pair.SourceError : pair.TargetError) = FieldText(answer, "ERROR");
            // Only the source's count matters: it is the number of rows to be moved.
            if (source)
                pair.Count = answer.FieldByName(QStringLiteral("SL"))->AsInteger();
        }
        // A name without an entry would later read as a default pair, as if the server had
        // answered; it raises here instead.
        for (const QString& name : asked)
            if (!m_pairs.contains(name))
                throw AppError(QStringLiteral("%1没有回答数据表%2").arg(source ? QStringLiteral("源服务器") : QStringLiteral("目标服务器"), name));
    };
    if (Names.isEmpty())
        return;
    // Must be asked before the target, because the answer decides which tables the target is told
    // to clear. A table the source lacks is thus left alone there.
    ask(mv::CountSourceTables, SourceAddress, Names, Keys, true);
    // The target is asked only for the tables the source has, as the walk below visits them.
    QStringList onSource, onSourceKeys;
    for (qsizetype i = 0; i < Names.size(); ++i)
        if (m_pairs.value(Names[i]).OnSource) {
            onSource << Names[i];
            onSourceKeys << Keys[i];
        }
    if (onSource.isEmpty())
        return;
    // The first table holding his rows has its first batch read while the target clears.
    qsizetype first = 0;
    // With counts 0, 0, 5 this stops at index 2. If no table has rows it reaches the end and no
    // batch is read ahead.
    while (first < onSource.size() && m_pairs.value(onSource[first]).Count == 0)
        ++first;
    // The target clears its tables before the walk saves anything, so a save never meets rows that
    // are still to be removed.
    RemoteServerDataModule->Overlap([&] { ask(mv::ClearTargetTables, TargetAddress, onSource, onSourceKeys, false); }, [&] {
        // Kept together with the table's name, by which MigrateTable recognises the batch as its
        // own.
        if (first < onSource.size())
            m_firstBatch = {onSource[first], Open(mv::FirstBatch, SourceAddress, onSource[first], onSourceKeys[first])};
    });
}

QString TMoveStuForm::CheckTablePair(const QString& Name, bool IsSub)
{
    const QString part = (IsSub ? QStringLiteral("分") : QString()) + QStringLiteral("表:") + Name;
    // value() gives a default pair for an unknown name and adds no entry to the map.
    const TablePair pair = m_pairs.value(Name);
    if (!pair.OnSource)
        return QStringLiteral("源服务器不存在") + part;
    if (!pair.OnTarget)
        return QStringLiteral("目标服务器不存在") + part;
    return QString();
}

// Returns the error text, empty on success. Total and Saved are added to rather than set, so a
// caller can run several tables into the same sums.
QString TMoveStuForm::MigrateTable(const QString& Name, const QString& Key, int& Total, int& Saved)
{
    try {
        // The target's refusal to clear the table is told first: no count matters without it.
        const TablePair pair = m_pairs.value(Name);
        if (!pair.TargetError.isEmpty())
            return pair.TargetError;
        if (!pair.SourceError.isEmpty())
            return pair.SourceError;
        const int count = pair.Count;
        // Added before any row moves. If a table of 25 rows fails in its second batch of 10, the
        // row shows 25 to move and 10 saved, and so counts as incomplete.
        Total += count;
        if (count == 0)
            return QString();
        TClientDataSet container, batch;
        // The batch read ahead is taken out of its slot and so used once; tables other than that
        // one ask for their first batch here.
        batch.SetData(m_firstBatch.first == Name ? std::exchange(m_firstBatch, {}).second : Open(mv::FirstBatch, SourceAddress, Name, Key));
        // The first batch has the table's columns as the source describes them, then its key
        // again as "_KEY": without that the container is what the columns' own call returns.
        for (const TFieldDef& def : batch.FieldDefs().List())
            if (def.Name.compare(QLatin1String(mv::kBatchKey), Qt::CaseInsensitive) != 0)
                container.FieldDefs().Add(def.Name, def.DataType) = def;
        // The container keeps these columns for the whole table; only its rows change from batch
        // to batch.
        container.CreateDataSet();
        ProgressDetail->setMaximum(count);
        ProgressDetail->setValue(0);
        // An empty batch ends the loop, not the count: at batch size 10, 25 rows come as 10, 10
        // and 5, and the fourth answer is empty.
        while (batch.RecordCount() > 0) {
            ProgressDetail->setValue(ProgressDetail->value() + batch.RecordCount());
            // Needed before the overlap, since the next batch is asked for by the last key of this
            // one.
            const QString last = FillContainer(batch, container);
            // The target saves this batch while the source reads the next.
            QByteArray next;
            RemoteServerDataModule->Overlap(
                [&] {
                    RemoteServerDataModule->SaveClientDataV(Name, container, QStringLiteral("2"), true, TargetAddress);
                    // Counted only after the save has returned, so a refused batch is not
                    // included.
                    Saved += batch.RecordCount();
                },
                [&] { next = Open(mv::NextBatch, SourceAddress, Name, Key, last); });
            // The new batch replaces the old one only after the overlap, as the saving side still
            // reads the old one's row count.
            batch.SetData(next);
        }
    } catch (const SilentAbort&) {
        // These two kinds of error become the table's text and the walk goes on; any other
        // exception passes through and ends the whole run.
        return QStringLiteral("保存失败");
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

// Turns one batch into rows ready for the target and returns the key after which the next batch
// begins. The batch must not be empty, which the caller's loop ensures.
QString TMoveStuForm::FillContainer(TClientDataSet& Batch, TClientDataSet& Container)
{
    // Emptied and merged together: what the change log holds afterwards is this batch's rows
    // alone, not the previous ones or their removal.
    Container.EmptyDataSet();
    Container.MergeChangeLog();
    // Which batch field goes into which container field is the same for every row of the batch.
    QList<std::pair<TField*, TField*>> copied;
    for (int i = 0; i < Batch.FieldCount(); ++i) {
        TField* from = Batch.Fields(i);
        // The extra key column has no counterpart in the container and drops out here. Read-only
        // columns are left out as well, unless they are blobs.
        TField* to = Container.FindField(from->FieldName());
        if (to && (!to->ReadOnly() || to->IsBlob()))
            copied.append(std::pair{from, to});
    }
    QList<TField*> flags;
    for (const char* flag : {"BS", "ISSEND"})
        if (TField* f = Container.FindField(QLatin1String(flag)))
            flags.append(f);
    TField* guid = Container.FindField(QStringLiteral("GUID_ID"));
    for (Batch.First(); !Batch.Eof(); Batch.Next()) {
        Container.Append();
        for (const auto& [from, to] : copied)
            to->SetValue(from->Value());
        // Comes after the copying, so that 1 replaces whatever the source row held in BS and
        // ISSEND.
        for (TField* f : flags)
            f->SetAsString(QStringLiteral("1"));
        // Each row gets a new identifier, so the one copied from the source is not carried over.
        if (guid)
            guid->SetAsString(NewGuidString());
        Container.Post();
    }
    // The loop left the cursor behind the rows; the key has to be that of the last one.
    Batch.Last();
    TField* key = Batch.FieldByName(QLatin1String(mv::kBatchKey));
    const bool text = key->DataType() == ftString || key->DataType() == ftWideString || key->DataType() == ftFixedChar;
    // Text keys go back quoted and others bare: A12 becomes 'A12', while 345 stays 345.
    return text ? QStringLiteral("'%1'").arg(key->AsString()) : key->AsString();
}

void TMoveStuForm::MigrateSubTables(const QString& Name, const QString& Key, bool ByTerm, int& Total, int& Saved)
{
    // The period must be the same as in ListedTables: m_pairs knows only the names collected
    // there, and others would read as missing on the source.
    for (const QString& sub : SubTableNames(Name, ByTerm, SysInfo.XN, SysInfo.XQ)) {
        QString error = CheckTablePair(sub, true);
        if (error.isEmpty())
            error = MigrateTable(sub, Key, Total, Saved);
        // The empty state leaves the row as moving. One failed sub-table does not stop the next,
        // and the error remains in the row after RunMigration marks it done.
        if (!error.isEmpty())
            SetTableState(m_current, QString(), error, Total, Saved);
    }
}

// Writes only what it is given: empty texts and zero counts leave the row's values as they are, so
// a later call cannot wipe an earlier error.
void TMoveStuForm::SetTableState(const QString& TableName, const QString& State, const QString& Error, int Total, int Saved)
{
    if (!cdsTable->Active())
        return;
    // The grid shows the row once its state, error and counts are all set.
    cdsTable->DisableControls();
    auto shown = qScopeGuard([this] { cdsTable->EnableControls(); });
    // The row is most often the current one already (its state set before its rows moved); moving
    // to it again would only have the grid follow a cursor that stays.
    if (cdsTable->Eof() || cdsTable->FieldByName(QStringLiteral("TableName"))->AsString() != TableName)
        if (!cdsTable->Locate(QStringLiteral("TableName"), TableName))
            return;
    cdsTable->Edit();
    if (!State.isEmpty())
        cdsTable->FieldByName(QStringLiteral("MoveState"))->SetAsString(State);
    if (!Error.isEmpty()) {
        const QString before = cdsTable->FieldByName(QStringLiteral("MoveError"))->AsString();
        // The newest error stands first: after "a", the error "b" gives "b;a".
        cdsTable->FieldByName(QStringLiteral("MoveError"))->SetAsString(before.isEmpty() ? Error : Error + QLatin1Char(';') + before);
    }
    if (Total != 0)
        cdsTable->FieldByName(QStringLiteral("TotalCount"))->SetAsInteger(Total);
    if (Saved != 0)
        cdsTable->FieldByName(QStringLiteral("SucCount"))->SetAsInteger(Saved);
    cdsTable->Post();
    cdsTable->MergeChangeLog();
    shown.dismiss();
    cdsTable->EnableControls();
    // The grid is repainted at most every 20 ms: a walk over many tables without rows would
    // otherwise spend more on painting than on moving (each call handles events anyway).
    if (!m_painted.isValid() || m_painted.elapsed() >= 20) {
        // User input is held back, so painting in the middle of a run cannot start a click's
        // action.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_painted.start();
    }
}

void TMoveStuForm::SumCounts(int& Total, int& Saved) const
{
    // Both results are set to zero first, so a grid that was never filled gives 0 and 0.
    Total = Saved = 0;
    if (!cdsTable->Active())
        return;
    // The grid does not follow the walk, only its end.
    cdsTable->DisableControls();
    const auto shown = qScopeGuard([this] { cdsTable->EnableControls(); });
    for (cdsTable->First(); !cdsTable->Eof(); cdsTable->Next()) {
        Total += cdsTable->FieldByName(QStringLiteral("TotalCount"))->AsInteger();
        Saved += cdsTable->FieldByName(QStringLiteral("SucCount"))->AsInteger();
    }
    cdsTable->First();
}

bool TMoveStuForm::Complete() const
{
    if (!cdsTable->Active())
        return false;
    cdsTable->DisableControls();
    const auto shown = qScopeGuard([this] { cdsTable->EnableControls(); });
    // A list without tables counts as complete. Otherwise each row needs no error, the done state
    // and equal counts: 0 of 0 passes, 20 of 25 does not.
    bool whole = true;
    for (cdsTable->First(); !cdsTable->Eof(); cdsTable->Next())
        whole = whole && cdsTable->FieldByName(QStringLiteral("MoveError"))->AsString().isEmpty()
                && cdsTable->FieldByName(QStringLiteral("MoveState"))->AsString() == kDone
                && cdsTable->FieldByName(QStringLiteral("TotalCount"))->AsInteger() == cdsTable->FieldByName(QStringLiteral("SucCount"))->AsInteger();
    cdsTable->First();
    return whole;
}

void TMoveStuForm::actOkExecute()
{
    // Leaves a press during the run without effect, so the result is judged only on a finished
    // ledger.
    if (Running)
        return;
    // Rows recorded with errors or short of their count leave the move unfinished.
    done(Complete() ? int(QDialog::Accepted) : mrAbort);
}

void TMoveStuFormSpare::Make()
{
    // Builds a form ahead of its use; if one is already waiting, it is kept.
    if (!m_form)
        m_form = std::make_unique<TMoveStuForm>();
}

std::unique_ptr<TMoveStuForm> TMoveStuFormSpare::Take()
{
    // Moving the form out empties the slot, so each form is handed out once and a later call
    // without Make builds a new one.
    return m_form ? std::move(m_form) : std::make_unique<TMoveStuForm>();
}

void TMoveStuFormSpare::Retire(std::unique_ptr<TMoveStuForm> Used)
{
    // The used form lives on until Drop or the next Retire, which destroys it; its destruction is
    // thus put off beyond the end of the dialog call.
    m_used = std::move(Used);
}

void TMoveStuFormSpare::Drop()
{
    // Frees the used form only; one made ahead stays ready.
    m_used.reset();
}

int ShowMoveStuForm(const QString& Caption, const QString& StudentNo, const QString& SourceAddress, const QString& TargetAddress,
                    const QString& SourceSxm, const QString& TargetSxm, int Index, int Count, int& TotalCount, int& SucCount,
                    bool& NotWait, TMoveStuFormSpare* Spare)
{
    std::unique_ptr<TMoveStuForm> made = Spare ? Spare->Take() : std::make_unique<TMoveStuForm>();
    TMoveStuForm& form = *made;
    // Runs on an exception as well. Without a spare holder, the form is destroyed when this
    // function ends.
    const auto retire = qScopeGuard([&] {
        if (Spare)
            Spare->Retire(std::move(made));
    });
    // Everything the run reads must be in place before ExecModal, as showing the form starts the
    // migration.
    form.setWindowTitle(Caption);
    form.StudentNo = StudentNo;
    form.SourceAddress = SourceAddress;
    form.TargetAddress = TargetAddress;
    form.SourceSxm = SourceSxm;
    form.TargetSxm = TargetSxm;
    form.lblStuCount->setText(QStringLiteral("%1/%2").arg(Index).arg(Count));
    form.cktNotWait->setChecked(NotWait);
    const int result = UiSeams::ExecModal(form);
    // The caller's counts and NotWait change only when the move was accepted; after any other
    // ending they keep their values.
    if (result == QDialog::Accepted) {
        NotWait = form.cktNotWait->isChecked();
        form.SumCounts(TotalCount, SucCount);
    }
    // Whatever else the dialog returned is reported as mrAbort, so callers have two results to
    // tell apart.
    return result == QDialog::Accepted ? result : int(TMoveStuForm::mrAbort);
}
