// The manage bases' server side: the required-field code table and the student notes, loaded
// and saved within the caller's scope, with audit columns stamped by the server.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace shell_manage_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kClass = QLatin1String(demo::kHeadTeacherClass);
const QString kNotes = QStringLiteral("XS_GLBZ");
const QStringList kFields{"GUID_ID", "XXDM", "BJBH", "XH", "XN", "XQ", "BZ", "BS", "ISSEND", "LRR"};

class ManageProcsTest : public ProcsTest {
protected:
    TApplyAnswer Save(const SessionContext& s, const QList<TDeltaRow>& rows)
    {
        TDeltaPacket delta;
        for (const QString& f : kFields)
            delta.Fields.append(TFieldDef{f, ftString, 60});
        delta.Rows = rows;
        return Resolver().Apply(s, kNotes, delta, true);
    }
    static TDeltaRow Insert(const QString& guid, const QString& xxdm, const QString& note)
    {
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = ukInsert;
        // The client's own LRR is ignored: the server stamps who entered the row.
        row.NewValues = {guid, xxdm, kClass, "S001", "2024/2025", QStringLiteral("上"), note, "1", "1", "forged"};
        return row;
    }
    Answer Notes(const SessionContext& s, int op, const QString& xxdm)
    {
        return Open(s, QStringLiteral("open_xs_glbz"), Std(s, op, {xxdm, kClass, "2024/2025", QStringLiteral("上")}));
    }
};

TEST_F(ManageProcsTest, RequiredFieldTableIsAListedCodeTable)
{
    const SessionContext s = Session(QLatin1String(demo::kSchool1User));
    const Answer list = Open(s, QStringLiteral("pub_open_sys_mb"), Std(s, 2, {QString()}));
    bool listed = false;
    for (int i = 0; i < list.Count(); ++i)
        listed = listed || list.Value(i, "CODE").toString() == QLatin1String("REQFIELD");
    EXPECT_TRUE(listed);
    const Answer rows = Open(s, QStringLiteral("pub_open_mb_data"),
                             Std(s, 1, {QString(), QString(), QString(), QStringLiteral("MB_REQFIELD"), QString(), QString(), QString(), QString()}));
    ASSERT_GE(rows.Count(), 1);
    EXPECT_EQ(rows.Value(0, "REQFIELDM").toString(), "cdsXsGlbz");
    EXPECT_EQ(rows.Value(0, "REQFIELDSM").toString(), "BZ");
}

TEST_F(ManageProcsTest, NotesAreSavedWithServerStampsAndLoadedWithinScope)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const TApplyAnswer answer = Save(admin, {Insert("g-1", S1, QStringLiteral("表现良好"))});
    ASSERT_EQ(answer.Rows.size(), 1);
    ASSERT_TRUE(answer.Rows[0].Applied);
    const Answer rows = Notes(admin, 1, S1);
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows.Value(0, "BZ").toString(), QStringLiteral("表现良好"));
    EXPECT_EQ(rows.Value(0, "LRR").toString(), admin.FullName);
    EXPECT_FALSE(rows.Value(0, "LRRQ").isNull()) << "the entry date is the server's";

    // Another school's rows are refused, in a change set and in the load alike.
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    EXPECT_FALSE(Save(other, {Insert("g-2", S1, "x")}).Rows[0].Applied);
    EXPECT_FALSE(Refusal(other, QStringLiteral("open_xs_glbz"), Std(other, 1, {S1, kClass, "2024/2025", QStringLiteral("上")})).isEmpty());
    EXPECT_FALSE(Refusal(admin, QStringLiteral("open_xs_glbz"), Std(admin, 3, {S1, kClass, "2024/2025", QStringLiteral("上")})).isEmpty());
}

// The required fields of the notes' page (BZ, by the code table) are required of a change set
// too: a new note must fill it, a change must not empty it; a filled note passes.
TEST_F(ManageProcsTest, ARequiredFieldIsRequiredOfEveryChangeSet)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    for (const QString& empty : {QString(), QStringLiteral("  ")}) {
        const TApplyAnswer refused = Save(admin, {Insert("g-empty", S1, empty)});
        ASSERT_EQ(refused.Rows.size(), 1);
        EXPECT_FALSE(refused.Rows[0].Applied);
        EXPECT_EQ(refused.Rows[0].Message, QStringLiteral("BZ不能为空!"));
    }
    ASSERT_TRUE(Save(admin, {Insert("g-3", S1, QStringLiteral("表现良好"))}).Rows[0].Applied);
    TDeltaRow emptied;
    emptied.ChangeId = 2;
    emptied.UpdateKind = ukModify;
    emptied.OldValues = {"g-3", S1, kClass, "S001", "2024/2025", QStringLiteral("上"), QStringLiteral("表现良好"), "1", "1", admin.FullName};
    emptied.NewValues = QVariantList(kFields.size());
    emptied.NewValues[6] = QString();
    emptied.ChangedFields = {6};
    const TApplyAnswer refused = Save(admin, {emptied});
    EXPECT_FALSE(refused.Rows[0].Applied);
    EXPECT_EQ(refused.Rows[0].Message, QStringLiteral("BZ不能为空!"));
    EXPECT_EQ(Text(QStringLiteral("SELECT BZ FROM XS_GLBZ WHERE GUID_ID = 'g-3'")), QStringLiteral("表现良好"));
    // No such code table row, no such rule.
    Db().Exec(QStringLiteral("DELETE FROM MB_REQFIELD"));
    EXPECT_TRUE(Save(admin, {Insert("g-4", S1, QString())}).Rows[0].Applied);
}

} // namespace

} // namespace shell_manage_tests
