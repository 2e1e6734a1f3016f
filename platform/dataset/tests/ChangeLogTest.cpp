// Editing through the change log, deltas and reconciling the server's answer.
#include "platform/dataset/tests/Fixtures.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace change_log_tests {

TEST(ChangeLog, EditInsertDeleteCancel)
{
    auto ds = MakeStudents();
    EXPECT_EQ(ds->ChangeCount(), 0);

    // Modify: logged with its original value.
    ds->Edit();
    ds->FieldByName("XM")->SetAsString("张三丰");
    EXPECT_TRUE(ds->Modified());
    ds->Post();
    EXPECT_EQ(ds->ChangeCount(), 1);
    EXPECT_EQ(ds->UpdateStatus(), usModified);
    EXPECT_EQ(ds->FieldByName("XM")->OldValue().toString(), "张三");

    // Editing it back to the original takes it out of the log.
    ds->Edit();
    ds->FieldByName("XM")->SetAsString("张三");
    ds->Post();
    EXPECT_EQ(ds->ChangeCount(), 0);

    // Cancel of an edit keeps the row as it was.
    ds->Edit();
    ds->FieldByName("CJ")->SetAsInteger(1);
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("CJ")->AsInteger(), 85);
    EXPECT_EQ(ds->ChangeCount(), 0);

    // Cancel of an insert leaves nothing, and the cursor where it was.
    ds->Last();
    ds->Insert();
    EXPECT_EQ(ds->RowCount(), 6);
    EXPECT_EQ(ds->RecordCount(), 5);
    ds->FieldByName("XH")->SetAsString("2000");
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1005");

    // Insert lands before the current row; deleting an inserted row removes it from the log.
    ds->First();
    ds->Next();
    ds->Insert();
    ds->FieldByName("XH")->SetAsString("1001A");
    ds->Post();
    EXPECT_EQ(ds->UpdateStatus(), usInserted);
    EXPECT_EQ(Column(*ds, "XH"), QStringList({"1001", "1001A", "1002", "1003", "1004", "1005"}));
    ds->Locate("XH", "1001A");
    ds->Delete();
    EXPECT_EQ(ds->ChangeCount(), 0);

    // Deleting a loaded row, modifying another, then undoing everything.
    ds->Locate("XH", "1002");
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1003"); // the next row becomes current
    ds->Locate("XH", "1004");
    ds->Edit();
    ds->FieldByName("CJ")->SetAsInteger(99);
    ds->Post();
    ds->Append();
    ds->FieldByName("XH")->SetAsString("1006");
    ds->Post();
    EXPECT_EQ(ds->ChangeCount(), 3);
    ds->CancelUpdates();
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_EQ(Column(*ds, "XH"), QStringList({"1001", "1002", "1003", "1004", "1005"}));
    ds->Locate("XH", "1004");
    EXPECT_EQ(ds->FieldByName("CJ")->AsInteger(), 92);

    // RevertRecord undoes the current row only.
    ds->Edit();
    ds->FieldByName("CJ")->SetAsInteger(10);
    ds->Post();
    ds->First();
    ds->Edit();
    ds->FieldByName("CJ")->SetAsInteger(11);
    ds->Post();
    ds->RevertRecord();
    EXPECT_EQ(ds->FieldByName("CJ")->AsInteger(), 85);
    EXPECT_EQ(ds->ChangeCount(), 1);
}

