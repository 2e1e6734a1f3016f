// Code tables: the list and its versions, the registered code-table queries, and the code add /
// delete of the hint window, with the version moving on whenever a table's rows change.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "platform/dataset/Packet.h"
#include "server/procedures/Procedures.h"

#include "platform/dataset/AppError.h"

// Its own namespace: the test files of a binary are compiled together.
namespace procs_codes_tests {

using namespace server;
using namespace server::test;

namespace {

// Drives the code-table procedures as the demo accounts and compares what comes back, or the
// refusal text, with what the database holds. Std supplies the leading parameters of a call and
// each test adds the values of its operation. The version of a table lives in its SYS_MB row, so
// tests of a change read it first and then expect before + 1 or before + 2, whatever the demo data
// starts with. Changes arrive by two routes, the procedure in kCodeData and the resolver's change
// sets, and both must move the version only when a row was really changed.
const QString kList = QStringLiteral("pub_open_sys_mb");
const QString kExecSql = QStringLiteral("pub_open_execsql");
const QString kCodeData = QStringLiteral("pub_open_mb_data");

// Version asks through the procedure, as a client would, while MbSql and HasCode query the store
// directly and so see the stored state whatever the caller's rights are.
class CodeTablesTest : public ProcsTest {
protected:
    // Operation 1 answers one row whose first column is the version. The count is checked with
    // EXPECT because an ASSERT cannot be used in a function that returns a value; on an empty
    // answer the value(0) calls fall back to defaults and the result is 0.
    int Version(const SessionContext& s, const QString& code)
    {
        const Answer a = Open(s, kList, Std(s, 1, {code}));
        EXPECT_EQ(a.Count(), 1);
        return a.Rows.value(0).value(0).toInt();
    }
    // Takes the query text from SYS_MB itself, since kExecSql accepts a text only when it matches
    // the registered one to the character.
    QString MbSql(const QString& code)
    {
        return Db().Scalar(QStringLiteral("SELECT MBSQL FROM SYS_MB WHERE CODE = ?"), {code}).toString();
    }
    // [op, kind, id, county, school, year, term, table, code, text, pinyin, short name]
    QVariantList CodeParams(const SessionContext& s, int op, const QString& table, const QString& code,
                            const QString& text = QString(), const QString& shortName = QString())
    {
        // The school is the caller's own, so a test that needs a different school has to build its
        // parameters itself. The pinyin is fixed and in lower case, which lets a test see that it
        // is stored in upper case.
        return Std(s, op, {s.XXDM, QString::fromUtf8(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), table, code, text,
                           QStringLiteral("py"), shortName});
    }
    // Table and column are put into the statement because a placeholder can stand only for a
    // value. A code stored twice counts 2 and gives false, just like a missing one.
    bool HasCode(const QString& table, const QString& column, const QString& code)
    {
        return Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {code}).toInt() == 1;
    }
};

// Operation 2 lists the tables, operation 1 gives the version of one, and operation 3 must be
// refused.
TEST_F(CodeTablesTest, ListAndVersionsAsTheCacheReadsThem)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const Answer list = Open(user, kList, Std(user, 2, {QString()}));
    EXPECT_EQ(list.Fields, (QStringList{"CODE", "MBSQL", "NAME", "CANMAN", "Ver"}));
    QStringList codes;
    for (int i = 0; i < list.Count(); ++i)
        codes.append(list.Value(i, QStringLiteral("CODE")).toString());
    // The list may hold further tables; only these have to be there, and a missing one is named in
    // the failure.
    for (const char* code : {"XB", "MZ", "ZZMM", "HKLB", "TJ", "GATQ", "RXFS", "JHRGX", "NJ", "SX", "KVSX", "XZ", "HKSZD", "XX"})
        EXPECT_TRUE(codes.contains(QLatin1String(code))) << code;

