// The code-table editors on the server: what a save of an editable code table applies or refuses
// whoever sends it, the version that tells other clients to reload, the generic editor's list and
// rows, and the deletions of the two-level editors.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "protocol/Admin.h"
#include "protocol/Core.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"

// Its own namespace: the test files of a binary are compiled together.
namespace admin_codes_tests {

using namespace server;
using namespace server::test;

namespace {

namespace mc = protocol::open_mb_code;
namespace jf = protocol::open_mb_jf;

const QString kCodes = QLatin1String(mc::Proc.Name);
const QString kScoring = QLatin1String(jf::Proc.Name);

// Save() sends a one-row change set the way an editor would, and Version() and MbSql() read what
// SYS_MB keeps for a table. Codes there carry no "MB_" prefix: the table MB_XZ is listed as XZ.
class AdminCodesTest : public ProcsTest {
protected:
    SessionContext Bureau() { return Session(QLatin1String(demo::kBureauAdmin)); }

    int Version(const QString& code)
    {
        return Count(QStringLiteral("SELECT Ver FROM SYS_MB WHERE CODE = ?"), {code});
    }
    // The registered query is more than a text to run: the generic editor sends it back to say
    // which table it wants, so the tests need it exactly as stored.
    QString MbSql(const QString& code) { return Text(QStringLiteral("SELECT MBSQL FROM SYS_MB WHERE CODE = ?"), {code}); }