// Undo goes back one post or delete at a time, newest first, also several posts of one row, and
// the log returns to exactly what it was (kinds and originals), never further than the last merge.
TEST(ChangeLog, UndoLastChangeStepsBackOnePostOrDeleteAtATime)
{
    auto ds = MakeStudents();
    auto setXM = [&](const char* xh, const QString& xm) {
        ASSERT_TRUE(ds->Locate("XH", xh));
        ds->Edit();
        ds->FieldByName("XM")->SetAsString(xm);
        ds->Post();
    };
    setXM("1002", "一");
    setXM("1002", "二");
    setXM("1004", "三");
    ds->Locate("XH", "1003");
    ds->Delete();
    ds->Last();
    ds->Append();
    ds->FieldByName("XH")->SetAsString("2001");
    ds->Post();
    EXPECT_EQ(ds->ChangeCount(), 4);

    struct Step { int changes; const char* current; QStringList xh; QStringList xm; };
    const Step steps[] = {
        {3, nullptr, {"1001", "1002", "1004", "1005"}, {"张三", "二", "三", "Alice"}},        // the insert
        {2, "1003", {"1001", "1002", "1003", "1004", "1005"}, {"张三", "二", "王五", "三", "Alice"}}, // the delete
        {1, "1004", {"1001", "1002", "1003", "1004", "1005"}, {"张三", "二", "王五", "赵六", "Alice"}},
        {1, "1002", {"1001", "1002", "1003", "1004", "1005"}, {"张三", "一", "王五", "赵六", "Alice"}},
        {0, "1002", {"1001", "1002", "1003", "1004", "1005"}, {"张三", "李四", "王五", "赵六", "Alice"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.changes);
        ASSERT_TRUE(ds->UndoLastChange(true));
        if (s.current) {
            EXPECT_EQ(ds->FieldByName("XH")->AsString(), s.current);
        }
        EXPECT_EQ(ds->ChangeCount(), s.changes);
        EXPECT_EQ(Column(*ds, "XH"), s.xh);
        EXPECT_EQ(Column(*ds, "XM"), s.xm);
    }
    EXPECT_FALSE(ds->UndoLastChange(true));

    // After the second edit of 1002 is undone, 1002 is still modified against its original.
    setXM("1002", "一");
    setXM("1002", "二");
    ASSERT_TRUE(ds->UndoLastChange(true));
    EXPECT_EQ(ds->UpdateStatus(), usModified);
    EXPECT_EQ(ds->FieldByName("XM")->OldValue().toString(), "李四");

    // Rows still logged after a reload undo a whole row at a time, newest first.
    ds->Locate("XH", "1005");
    ds->Edit();
    ds->FieldByName("CJ")->SetAsInteger(1);
    ds->Post();
    ds->SetData(ds->Data());
    ASSERT_TRUE(ds->UndoLastChange(true));
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1005");
    EXPECT_EQ(ds->FieldByName("CJ")->AsInteger(), 60);
    ASSERT_TRUE(ds->UndoLastChange(true));
    EXPECT_EQ(ds->FieldByName("XM")->AsString(), "李四");
    EXPECT_FALSE(ds->UndoLastChange(true));

    // An edit in progress is cancelled first; a merge ends what can be undone.
    setXM("1002", "一");
    ds->MergeChangeLog();
    ds->Edit();
    ds->FieldByName("XM")->SetAsString("未保存");
    EXPECT_FALSE(ds->UndoLastChange(true));
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("XM")->AsString(), "一");

    // Deleting an inserted row and undoing it brings the insert back into the log.
    ds->Append();
    ds->FieldByName("XH")->SetAsString("3001");
    ds->Post();
    ds->Delete();
    EXPECT_EQ(ds->ChangeCount(), 0);
    ASSERT_TRUE(ds->UndoLastChange(true));
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "3001");
    EXPECT_EQ(ds->UpdateStatus(), usInserted);
}

TEST(ChangeLog, MovingPostsAndRequiredFieldsAreChecked)
{
    auto ds = MakeStudents();
    ds->Edit();
    ds->FieldByName("CJ")->SetAsInteger(70);
    ds->Next(); // leaving the row posts it
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->ChangeCount(), 1);

    ds->Append();
    ds->FieldByName("XM")->SetAsString("无学号");
    try {
        ds->Post();
        FAIL() << "a required field without value must not post";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "字段“XH”必须有值");
    }
    EXPECT_EQ(ds->State(), dsInsert);
    ds->Cancel();

    // Writing outside edit state, or to a read-only field, is refused.
    EXPECT_THROW(ds->FieldByName("XM")->SetAsString("x"), AppError);
    ds->FieldByName("XM")->SetReadOnly(true);
    ds->Edit();
    EXPECT_THROW(ds->FieldByName("XM")->SetAsString("x"), AppError);
    ds->Cancel();
}