    EXPECT_EQ(Version(user, QStringLiteral("XB")), 1);
    EXPECT_EQ(Version(user, QStringLiteral("xb")), 1) << "codes compare without regard to case";
    // The caller sends the bare code, but the message names the table with its prefix: NOPE
    // becomes MB_NOPE.
    EXPECT_EQ(Refusal(user, kList, Std(user, 1, {QStringLiteral("NOPE")})), QStringLiteral("代码表不存在：MB_NOPE"));
    EXPECT_FALSE(Refusal(user, kList, Std(user, 3, {QString()})).isEmpty());
}

TEST_F(CodeTablesTest, OnlyRegisteredQueriesRun)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const Answer mz = Open(user, kExecSql, Std(user, 1, {MbSql(QStringLiteral("MZ"))}));
    EXPECT_EQ(mz.Count(), 56);
    // Only the first three columns are fixed here; further ones may follow them.
    EXPECT_EQ(mz.Fields.mid(0, 3), (QStringList{"MZM", "MZSM", "PY"}));
    EXPECT_EQ(Open(user, kExecSql, Std(user, 1, {MbSql(QStringLiteral("KVSX"))})).Fields,
              (QStringList{"SXM", "SXSM", "PY", "SXSM2", "SXM2", "IP", "HKIP", "APP_ID"}));

    const QString registered = MbSql(QStringLiteral("XB"));
    // One added space or a change of case is enough for a refusal, as is a second statement behind
    // a registered one. The empty text is refused in the same way.
    for (const QString& text : {registered + QLatin1Char(' '), registered.toLower(), QStringLiteral("SELECT * FROM SYS_USER"),
                                QStringLiteral("SELECT TOP 0 * FROM XS_JBXX"), QStringLiteral("DELETE FROM MB_XB"),
                                registered + QStringLiteral("; DELETE FROM MB_XB"), QString()}) {
        EXPECT_TRUE(Refusal(user, kExecSql, Std(user, 1, {text})).startsWith(QStringLiteral("服务器只执行已登记的查询")))
            << text.toStdString();
    }
    // Both deletes above aim at MB_XB, so its two rows show that neither ran.
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_XB")).toInt(), 2);
}

TEST_F(CodeTablesTest, AddAndDeleteMoveTheVersionOn)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const int before = Version(bureau, QStringLiteral("XZ"));
    // The table name is given in lower case on purpose: the add must still reach MB_XZ. An add
    // answers with no result data.
    EXPECT_EQ(Call(bureau, kCodeData, CodeParams(bureau, 11, QStringLiteral("mb_xz"), QStringLiteral("006"),
                                                 QStringLiteral("新建镇")))
                  .ResultKind,
              ProcResult::None);
    EXPECT_TRUE(HasCode(QStringLiteral("MB_XZ"), QStringLiteral("XZM"), QStringLiteral("006")));
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT PY FROM MB_XZ WHERE XZM = '006'")).toString(), QStringLiteral("PY"));
    // The new row is stored with CANM 1, and the delete further down goes through; the system row
    // 999 is refused there.
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT CANM FROM MB_XZ WHERE XZM = '006'")).toString(), QStringLiteral("1"));
    EXPECT_EQ(Version(bureau, QStringLiteral("XZ")), before + 1);

    // The code is unique and has the code column's length; the text is required.
    EXPECT_EQ(Refusal(bureau, kCodeData, CodeParams(bureau, 11, QStringLiteral("MB_XZ"), QStringLiteral("006"), QStringLiteral("重复镇"))),
              QStringLiteral("已存在乡镇街道码: '006'!"));
    // 07 has two characters where the column takes three; A07 below has the right length and fails
    // on its letter instead.
    EXPECT_EQ(Refusal(bureau, kCodeData, CodeParams(bureau, 11, QStringLiteral("MB_XZ"), QStringLiteral("07"), QStringLiteral("短码镇"))),
              QStringLiteral("乡镇街道码长度必须为3位。"));
    EXPECT_EQ(Refusal(bureau, kCodeData, CodeParams(bureau, 11, QStringLiteral("MB_XZ"), QStringLiteral("A07"), QStringLiteral("字母镇"))),
              QStringLiteral("乡镇街道码只能填写数字"));
    EXPECT_FALSE(Refusal(bureau, kCodeData, CodeParams(bureau, 11, QStringLiteral("MB_XZ"), QStringLiteral("008"), QString())).isEmpty());

    // Operation 1 with an empty code lists the table. The nine rows include 006, so this has to
    // come before the delete.
    const Answer rows = Open(bureau, kCodeData, CodeParams(bureau, 1, QStringLiteral("MB_XZ"), QString()));
    EXPECT_EQ(rows.Fields, (QStringList{"XZM", "XZSM", "PY"}));
    EXPECT_EQ(rows.Count(), 9);

    Call(bureau, kCodeData, CodeParams(bureau, 12, QStringLiteral("MB_XZ"), QStringLiteral("006"), QStringLiteral("新建镇")));
    EXPECT_FALSE(HasCode(QStringLiteral("MB_XZ"), QStringLiteral("XZM"), QStringLiteral("006")));
    // One add and one delete make 2. The four refused adds in between must not have counted.
    EXPECT_EQ(Version(bureau, QStringLiteral("XZ")), before + 2);
    // Deleting a code that is already gone is an error, not a silent success.
    EXPECT_FALSE(Refusal(bureau, kCodeData, CodeParams(bureau, 12, QStringLiteral("MB_XZ"), QStringLiteral("006"))).isEmpty());
    // A system row stays.
    EXPECT_EQ(Refusal(bureau, kCodeData, CodeParams(bureau, 12, QStringLiteral("MB_XZ"), QStringLiteral("999"))),
              QStringLiteral("该条记录不能删除或修改"));
    EXPECT_EQ(Version(bureau, QStringLiteral("XZ")), before + 2);
}