    // One row sent as the editors send it: a modify carries the stored row as its old side.
    TRowOutcome Save(const SessionContext& s, const QString& table, TUpdateKind kind, const QVariantMap& oldRow,
                     const QVariantMap& newRow)
    {
        TDeltaPacket delta;
        // The columns come from one side only: the old row for a delete, the new row otherwise. A
        // column that appears only in the old side of a modify is therefore not sent at all.
        const QVariantMap& names = kind == ukDelete ? oldRow : newRow;
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = kind;
        int i = 0;
        for (auto it = names.constBegin(); it != names.constEnd(); ++it, ++i) {
            delta.Fields.append(TFieldDef{it.key(), ftString, 100});
            // A column missing from the old row goes as an invalid QVariant. An insert carries no
            // old values and a delete no new ones, while a modify carries both, in the same order
            // as the fields.
            if (kind != ukInsert)
                row.OldValues.append(oldRow.value(it.key()));
            if (kind != ukDelete)
                row.NewValues.append(it.value());
            // ChangedFields holds positions in delta.Fields, which QVariantMap yields sorted by
            // key. Renaming a township gives the fields CANM, XZM, XZSM and the single changed
            // position 2; recoding an award level gives JLJBM, JLJBSM and position 0.
            if (kind == ukModify && it.value() != oldRow.value(it.key()))
                row.ChangedFields.append(i);
        }
        delta.Rows = {row};
        return Apply(s, table, delta);
    }
};

// Each case: who saves which row of which table, and what comes of it (an empty refusal: applied).
TEST_F(AdminCodesTest, SavesOfCodeTablesAreCheckedAgainOnTheServer)
{
    const SessionContext bureau = Bureau();
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    // CANM "1" marks an ordinary row and "0" a system row, so passing "0" here asks for a system
    // row to be made.
    const auto town = [](const char* code, const char* canm = "1") {
        return QVariantMap{{"XZM", QLatin1String(code)}, {"XZSM", QStringLiteral("新镇")}, {"CANM", QLatin1String(canm)}};
    };
    const auto community = [](const char* code, const char* xzm) {
        return QVariantMap{{"HKSZDM", QLatin1String(code)}, {"HKSZDSM", QStringLiteral("新村")}, {"XZM", QLatin1String(xzm)},
                           {"CANM", QStringLiteral("1")}};
    };
    const QVariantMap systemTown{{"XZM", QStringLiteral("997")}, {"XZSM", QStringLiteral("本市外县区")}, {"CANM", QStringLiteral("0")}};
    QVariantMap renamed = systemTown;
    renamed[QStringLiteral("XZSM")] = QStringLiteral("改名");
    // Code and name are read by separate queries, so they describe one row only if the lowest code
    // in the table belongs to a system row.
    const QVariantMap systemLevel{{"JLJBM", Text(QStringLiteral("SELECT MIN(JLJBM) FROM MB_JLJB"))},
                                  {"JLJBSM", Text(QStringLiteral("SELECT JLJBSM FROM MB_JLJB WHERE CANM = '0'"))},
                                  {"CANM", QStringLiteral("0")}};
    // An empty Refusal means the save must be applied. "x" means it must be refused but its
    // message isn't compared; any other text must match the message exactly.
    struct Case {
        const char* Name;
        SessionContext Caller;
        QString Table;
        TUpdateKind Kind;
        QVariantMap Old, New;
        QString Refusal;
    };
    // The cases share one database and run in order, so later ones build on earlier ones. Township
    // 010 must exist before 011 is refused for its name and before community 010001 can be added,
    // and 010001 before 010002 is refused. Level 77 must be saved before it is recoded to 78. Of
    // the two communities coded 123456, one disagrees with its township 124, while the other
    // agrees with 123, which isn't in the list. 999.9 is still accepted and 999.95 isn't.
    const QList<Case> cases{
        {"a system row changed", bureau, "MB_XZ", ukModify, systemTown, renamed, "该条记录不能删除或修改"},
        {"a system row deleted", bureau, "MB_XZ", ukDelete, systemTown, {}, "该条记录不能删除或修改"},
        {"a row made a system row", bureau, "MB_XZ", ukInsert, {}, town("012", "0"), "该条记录不能删除或修改"},
        {"a reserved township", bureau, "MB_XZ", ukInsert, {}, town("995"), "995是系统保留乡镇码，不能使用"},
        {"a short township code", bureau, "MB_XZ", ukInsert, {}, town("12"), "乡镇码的长度必须为3位"},
        {"a community under another township", bureau, "MB_HKSZD", ukInsert, {}, community("123456", "124"),
         "村居码的前三位必须和乡镇码一致"},
        {"a community under a township not listed", bureau, "MB_HKSZD", ukInsert, {}, community("123456", "123"),
         "村居码的前三位必须和乡镇码一致"},
        {"a school's administrator", school, "MB_XZ", ukInsert, {}, town("011"), "x"},
        {"a table not maintainable", bureau, "MB_MZ", ukInsert, {}, {{"MZM", "99"}, {"MZSM", "新族"}}, "x"},
        {"a table made up", bureau, "MB_XX1", ukInsert, {}, {{"XX1M", "01"}}, "x"},
        {"a generic table's system row", bureau, "MB_JLJB", ukDelete, systemLevel, {}, "该条记录不能删除或修改"},
        {"a generic table's short code", bureau, "MB_JLJB", ukInsert, {}, {{"JLJBM", "7"}, {"JLJBSM", "乡级"}}, "奖励级别代码长度应为2位!"},
        {"a scoring grade above 999.9 points", bureau, "MB_JFDJ", ukInsert, {},
         {{"JFDJM", "78"}, {"JFDJSM", "上"}, {"JFLXM", "77"}, {"FS", "1000"}}, "分数不能大于‘999.9’分，请重新输入！"},
        {"a scoring grade above 999.9 five-point points", bureau, "MB_JFDJ", ukInsert, {},
         {{"JFDJM", "78"}, {"JFDJSM", "上"}, {"JFLXM", "77"}, {"FS", "90"}, {"FS2", "999.95"}}, "分数不能大于‘999.9’分，请重新输入！"},
        {"a scoring grade of 999.9 points", bureau, "MB_JFDJ", ukInsert, {},
         {{"JFDJM", "78"}, {"JFDJSM", "上"}, {"JFLXM", "77"}, {"FS", "999.9"}, {"FS2", "5"}}, ""},
        {"a township code of letters", bureau, "MB_XZ", ukInsert, {}, town("01A"), "代码只能填写数字"},
        {"a scoring grade code of letters", bureau, "MB_JFDJ", ukInsert, {}, {{"JFDJM", "7A"}, {"JFDJSM", "中"}, {"JFLXM", "77"}},
         "代码只能填写数字"},
        {"a township", bureau, "MB_XZ", ukInsert, {}, town("010"), ""},
        {"another township of its name", bureau, "MB_XZ", ukInsert, {}, town("011"), "存在相同的乡镇名(新镇)!"},
        {"a community code of letters", bureau, "MB_HKSZD", ukInsert, {}, community("01000A", "010"), "村居码只能填写数字"},
        {"its community", bureau, "MB_HKSZD", ukInsert, {}, community("010001", "010"), ""},
        {"another community of its name there", bureau, "MB_HKSZD", ukInsert, {}, community("010002", "010"), "存在相同的村居名(新村)!"},
        {"a generic table's row", bureau, "MB_JLJB", ukInsert, {}, {{"JLJBM", "77"}, {"JLJBSM", "乡级"}}, ""},
        {"that row recoded, its name kept", bureau, "MB_JLJB", ukModify, {{"JLJBM", "77"}, {"JLJBSM", "乡级"}},
         {{"JLJBM", "78"}, {"JLJBSM", "乡级"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cuts off "MB_", so "MB_HKSZD" becomes "HKSZD", the name under which SYS_MB keeps the
        // version.
        const QString code = c.Table.mid(3);
        // Read anew for each case, because every applied save before it on the same table has
        // already moved the version.
        const int before = Version(code);
        const TRowOutcome out = Save(c.Caller, c.Table, c.Kind, c.Old, c.New);
        EXPECT_EQ(out.Applied, c.Refusal.isEmpty());
        if (c.Refusal.isEmpty()) {
            EXPECT_EQ(Version(code), before + 1) << "the save moves the version on for the other clients";
            // What a second client's refresh reads: the table's registered query.
            const Answer rows = Open(school, QStringLiteral("pub_open_execsql"), Std(school, 1, {MbSql(code)}));
            // The key column is the code with an M added: XZ gives XZM, JFDJ gives JFDJM. None of
            // the applied cases is a delete, so the new side has this column; for the recoded
            // level it is the new code, 78, that is looked for.
            const QString key = code + u'M';
            bool seen = false;
            for (int i = 0; i < rows.Count(); ++i)
                seen = seen || rows.Value(i, key).toString() == c.New.value(key).toString();
            EXPECT_TRUE(seen);
        } else {
            if (c.Refusal != QLatin1String("x")) {
                EXPECT_EQ(out.Message, c.Refusal);
            }
            // A refused save must not make the other clients reload.
            EXPECT_EQ(Version(code), before);
        }
    }
}

// A code records use stays, by every path that deletes codes; only the code maintenance (and, for
// a school's courses, its administrator) deletes codes at all; the system mark is the stored one.
TEST_F(AdminCodesTest, ACodeInUseIsNeverDeleted)
{
    const SessionContext bureau = Bureau();
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const QString school = QLatin1String(demo::kSchool1);
    const QString inUse = QStringLiteral("该代码已被使用，不能删除");
    const QString system = QStringLiteral("该条记录不能删除或修改");
    const QString noRight = QString::fromUtf8(rights::kNoFunctionRight);
    // The course has to have marks at this very school, since the delete below is asked for by
    // this school's administrator.
    const QString gradedCourse = Text(QStringLiteral("SELECT MIN(XKM) FROM XS_CJ WHERE XXDM = ?"), {school});
    ASSERT_FALSE(gradedCourse.isEmpty());
    // System rows are left out on purpose: they are refused with another message, and this code
    // must be refused because records use it.
    const QString usedLevel = Text(QStringLiteral("SELECT MIN(j.JLJBM) FROM XS_JL j JOIN MB_JLJB m ON m.JLJBM = j.JLJBM WHERE m.CANM <> '0'"));
    ASSERT_FALSE(usedLevel.isEmpty());
    const QString systemLevel = Text(QStringLiteral("SELECT MIN(JLJBM) FROM MB_JLJB WHERE CANM = '0'"));
    const QString systemName = Text(QStringLiteral("SELECT JLJBSM FROM MB_JLJB WHERE JLJBM = ?"), {systemLevel});
    // These two rows are used by nothing. They are the ones whose deletion must succeed, so that
    // the refusals around them aren't simply a server that deletes nothing.
    ASSERT_TRUE(Save(bureau, QStringLiteral("MB_JLJB"), ukInsert, {}, {{"JLJBM", "77"}, {"JLJBSM", "乡级"}}).Applied);
    ASSERT_TRUE(Save(bureau, QStringLiteral("MB_XZ"), ukInsert, {}, {{"XZM", "051"}, {"XZSM", "空镇"}}).Applied);

    // "pub_open_mb_data" op 12, the delete of the code hint window and the pick dialog.
    const auto hintDelete = [&](const SessionContext& s, const QString& table, const QString& code) {
        // Turns the outcome into text that can be compared with the table below: the message of a
        // refusal, or an empty string when the delete went through. Errors other than AppError
        // aren't caught here.
        try {
            Call(s, QStringLiteral("pub_open_mb_data"), Std(s, 12, {school, QString(), QString(), table, code, QString(), QString(), QString()}));
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    // The order matters for level 77: the teacher's attempt has to find it still there, and the
    // bureau's delete at the end takes it away.
    const struct {
        const char* What;
        SessionContext Caller;
        QString Table, Code, Refusal;
    } hints[] = {
        {"a teacher deletes a course", teacher, QStringLiteral("MB_XK"), gradedCourse, noRight},
        {"a teacher deletes an award level", teacher, QStringLiteral("MB_JLJB"), QStringLiteral("77"), noRight},
        {"the administrator deletes a graded course", admin, QStringLiteral("MB_XK"), gradedCourse, inUse},
        {"the bureau deletes a used award level", bureau, QStringLiteral("MB_JLJB"), usedLevel, inUse},
        {"the bureau deletes a township with communities", bureau, QStringLiteral("MB_XZ"), QStringLiteral("001"), inUse},
        {"the bureau deletes an unused award level", bureau, QStringLiteral("MB_JLJB"), QStringLiteral("77"), QString()},
    };
    for (const auto& c : hints) {
        EXPECT_EQ(hintDelete(c.Caller, c.Table, c.Code), c.Refusal) << c.What;
        // The answer alone isn't enough: the row must be gone exactly when no refusal came. For
        // MB_XK the key column becomes XKM.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2M = ?").arg(c.Table, c.Table.mid(3)), {c.Code}) == 0,
                  c.Refusal.isEmpty())
            << c.What;
    }

    // Change sets of the editors: the stored row decides, whatever the old side leaves out.
    const struct {
        const char* What;
        QString Table;
        TUpdateKind Kind;
        QVariantMap Old, New;
        QString Refusal;
    } saves[] = {
        {"a used township", QStringLiteral("MB_XZ"), ukDelete, {{"XZM", "001"}}, {}, inUse},
        {"a used award level", QStringLiteral("MB_JLJB"), ukDelete, {{"JLJBM", usedLevel}}, {}, inUse},
        {"a used award level given another code", QStringLiteral("MB_JLJB"), ukModify, {{"JLJBM", usedLevel}}, {{"JLJBM", "78"}}, inUse},
        {"a system row without its mark", QStringLiteral("MB_JLJB"), ukDelete, {{"JLJBM", systemLevel}}, {}, system},
        {"a system row renamed without its mark", QStringLiteral("MB_JLJB"), ukModify, {{"JLJBM", systemLevel}, {"JLJBSM", systemName}},
         {{"JLJBM", systemLevel}, {"JLJBSM", QStringLiteral("改名")}}, system},
        {"an unused township", QStringLiteral("MB_XZ"), ukDelete, {{"XZM", "051"}}, {}, QString()},
    };
    // None of these old sides carries CANM, so a server that trusted the client would miss the
    // system mark; it has to read the stored row. Giving a used level another code is refused like
    // a delete, because the records would be left with a code that no longer exists.
    for (const auto& c : saves) {
        const TRowOutcome out = Save(bureau, c.Table, c.Kind, c.Old, c.New);
        EXPECT_EQ(out.Applied, c.Refusal.isEmpty()) << c.What;
        if (!c.Refusal.isEmpty()) {
            EXPECT_EQ(out.Message, c.Refusal) << c.What;
        }
    }
    // Both codes are still there, so neither the recoding nor the deletes have touched them.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_JLJB WHERE JLJBM IN (?, ?)"), {usedLevel, systemLevel}), 2);
    // Of the two townships only 001 is left; 051 went with the last change set.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_XZ WHERE XZM IN ('001', '051')")), 1);
}

// A change set of many rows moves the version on once.
TEST_F(AdminCodesTest, OneVersionStepPerSave)
{
    const int before = Version(QStringLiteral("XZ"));
    TDeltaPacket delta;
    for (const char* name : {"XZM", "XZSM"})
        delta.Fields.append(TFieldDef{QLatin1String(name), ftString, 20});
    // Three inserts, 020 to 022, in one change set, each with a ChangeId of its own.
    for (int i = 0; i < 3; ++i) {
        TDeltaRow row;
        row.ChangeId = i + 1;
        row.UpdateKind = ukInsert;
        row.NewValues = {QStringLiteral("02%1").arg(i), QStringLiteral("镇%1").arg(i)};
        delta.Rows.append(row);
    }
    // The resolver is called directly because Save() sends a single row, and one row couldn't tell
    // a step per save from a step per row.
    const TApplyAnswer answer = Resolver().Apply(Bureau(), QStringLiteral("MB_XZ"), delta, false);
    ASSERT_EQ(answer.Rows.size(), 3);
    EXPECT_TRUE(answer.Rows[2].Applied);
    EXPECT_EQ(Version(QStringLiteral("XZ")), before + 1);
    // "_" stands for exactly one character, so the pattern finds 020 to 022. The change set had no
    // CANM column, so the count also shows that new rows become ordinary ones, marked "1".
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_XZ WHERE XZM LIKE '02_' AND CANM = '1'")), 3);
}

// The generic editor lists only its maintainable tables and reads a table by the text it listed.
TEST_F(AdminCodesTest, GenericEditorTablesAndRows)
{
    const SessionContext bureau = Bureau();
    const Answer tables = Open(bureau, kCodes, Std(bureau, mc::Tables, {QString()}));
    EXPECT_EQ(tables.Fields, (QStringList{"ID", "NAME", "MBSQL", "CODE"}));
    QStringList codes;
    for (int i = 0; i < tables.Count(); ++i)
        codes.append(tables.Value(i, QStringLiteral("CODE")).toString());
    // The list is compared whole and in order: another code table appearing here would mean that
    // the generic editor could change it.
    EXPECT_EQ(codes, (QStringList{"JLJB", "JSMC"}));
    EXPECT_EQ(tables.Value(1, QStringLiteral("ID")).toInt(), 2);

    const Answer rows = Open(bureau, kCodes, Std(bureau, mc::Rows, {MbSql(QStringLiteral("JLJB"))}));
    EXPECT_EQ(rows.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM MB_JLJB")));
    // A registered query of a table outside the list, a listed query with a second statement
    // added, and a query of the caller's own. The text must match a listed one as a whole; a check
    // of its beginning would accept the second and run the DELETE.
    for (const QString& text : {MbSql(QStringLiteral("MZ")), MbSql(QStringLiteral("JLJB")) + QStringLiteral("; DELETE FROM MB_JLJB"),
                                QStringLiteral("SELECT * FROM SYS_USER")})
        EXPECT_TRUE(Refusal(bureau, kCodes, Std(bureau, mc::Rows, {text})).startsWith(QStringLiteral("代码表不存在或不允许在此操作")))
            << text.toStdString();
    // The count is the one from before the refusals, so the added DELETE wasn't run.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_JLJB")), rows.Count());

    const Answer modes = Open(bureau, kCodes, Std(bureau, mc::EntryModes, {QString()}));
    EXPECT_EQ(modes.Fields, (QStringList{"RXFSM", "RXFSSM", "PY", "CANM", "XD", "XXSY", "CZSY", "GZSY"}));
    // XD is the three marks XXSY, CZSY and GZSY put together as text, in that order: "1", "1" and
    // "0" would give "110". The comparison uses whatever the row holds, so it stands when the demo
    // data changes.
    EXPECT_EQ(modes.Value(1, QStringLiteral("XD")).toString(),
              modes.Value(1, QStringLiteral("XXSY")).toString() + modes.Value(1, QStringLiteral("CZSY")).toString()
                  + modes.Value(1, QStringLiteral("GZSY")).toString());
    EXPECT_EQ(Open(bureau, kCodes, Std(bureau, mc::Destinations, {QString()})).Count(),
              Count(QStringLiteral("SELECT COUNT(*) FROM MB_BYQX")));
    // Without the code maintenance nothing is read.
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    EXPECT_FALSE(Refusal(school, kCodes, Std(school, mc::Tables, {QString()})).isEmpty());
}

TEST_F(AdminCodesTest, ScoringTypesAndGrades)
{
    const SessionContext bureau = Bureau();
    const Answer grades = Open(bureau, kScoring, Std(bureau, jf::Grades, {QStringLiteral("02"), QString()}));
    // The values below are read from row 0, so the number of rows has to be right first.
    ASSERT_EQ(grades.Count(), 4);
    EXPECT_EQ(grades.Value(0, QStringLiteral("FS")).toDouble(), 95.0);

    // A type with grades, a system grade: refused; a grade of the editors' own: deleted.
    EXPECT_EQ(Refusal(bureau, kScoring, Std(bureau, jf::RemoveType, {QStringLiteral("02"), QString()})),
              QStringLiteral("该代码已被使用，不能删除"));
    EXPECT_EQ(Refusal(bureau, kScoring, Std(bureau, jf::RemoveGrade, {QStringLiteral("02"), QStringLiteral("01")})),
              QStringLiteral("该条记录不能删除或修改"));
    // A type of the test's own, since the grades of type 02 include a system row. The grade's
    // 999.9 points are the highest value accepted.
    ASSERT_TRUE(Save(bureau, QStringLiteral("MB_JFLX"), ukInsert, {}, {{"JFLXM", "77"}, {"JFLXSM", "三级制"}}).Applied);
    ASSERT_TRUE(Save(bureau, QStringLiteral("MB_JFDJ"), ukInsert, {},
                     {{"JFDJM", "71"}, {"JFDJSM", "上"}, {"JFLXM", "77"}, {"FS", "999.9"}})
                    .Applied);
    // Codes are two characters, each type's own: the type's "71" stands beside another type's.
    EXPECT_FALSE(Save(bureau, QStringLiteral("MB_JFDJ"), ukInsert, {}, {{"JFDJM", "712"}, {"JFDJSM", "中"}, {"JFLXM", "77"}}).Applied);
    // The same grade code under a second type must be accepted: a grade is identified by type and
    // code together.
    ASSERT_TRUE(Save(bureau, QStringLiteral("MB_JFDJ"), ukInsert, {}, {{"JFDJM", "01"}, {"JFDJSM", "下"}, {"JFLXM", "77"}}).Applied);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_JFDJ WHERE JFDJM = '01' AND JFLXM IN ('02', '77')")), 2);
    // Deleting by the code alone would take type 02's "01" as well; the count after this shows
    // that it stays.
    Call(bureau, kScoring, Std(bureau, jf::RemoveGrade, {QStringLiteral("77"), QStringLiteral("01")}));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_JFDJ WHERE JFDJM = '01' AND JFLXM = '02'")), 1);
    // Taken after the first grade is gone and before the refused removal of the type, so the
    // single step expected below is that of grade 71 alone.
    const int version = Version(QStringLiteral("JFDJ"));
    EXPECT_EQ(Refusal(bureau, kScoring, Std(bureau, jf::RemoveType, {QStringLiteral("77"), QString()})),
              QStringLiteral("该代码已被使用，不能删除"));
    // The last grade has to go before the type can: type 77 was refused just above while it still
    // had grade 71.
    Call(bureau, kScoring, Std(bureau, jf::RemoveGrade, {QStringLiteral("77"), QStringLiteral("71")}));
    EXPECT_EQ(Version(QStringLiteral("JFDJ")), version + 1);
    Call(bureau, kScoring, Std(bureau, jf::RemoveType, {QStringLiteral("77"), QString()}));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_JFLX WHERE JFLXM = '77'")), 0);
}

// The townships' editor: its lists, and deletions refused while a township has communities or a
// record names a township or community; the id before the kind is held to the session.
TEST_F(AdminCodesTest, TownshipsAndCommunitiesAreDeletedOnlyWhenNothingUsesThem)
{
    namespace xz = protocol::open_mb_xz;
    const QString proc = QLatin1String(xz::Proc.Name);
    const SessionContext bureau = Bureau();
    // This procedure's list doesn't begin with the head Std() makes: after the kind of request
    // come the user id, the user kind and SXM, then the township and the community.
    const auto params = [](const SessionContext& s, int op, const QString& town, const QString& community = QString()) {
        return QVariantList{op, s.UserId, s.UserKind, s.SXM, town, community};
    };
    EXPECT_EQ(Open(bureau, proc, params(bureau, xz::Townships, QString())).Count(), Count(QStringLiteral("SELECT COUNT(*) FROM MB_XZ")));
    EXPECT_EQ(Open(bureau, proc, params(bureau, xz::Communities, QStringLiteral("001"))).Count(),
              Count(QStringLiteral("SELECT COUNT(*) FROM MB_HKSZD WHERE XZM = '001'")));
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    EXPECT_FALSE(Refusal(school, proc, params(school, xz::Townships, QString())).isEmpty()) << "the code maintenance only";
    QVariantList swapped = params(bureau, xz::Townships, QString());
    // Positions 1 and 2 are the user id and the user kind. Everything else in the list stays
    // valid, so the refusal can only come from these two not fitting the session.
    swapped.swapItemsAt(1, 2);
    EXPECT_FALSE(Refusal(bureau, proc, swapped).isEmpty());

    // Rows of the test's own, so that nothing in the demo data refers to them yet. The community's
    // code begins with its township's, 050, as the save requires.
    ASSERT_TRUE(Save(bureau, QStringLiteral("MB_XZ"), ukInsert, {}, {{"XZM", "050"}, {"XZSM", "新设镇"}}).Applied);
    ASSERT_TRUE(Save(bureau, QStringLiteral("MB_HKSZD"), ukInsert, {},
                     {{"HKSZDM", "050001"}, {"HKSZDSM", "新设村"}, {"XZM", "050"}})
                    .Applied);
    const QString inUse = QStringLiteral("该代码已被使用，不能删除");
    EXPECT_EQ(Refusal(bureau, proc, params(bureau, xz::RemoveTownship, QStringLiteral("050"))), inUse) << "it has a community";
    // A student record holds the name of the community and not its code, so the check for use has
    // to look up the name that belongs to 050001.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET HKSZDSM = '新设村' WHERE XH = (SELECT MIN(XH) FROM XS_JBXX)"));
    EXPECT_EQ(Refusal(bureau, proc, params(bureau, xz::RemoveCommunity, QStringLiteral("050"), QStringLiteral("050001"))), inUse);
    // Clears the only reference, so that the following delete is allowed for that reason and no
    // other.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET HKSZDSM = NULL WHERE HKSZDSM = '新设村'"));
    const int version = Version(QStringLiteral("HKSZD"));
    Call(bureau, proc, params(bureau, xz::RemoveCommunity, QStringLiteral("050"), QStringLiteral("050001")));
    EXPECT_EQ(Version(QStringLiteral("HKSZD")), version + 1);
    // The community is gone by now, so the refusal that follows can only come from the township's
    // name in this record, not from a community under it.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET JTXZSM = '新设镇' WHERE XH = (SELECT MIN(XH) FROM XS_JBXX)"));
    EXPECT_EQ(Refusal(bureau, proc, params(bureau, xz::RemoveTownship, QStringLiteral("050"))), inUse) << "a record names it";
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET JTXZSM = NULL WHERE JTXZSM = '新设镇'"));
    Call(bureau, proc, params(bureau, xz::RemoveTownship, QStringLiteral("050")));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_XZ WHERE XZM = '050'")), 0);
    // 997 is a system township; it must be refused as such on this path too, with the same message
    // a change set gets.
    EXPECT_EQ(Refusal(bureau, proc, params(bureau, xz::RemoveTownship, QStringLiteral("997"))), QStringLiteral("该条记录不能删除或修改"));
}

} // namespace

} // namespace admin_codes_tests