TEST(ChangeLog, ClientOnlyFieldsAreNeverLoggedNorSent)
{
    TClientDataSet ds;
    ds.FieldDefs().Add("XH", ftString, 10);
    ds.FieldDefs().Add("SELECT", ftInteger);
    ds.CreateDataSet();
    EXPECT_TRUE(ds.FieldByName("SELECT")->ClientOnly());
    ds.Append();
    ds.FieldByName("XH")->SetAsString("1");
    ds.Post();
    ds.MergeChangeLog();

    ds.Edit();
    ds.FieldByName("SELECT")->SetAsInteger(1); // ticking a row is not a change
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.FieldByName("SELECT")->AsInteger(), 1);

    ds.Edit();
    ds.FieldByName("XH")->SetAsString("2");
    ds.Post();
    const TDeltaPacket delta = DecodeDelta(ds.Delta());
    ASSERT_EQ(delta.Fields.size(), 1);
    EXPECT_EQ(delta.Fields[0].Name, "XH");
}

namespace {
TApplyAnswer Answer(std::initializer_list<TRowOutcome> rows)
{
    TApplyAnswer a;
    for (const TRowOutcome& r : rows) a.Rows.append(r);
    return a;
}

TRowOutcome Applied(quint32 id, QVariantMap refreshed = {})
{
    TRowOutcome o;
    o.ChangeId = id;
    o.Applied = true;
    o.RefreshedValues = refreshed;
    return o;
}

TRowOutcome Failed(quint32 id, int code, const QString& message)
{
    TRowOutcome o;
    o.ChangeId = id;
    o.ErrorCode = code;
    o.Message = message;
    return o;
}
} // namespace

TEST(ChangeLog, DeltaCarriesKindsOriginalsAndChangedFields)
{
    auto ds = MakeStudents();
    try {
        ds->Delta();
        FAIL() << "an empty log has no delta";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Delta is empty.");
    }
    ds->Locate("XH", "1002");
    ds->Edit();
    ds->FieldByName("CJ")->SetAsInteger(95);
    ds->Post();
    ds->Locate("XH", "1003");
    ds->Delete();
    ds->Append();
    ds->FieldByName("XH")->SetAsString("1006");
    ds->FieldByName("XM")->SetAsString("新生");
    // The pending insert is posted by asking for the delta.
    const TDeltaPacket delta = DecodeDelta(ds->Delta());
    EXPECT_EQ(ds->State(), dsBrowse);
    ASSERT_EQ(delta.Rows.size(), 3);
    ASSERT_EQ(delta.Fields.size(), 7);

    const TDeltaRow& mod = delta.Rows[0];
    EXPECT_EQ(mod.UpdateKind, ukModify);
    EXPECT_EQ(mod.OldValues[4].toInt(), 92);
    EXPECT_EQ(mod.NewValues[4].toInt(), 95);
    EXPECT_EQ(mod.NewValues[0].toString(), "1002");
    EXPECT_EQ(mod.ChangedFields, QList<int>({4}));
    EXPECT_EQ(mod.OldValues[5].toDate(), QDate(2008, 7, 15));

    const TDeltaRow& del = delta.Rows[1];
    EXPECT_EQ(del.UpdateKind, ukDelete);
    EXPECT_EQ(del.OldValues[0].toString(), "1003");
    EXPECT_TRUE(del.NewValues.isEmpty());

    const TDeltaRow& ins = delta.Rows[2];
    EXPECT_EQ(ins.UpdateKind, ukInsert);
    EXPECT_TRUE(ins.OldValues.isEmpty());
    EXPECT_EQ(ins.NewValues[1].toString(), "新生");
    EXPECT_FALSE(ins.NewValues[4].isValid()); // null stays null

    // Change ids are distinct and stable across repeated deltas.
    const TDeltaPacket again = DecodeDelta(ds->Delta());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(again.Rows[i].ChangeId, delta.Rows[i].ChangeId);
    EXPECT_NE(delta.Rows[0].ChangeId, delta.Rows[1].ChangeId);
}