// A new code repeats no text of its table, whoever adds it: the lookups that turn a town's or a
// community's text back into its code would find two. On both engines; a new text is stored.
TEST_F(CodeTablesTest, ANewCodeRepeatsNoTextOfItsTable)
{
    // The body runs once for each engine with the store and registry it is handed, so it must use
    // these and not the fixture's own Db() and Call().
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        const QString town = db.Scalar(QStringLiteral("SELECT MIN(XZSM) FROM MB_XZ")).toString();
        // Returns the refusal text, or an empty string when the code was added.
        const auto add = [&](const QString& code, const QString& text) {
            try {
                registry.Call(db, bureau, kCodeData, CodeParams(bureau, 11, QStringLiteral("MB_XZ"), code, text));
            } catch (const AppError& e) {
                return e.message();
            }
            return QString();
        };
        // 096 can be used three times because a refused add stores nothing and leaves the code
        // free.
        EXPECT_EQ(add(QStringLiteral("096"), town), QStringLiteral("已存在乡镇街道: '%1'!").arg(town));
        // Blanks around the text do not make it new: it is compared, and quoted in the message,
        // without them.
        EXPECT_EQ(add(QStringLiteral("096"), QStringLiteral(" ") + town + QStringLiteral(" ")), QStringLiteral("已存在乡镇街道: '%1'!").arg(town));
        // Only an equal text is a repeat; one that merely begins with an existing text is
        // accepted.
        EXPECT_EQ(add(QStringLiteral("096"), town + QStringLiteral("新区")), QString());
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_XZ WHERE XZSM = ?"), {town}).toInt(), 1);
    });
}