TEST(ChangeLog, ReconcileMergesAppliedRowsAndKeepsTheRejectedOne)
{
    auto ds = MakeStudents();
    ds->AddIndex("byCJ", "CJ");
    ds->Locate("XH", "1001");
    ds->Edit();
    ds->FieldByName("CJ")->SetAsInteger(86);
    ds->Post();
    ds->Locate("XH", "1002");
    ds->Edit();
    ds->FieldByName("CJ")->SetAsInteger(93);
    ds->Post();
    ds->Append();
    ds->FieldByName("XH")->SetAsString("1006");
    ds->Post();
    const TDeltaPacket delta = DecodeDelta(ds->Delta());
    ASSERT_EQ(delta.Rows.size(), 3);
    ds->Locate("XH", "1005");

    struct Call { QString xh; TUpdateKind kind; int code; QString message; };
    QList<Call> calls;
    ds->OnReconcileError = [&](TClientDataSet& d, TUpdateKind kind, int code, const QString& message) {
        calls.append({d.FieldByName("XH")->AsString(), kind, code, message});
        return raSkip;
    };
    // The answer travels as a packet, as it does from the server.
    const QByteArray answer = EncodeApplyAnswer(Answer({
        Applied(delta.Rows[0].ChangeId),
        Failed(delta.Rows[1].ChangeId, 1, "记录没有找到或被其它用户更改了."),
        Applied(delta.Rows[2].ChangeId, {{"CJ", 50}, {"NoSuchField", 1}}),
    }));
    EXPECT_FALSE(ds->Reconcile(answer));

    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].xh, "1002"); // the cursor was on the rejected row
    EXPECT_EQ(calls[0].kind, ukModify);
    EXPECT_EQ(calls[0].code, 1);
    EXPECT_EQ(calls[0].message, "记录没有找到或被其它用户更改了.");
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1005"); // and it is back where it was

    EXPECT_EQ(ds->ChangeCount(), 1);
    const TDeltaPacket rest = DecodeDelta(ds->Delta());
    ASSERT_EQ(rest.Rows.size(), 1);
    EXPECT_EQ(rest.Rows[0].ChangeId, delta.Rows[1].ChangeId);
    ASSERT_TRUE(ds->Locate("XH", "1006"));
    EXPECT_EQ(ds->FieldByName("CJ")->AsInteger(), 50); // refreshed value stored
    EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
}

TEST(ChangeLog, ReconcileActions)
{
    struct Case { TReconcileAction action; int remaining; int cjAfter; int calls; };
    const Case cases[] = {
        {raSkip, 2, 99, 2},
        {raAbort, 2, 99, 1},   // stops asking after the first
        {raMerge, 0, 99, 2},   // client values kept, log cleared
        {raCancel, 0, 92, 2},  // reverted to the original
        {raRefresh, 0, 70, 2}, // reverted, then the server's value
    };
    for (const Case& c : cases) {
        auto ds = MakeStudents();
        ds->Locate("XH", "1002");
        ds->Edit();
        ds->FieldByName("CJ")->SetAsInteger(99);
        ds->Post();
        ds->Locate("XH", "1004");
        ds->Edit();
        ds->FieldByName("CJ")->SetAsInteger(99);
        ds->Post();
        const TDeltaPacket delta = DecodeDelta(ds->Delta());
        int calls = 0;
        ds->OnReconcileError = [&](TClientDataSet&, TUpdateKind, int, const QString&) {
            ++calls;
            return c.action;
        };
        TRowOutcome f1 = Failed(delta.Rows[0].ChangeId, 1, "x");
        TRowOutcome f2 = Failed(delta.Rows[1].ChangeId, 1, "x");
        f1.RefreshedValues = f2.RefreshedValues = {{"CJ", 70}};
        ds->Reconcile(Answer({f1, f2}));
        EXPECT_EQ(calls, c.calls) << c.action;
        EXPECT_EQ(ds->ChangeCount(), c.remaining) << c.action;
        ds->Locate("XH", "1002");
        EXPECT_EQ(ds->FieldByName("CJ")->AsInteger(), c.cjAfter) << c.action;
    }
}

} // namespace change_log_tests