TEST_F(CodeTablesTest, WhoMayChangeWhichTable)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const SessionContext schoolUser = Session(QLatin1String(demo::kSchool1User));
    const SessionContext schoolAdmin = Session(QLatin1String(demo::kSchool1Admin));
    struct Case {
        const char* Name;
        SessionContext Caller;
        QString Table;
        QString Code;
        QString Expected; // empty: applied
    };
    // The courses table appears twice with the same code, so only the caller's rights decide
    // between refusal and success. The fixed tables are tried by the bureau administrator, which
    // shows that the table itself forbids the change.
    const QList<Case> cases{
        {"a fixed table", bureau, QStringLiteral("MB_MZ"), QStringLiteral("57"), QStringLiteral("民族代码表是系统代码表，不允许修改")},
        {"the school list", bureau, QStringLiteral("MB_XX"), demo::SchoolCode(QLatin1String(demo::kCounty), 9), QStringLiteral("学校代码表只能在学校信息中维护")},
        {"a table not listed", bureau, QStringLiteral("MB_NOPE"), QStringLiteral("01"), QStringLiteral("代码表不存在或不允许在此操作：MB_NOPE")},
        {"a name that is no code table", bureau, QStringLiteral("SYS_USER"), QStringLiteral("01"),
         QStringLiteral("代码表不存在或不允许在此操作：SYS_USER")},
        {"a county table, school user", schoolUser, QStringLiteral("MB_RXFS"), QStringLiteral("09"), QStringLiteral("您没有使用该功能的权限")},
        {"a county table, school administrator", schoolAdmin, QStringLiteral("MB_RXFS"), QStringLiteral("09"),
         QStringLiteral("您没有使用该功能的权限")},
        {"a county table, bureau user without the code maintenance", Session(QLatin1String(demo::kBureauUser)), QStringLiteral("MB_RXFS"),
         QStringLiteral("09"), QStringLiteral("您没有使用该功能的权限")},
        {"a school's courses, school user", schoolUser, QStringLiteral("MB_XK"), QStringLiteral("109"), QStringLiteral("您没有使用该功能的权限")},
        {"a school's courses, school administrator", schoolAdmin, QStringLiteral("MB_XK"), QStringLiteral("109"), QString()},
        {"a county table, bureau", bureau, QStringLiteral("MB_HKSZD"), QStringLiteral("001009"), QString()},
    };
    for (const Case& c : cases) {
        QString message;
        try {
            // Text and short name are filled in for every case, so that MB_XK, which requires a
            // short name, is not refused for a missing value.
            Call(c.Caller, kCodeData, CodeParams(c.Caller, 11, c.Table, c.Code, QStringLiteral("新代码"), QStringLiteral("新")));
        } catch (const AppError& e) {
            message = e.message();
        }
        EXPECT_EQ(message, c.Expected) << c.Name;
    }
}

// A table of each school with the course short name: rows and short names per school.
TEST_F(CodeTablesTest, SchoolTablesAndTheCourseShortName)
{
    // The courses' area declares and lists the school table MB_XK (three-character codes).
    Store* db = &Db();
    const SessionContext user = Session(QLatin1String(demo::kSchool1Admin));
    // Version and row count are read before the first add, as the later checks are relative to
    // them.
    const int version = db->Scalar(QStringLiteral("SELECT Ver FROM SYS_MB WHERE CODE = 'XK'")).toInt();
    const int listed = db->Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_XK WHERE XXDM = ?"), {user.XXDM}).toInt();
    // Unlike CodeParams this takes the school as an argument, so a caller can name a school that
    // is not his. Year and term stay empty, and the add succeeds without them.
    const auto call = [&](const SessionContext& s, int op, const QString& code, const QString& text, const QString& shortName,
                          const QString& school) {
        return Registry().Call(*db, s, kCodeData,
                               Std(s, op, {school, QString(), QString(), QStringLiteral("MB_XK"), code, text, QStringLiteral("YW"), shortName}));
    };
    call(user, 11, QStringLiteral("101"), QStringLiteral("校本语文"), QStringLiteral("语"), user.XXDM);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT XKJC FROM MB_XK WHERE XXDM = ? AND XKM = '101'"), {user.XXDM}).toString(),
              QStringLiteral("语"));
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT Ver FROM SYS_MB WHERE CODE = 'XK'")).toInt(), version + 1);

    const auto refusal = [&](const SessionContext& s, const QString& code, const QString& shortName, const QString& school) {
        try {
            call(s, 11, code, QStringLiteral("校本数学"), shortName, school);
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    // The code 102 is free and the text is new, so the short name taken by 101 is the only ground
    // for refusal.
    EXPECT_EQ(refusal(user, QStringLiteral("102"), QStringLiteral("语"), user.XXDM), QStringLiteral("已存在课程简称: '语'!"));
    EXPECT_EQ(refusal(user, QStringLiteral("102"), QString(), user.XXDM), QStringLiteral("课程简称不能为空"));
    EXPECT_EQ(refusal(user, QStringLiteral("102"), QStringLiteral("数"), QLatin1String(demo::kSchool2)),
              QStringLiteral("您无权操作其它学校的数据"));
    // Another school has its own codes and short names.
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    // The same code and short name that the first school just stored are accepted here, because
    // uniqueness is judged within a school.
    EXPECT_EQ(refusal(other, QStringLiteral("101"), QStringLiteral("语"), other.XXDM), QString());

    const ProcResult rows = call(user, 1, QString(), QString(), QString(), user.XXDM);
    const Answer a = Decode(rows.Data);
    EXPECT_EQ(a.Fields, (QStringList{"XKM", "XKSM", "PY", "XKJC"}));
    // Only the first school's 101 is added to its count; the refused adds and the other school's
    // 101 must not show up.
    EXPECT_EQ(a.Count(), listed + 1);
}

// Saving an editable code table through a change set moves its version on; its system rows stay.
TEST_F(CodeTablesTest, ChangeSetsOfCodeTables)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const int before = Version(bureau, QStringLiteral("XZ"));
    // Builds a change set of a single row and returns the outcome of that row. Old values are
    // given for a modify and a delete, new values for an insert and a modify.
    const auto change = [&](TUpdateKind kind, const QString& code, const QString& canm) {
        TDeltaPacket delta;
        for (const char* name : {"XZM", "XZSM", "CANM"})
            delta.Fields.append(TFieldDef{QLatin1String(name), ftString, 20});
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = kind;
        const QVariantList values{code, QStringLiteral("改名镇"), canm};
        // The old text is read from the table so that the row described as old agrees with the
        // stored one.
        if (kind != ukInsert)
            row.OldValues = {code, Db().Scalar(QStringLiteral("SELECT XZSM FROM MB_XZ WHERE XZM = ?"), {code}), canm};
        if (kind != ukDelete)
            row.NewValues = values;
        // Positions count from 0 in the field list XZM, XZSM, CANM, so 1 marks the text as the
        // changed field.
        if (kind == ukModify)
            row.ChangedFields = {1};
        delta.Rows.append(row);
        return Resolver().Apply(bureau, QStringLiteral("MB_XZ"), delta, false).Rows.value(0);
    };
    EXPECT_TRUE(change(ukModify, QStringLiteral("001"), QStringLiteral("1")).Applied);
    EXPECT_EQ(Version(bureau, QStringLiteral("XZ")), before + 1);
    // The refusal comes back in the row's outcome instead of as an exception, with the same
    // message the delete procedure gives for this row.
    const TRowOutcome refused = change(ukModify, QStringLiteral("999"), QStringLiteral("0"));
    EXPECT_FALSE(refused.Applied);
    EXPECT_EQ(refused.Message, QStringLiteral("该条记录不能删除或修改"));
    EXPECT_EQ(Version(bureau, QStringLiteral("XZ")), before + 1);

    // A school user holds no code maintenance.
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    TDeltaPacket delta;
    delta.Fields.append(TFieldDef{QStringLiteral("XZM"), ftString, 3});
    TDeltaRow row;
    row.UpdateKind = ukInsert;
    row.NewValues = {QStringLiteral("010")};
    delta.Rows.append(row);
    // Only the failure is checked, not its message.
    EXPECT_FALSE(Resolver().Apply(user, QStringLiteral("MB_XZ"), delta, false).Rows.value(0).Applied);
}

} // namespace

} // namespace procs_codes_tests
