// The county's settings pages on the server: the township and community viewers, the approval
// levels, evaluation shares, pupil limits, record permissions and evaluation items with what their
// change sets may do, the copies only bureau accounts make, and the readers that follow them.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/procedures/admin/AdminConfig.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/roll/Roll.h"
#include "server/procedures/statuschange/StatusChange.h"
#include "server/rights/Rights.h"
#include "server/tests/ServerTestSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/Evaluation.h"

#include <tuple>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace settings_config_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kTownships = QStringLiteral("open_mb_xz");

// These names are what Open, Exec and Refusal pass on as the procedure to call. Save takes a table
// name instead, so a test that opens kLimits saves to XS_JBXX_CONFIG_ZS. One procedure serves
// several operations, chosen by the number at the head of its arguments.
const QString kLevels = QStringLiteral("open_sys_yd_sp_fzxzx");
const QString kShares = QStringLiteral("open_sys_pj_bl");
const QString kLimits = QStringLiteral("open_xs_jbxx_config_zs");
const QString kPermissions = QStringLiteral("open_xs_jbxx_config_addedit");
const QString kPhotos = QStringLiteral("open_xs_jbxx_config_zp");
const QString kItems = QStringLiteral("open_xs_sz_item");

// Adds two helpers to the shared fixture: the argument array of the township viewers, and a reader
// that turns a stored row into the map a change set carries as its old values.
class SettingsConfig : public ProcsTest {
protected:
    // The viewers' array: the caller's id before his kind.
    static QVariantList Xz(const SessionContext& s, int op) { return {op, s.UserId, s.UserKind, s.SXM, QString(), QString()}; }

    // A stored row as the page loaded it: these columns' texts by name.
    QVariantMap Stored(const QString& table, const QStringList& columns, const QString& where, const QVariantList& binds)
    {
        // Columns, table and condition are pasted into the SQL as text, so they must come from the
        // test's own literals. Values go through binds, one for each question mark in the
        // condition.
        QVariantMap row;
        const QList<QVariantList> rows =
            Db().Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns.join(QLatin1String(", ")), table, where), binds);
        // Only the first row found is used, so the condition should name one row. Without a match
        // the map stays empty, which callers can assert on. A NULL becomes an invalid QVariant and
        // other values become text, so a MaxStu of 300 arrives as "300".
        for (int i = 0; !rows.isEmpty() && i < columns.size(); ++i)
            row.insert(columns[i], rows[0][i].isNull() ? QVariant() : QVariant(rows[0][i].toString()));
        return row;
    }
};

TEST_F(SettingsConfig, TownshipsAndCommunitiesAreShownToAnySignedInUserWithTheIdBeforeTheKind)
{
    // An ordinary school user is enough here, since the viewers ask for a signed-in caller and no
    // settings right. Operation 12 lists the townships and 11 the communities.
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const Answer towns = Open(user, kTownships, Xz(user, 12));
    EXPECT_EQ(towns.Fields, (QStringList{QStringLiteral("XZM"), QStringLiteral("XZSM")}));
    EXPECT_EQ(towns.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM MB_XZ")));
    ASSERT_GT(towns.Count(), 0);

    const Answer communities = Open(user, kTownships, Xz(user, 11));
    // The field list is compared in order as well as by name, so moving a column in the
    // procedure's answer fails here.
    EXPECT_EQ(communities.Fields, (QStringList{QStringLiteral("HKSZDM"), QStringLiteral("HKSZDSM"), QStringLiteral("XZSM"),
                                               QStringLiteral("PCS"), QStringLiteral("BZ")}));
    ASSERT_EQ(communities.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM MB_HKSZD")));
    // Each community names its township by the township's text.
    const QString code = communities.Value(0, QStringLiteral("HKSZDM")).toString();
    // The expected text is read through the join from the community to its township. An answer
    // that gave the township's code in XZSM, or another township's text, would differ.
    EXPECT_EQ(communities.Value(0, QStringLiteral("XZSM")).toString(),
              Text(QStringLiteral("SELECT x.XZSM FROM MB_HKSZD h JOIN MB_XZ x ON x.XZM = h.XZM WHERE h.HKSZDM = ?"), {code}));

    // The kind before the id (the usual head) is someone else's identity.
    EXPECT_FALSE(Refusal(user, kTownships, {12, user.UserKind, user.UserId, user.SXM, QString(), QString()}).isEmpty());
    // The identity is right in this call, so the refusal can only be for operation 99, which the
    // viewer does not know.
    EXPECT_FALSE(Refusal(user, kTownships, Xz(user, 99)).isEmpty());
}

// Runs a table of change sets through the server's save and compares each refusal text, then reads
// the database to see that accepted changes were stored and refused ones left nothing behind. The
// rows share one database and run in order, so a case that is accepted can influence those after
// it.
TEST_F(SettingsConfig, ChangeSetsOfTheSettingsPagesAreCheckedOnTheServer)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // Function 851 opens the bureau's settings page. The bureau user gets it alone, so that a
    // later case can tell his rights from those of the bureau's administrator.
    rights::GrantFunctions(Db(), Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kBureauUser)}), true,
                           {851});
    const SessionContext bureauUser = Session(QLatin1String(demo::kBureauUser));
    // Drops what is kept for this session's token, so that the cases below are decided by the
    // rights as they stand after the grant.
    rights::ForgetSession(bureauUser.SessionToken);
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString s1 = QLatin1String(demo::kSchool1), s3 = QLatin1String(demo::kSchool3);
    const QStringList levelColumns{"XXDM", "YDM", "NJM", "SFZXXX", "SFJYJ", "SFDSJYJ", "LRR", "LRRQ"};
    const QVariantMap level = Stored(QStringLiteral("SYS_YD_SP_FZX"), levelColumns, QStringLiteral("XXDM = ? AND YDM = '01' AND NJM = '11'"), {s1});
    ASSERT_FALSE(level.isEmpty());
    // A copy of a real row with only the kind changed to 99. It collides with no stored key, so
    // its refusal comes from the ban on inserting and not from a duplicate.
    QVariantMap newLevel = level;
    newLevel[QStringLiteral("YDM")] = QStringLiteral("99");
    const QStringList rightColumns{"GUID_ID", "XXDM", "NJM", "SCHOOL_ADM_ADD", "SCHOOL_ADM_DEL", "SCHOOL_USER_ADD", "SCHOOL_USER_DEL"};
    const QVariantMap grade = Stored(QStringLiteral("XS_JBXX_CONFIG_ADDDEL"), rightColumns, QStringLiteral("XXDM = ? AND NJM = '11'"), {s1});
    ASSERT_FALSE(grade.isEmpty());
    const QVariantMap item = Stored(QStringLiteral("XS_SZ_ITEM"), {"GUID_ID", "ID", "NJM", "PJNR"}, QStringLiteral("NJM = '11' AND ID = 1"), {});
    // Builds a complete new item whose class "1" and method "02" are accepted, as the case with
    // one text in two grades shows. Each case then varies one thing, and its refusal can be put
    // down to that.
    const auto newItem = [](const char* njm, int id, const QString& text) {
        return QVariantMap{{"GUID_ID", NewGuid()}, {"ID", QString::number(id)}, {"NJM", QLatin1String(njm)}, {"PJNR", text},
                           {"PJFLM", "1"}, {"JFLXM", "02"}};
    };
    const QString text = item.value(QStringLiteral("PJNR")).toString();
    // Both maps start from the same new row, and the copy is taken before either is altered. Each
    // therefore carries exactly one unknown code. They share a key and number 93, which does not
    // matter because neither is expected to be stored.
    QVariantMap noClass = newItem("14", 93, QStringLiteral("新项目")), noMethod = noClass;
    noClass[QStringLiteral("PJFLM")] = QStringLiteral("Z");
    noMethod[QStringLiteral("JFLXM")] = QStringLiteral("ZZ");
    // Gives the opposite of the value loaded at the start: "1" becomes "0", and "0" or an empty
    // value becomes "1". The change sent therefore differs from what is stored, whatever the demo
    // holds.
    const auto flip = [&](const char* column) {
        return grade.value(QLatin1String(column)).toString() == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    };

    // For each stored row the accepted change stands after the refused ones, so the old values
    // loaded above still match the database when they are sent. The new items use grades 12 and
    // 15, 13 and 14 in separate cases, so an accepted item cannot cause a later duplicate. Keep to
    // both when adding a case.
    const struct {
        const char* Name;
        SessionContext Who;
        QString Table;
        QList<Change> Changes;
        QString Refusal; // empty: applied
    } cases[] = {
        {"an approval row inserted", bureau, "SYS_YD_SP_FZX", {{ukInsert, {}, newLevel}}, "审批设置的行由系统生成，不能增加或删除"},
        {"an approval row deleted", bureau, "SYS_YD_SP_FZX", {{ukDelete, level, {}}}, "审批设置的行由系统生成，不能增加或删除"},
        {"the city's level", bureau, "SYS_YD_SP_FZX", {{ukModify, level, {{"SFDSJYJ", "是"}}}}, "地市教育局的审核(批)设置不能在这里修改"},
        {"the county's level", bureau, "SYS_YD_SP_FZX", {{ukModify, level, {{"SFJYJ", "否"}}}}, ""},
        {"the users' adding by a bureau user holding the bureau's page alone", bureauUser, "XS_JBXX_CONFIG_ADDDEL",
         {{ukModify, grade, {{"SCHOOL_USER_ADD", flip("SCHOOL_USER_ADD")}}}}, "教育局只能设置学校管理员和中心校用户的权限"},
        {"the administrators' adding by the school", admin, "XS_JBXX_CONFIG_ADDDEL", {{ukModify, grade, {{"SCHOOL_ADM_ADD", flip("SCHOOL_ADM_ADD")}}}},
         "学校管理员只能设置本校普通用户的权限"},
        {"the administrators' deleting by the bureau", bureau, "XS_JBXX_CONFIG_ADDDEL",
         {{ukModify, grade, {{"SCHOOL_ADM_DEL", flip("SCHOOL_ADM_DEL")}}}}, ""},
        {"an item's text twice in a grade", bureau, "XS_SZ_ITEM", {{ukInsert, {}, newItem("11", 90, text)}},
         QStringLiteral("存在相同的评价项目(%1)!").arg(text)},
        {"an item's number twice in a grade", bureau, "XS_SZ_ITEM", {{ukInsert, {}, newItem("11", 1, QStringLiteral("新项目"))}},
         "存在相同的序号(1)!"},
        {"one new text in two grades", bureau, "XS_SZ_ITEM",
         {{ukInsert, {}, newItem("12", 90, QStringLiteral("新项目"))}, {ukInsert, {}, newItem("15", 90, QStringLiteral("新项目"))}}, ""},
        {"two new items of one text", bureau, "XS_SZ_ITEM",
         {{ukInsert, {}, newItem("13", 91, QStringLiteral("新项目"))}, {ukInsert, {}, newItem("13", 92, QStringLiteral("新项目"))}},
         "存在相同的评价项目(新项目)!"},
        {"items by a school", admin, "XS_SZ_ITEM", {{ukInsert, {}, newItem("14", 90, QStringLiteral("新项目"))}}, "您没有使用该功能的权限"},
        {"an item's class of no code", bureau, "XS_SZ_ITEM", {{ukInsert, {}, noClass}}, "评价项目分类Z不存在"},
        {"an item's method of no code", bureau, "XS_SZ_ITEM", {{ukInsert, {}, noMethod}}, "评价方式ZZ不存在"},
        {"a stored item's text changed", bureau, "XS_SZ_ITEM", {{ukModify, item, {{"PJNR", QStringLiteral("改过的项目")}}}},
         "评价项目只能增加或删除，不能修改"},
    };
    // Save answers with the refusal's text, or an empty one when the change was applied. The
    // comparison is made on std::string so that a failure prints readable text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Save(c.Who, c.Table, c.Changes).toStdString(), c.Refusal.toStdString());
    }
    // An empty answer from Save does not prove that anything was written, so the accepted county
    // level is read back.
    EXPECT_EQ(Text(QStringLiteral("SELECT SFJYJ FROM SYS_YD_SP_FZX WHERE XXDM = ? AND YDM = '01' AND NJM = '11'"), {s1}), QStringLiteral("否"));
    // The school users' column was sent by the bureau user and refused, so it must still hold the
    // value loaded before the cases ran.
    EXPECT_EQ(Text(QStringLiteral("SELECT SCHOOL_USER_ADD FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = '11'"), {s1}),
              grade.value(QStringLiteral("SCHOOL_USER_ADD")).toString());
    // The flip works on the row loaded at the start, not on the database, so here it still gives
    // the value that the accepted change should have written.
    EXPECT_EQ(Text(QStringLiteral("SELECT SCHOOL_ADM_DEL FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = '11'"), {s1}), flip("SCHOOL_ADM_DEL"));
}

// Follows one school's grade through the page's life: the county's ceiling and the pupil count,
// saves of the full set with one item varied, the refusal of a partial set and of an unsuitable
// school, and the copy to another school. The later checks rely on what the last accepted save
// left stored.
TEST_F(SettingsConfig, EvaluationSharesAreWholePercentagesReplacedAsAWholeAndWithinTheCountysWhereItHasOne)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString s3 = QLatin1String(demo::kSchool3);
    EXPECT_EQ(Open(bureau, kShares, Std(bureau, 2, {s3, "31"})).Value(0, QStringLiteral("A_MAX_ALL")).toString(),
              QStringLiteral("30"));
    // The count the page shows takes in only pupils whose XSZT is '01'. Counting the whole grade
    // would give another figure as soon as one pupil has a different state.
    const Answer counts = Open(bureau, kShares, Std(bureau, 1, {s3, "31"}));
    EXPECT_EQ(counts.Value(0, QStringLiteral("STU_COUNT")).toInt(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND NJM = '31' AND XSZT = '01'"), {s3}));

    // The page's save: every stored row of the school's grade goes, a row per item comes.
    const auto save = [&](const QString& xxdm, const QString& item, const QString& a, const QString& e, bool deleteAll = true) {
        // The change set is built afresh for each call, with the deletions read from the rows
        // stored at that moment. An accepted save replaces them under new keys, so a list kept
        // from an earlier call would name rows that are gone.
        QList<Change> changes;
        // Leaving out the deletions gives a set that only inserts, which is how the test sends a
        // save that does not replace the school's grade as a whole.
        if (deleteAll)
            for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT GUID_ID FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = '31'"), {xxdm}))
                changes.append({ukDelete,
                                Stored(QStringLiteral("SYS_PJ_BL"), {"GUID_ID", "XXDM", "NJM", "PJFLGZM", "A_MAX", "E_MAX", "BS", "ISSEND"},
                                       QStringLiteral("GUID_ID = ?"), {r[0]}),
                                {}});
        // Each known item gets a row, but only the chosen one carries the shares under test and
        // the others hold 20 and 5. For item "1110" with "31" and "5" the set has one row of 31/5
        // and the remaining rows of 20/5, so that one item decides the outcome.
        for (const protocol::EvaluationItem& i : protocol::kEvaluationItems) {
            const bool chosen = item == QLatin1String(i.Code);
            changes.append({ukInsert, {}, {{"GUID_ID", NewGuid()}, {"XXDM", xxdm}, {"NJM", "31"}, {"PJFLGZM", QLatin1String(i.Code)},
                                           {"A_MAX", chosen ? a : QStringLiteral("20")}, {"E_MAX", chosen ? e : QStringLiteral("5")},
                                           {"BS", "1"}, {"ISSEND", "1"}}});
        }
        return Save(bureau, QStringLiteral("SYS_PJ_BL"), changes);
    };
    // The refusals name the item by its text, so the name is taken from the protocol's own table
    // and not repeated here.
    const QString music = QString::fromUtf8(protocol::FindEvaluationItem(QStringLiteral("1110"))->Name);
    const QString illegal = QStringLiteral("%1评价项目的比例输入非法，只能输入0-100的数!").arg(music);
    // The first four cases break the rule of a whole number from 0 to 100: a fraction, one above,
    // one below and a word. An empty A is refused with its own message, since the county has a
    // total of 30. The last three are accepted, and 30/0 shows that zero is a valid E share. As
    // each accepted save replaces the one before, the last of them decides what is read
    // afterwards.
    const struct {
        const char* A;
        const char* E;
        QString Refusal;
    } cases[] = {
        {"12.5", "5", illegal}, {"101", "5", illegal}, {"-1", "5", illegal}, {"20", "x", illegal},
        {"", "5", QStringLiteral("%1的最大A比例不能为空，因为全县区有总的比例要求(不能超过30)").arg(music)},
        // A school's share may lie above the county's.
        {"31", "5", QString()},
        {"30", "6", QString()},
        {"30", "0", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.A) + "/" + c.E);
        EXPECT_EQ(save(s3, QStringLiteral("1110"), QString::fromUtf8(c.A), QString::fromUtf8(c.E)).toStdString(), c.Refusal.toStdString());
    }
    // The last accepted case was 30/0, so 30 is what must be stored. The earlier accepted 31 would
    // show here if a later save had not replaced it.
    EXPECT_EQ(Text(QStringLiteral("SELECT A_MAX FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = '31' AND PJFLGZM = '1110'"), {s3}), QStringLiteral("30"));
    // Three saves were accepted, yet there is only one row per item. Rows left over from an
    // earlier save would make the count a multiple of that.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = '31' AND BS = '1'"), {s3}),
              int(std::size(protocol::kEvaluationItems)));
    // Not the whole set, and not a general senior school.
    EXPECT_EQ(save(s3, QStringLiteral("1110"), "30", "5", false), QStringLiteral("评价比例必须按学校和年级整体保存"));
    // The shares and the set's form are the same as in accepted saves, so what differs is the
    // school: school 2's grade is not one of a general senior school.
    EXPECT_EQ(save(QLatin1String(demo::kSchool2), QStringLiteral("1110"), "30", "5"), QStringLiteral("只有普通高中的年级才能设置评价比例"));

    // The copy reaches the other general senior school, for the bureau only.
    Exec(bureau, kShares, Std(bureau, 11, {s3, "31"}));
    // The 30 is the share that the last accepted save gave school 3, so finding it at school 7
    // shows that the copy carried the value across.
    EXPECT_EQ(Text(QStringLiteral("SELECT A_MAX FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = '31' AND PJFLGZM = '1110'"), {QLatin1String(demo::kSchool7)}),
              QStringLiteral("30"));
    const SessionContext school = Session(QLatin1String(demo::kSchool3Admin));
    EXPECT_FALSE(Refusal(school, kShares, Std(school, 11, {s3, "31"})).isEmpty());
}

// Sets the limits of two schools beside a third that the page does not touch, and checks the sum
// of all three against the county's number. The last save leaves one school at 0, which the end of
// the test needs, because it asks the registration side for that school's limit.
TEST_F(SettingsConfig, PupilLimitsStayWithinTheCountysAndALimitOfNoneReachesTheRegister)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString xn = QString::fromUtf8(demo::kSchoolYear);
    // Operation 2 answers the county's limit for a grade and school year, and operation 1 the
    // schools' rows. The 300 is the number that the sums in the cases below are measured against.
    const Answer county = Open(bureau, kLimits, Std(bureau, 2, {"11", xn}));
    EXPECT_EQ(county.Value(0, QStringLiteral("MaxStu")).toInt(), 300);
    // Every school of the grade has its row once the page opens it.
    const Answer schools = Open(bureau, kLimits, Std(bureau, 1, {"11", xn}));
    // Stops the test if the demo's schools change, since the helpers below address rows 0 and 1 of
    // this answer.
    ASSERT_EQ(schools.Count(), 2);
    // A third school's 60 stands beside the two the page changes.
    Db().Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ZS (GUID_ID, XXDM, NJM, XN, MaxStu) VALUES ('third', ?, '11', ?, 60)"),
              {QLatin1String(demo::kSchool2), xn});
    const QStringList columns{"GUID_ID", "XXDM", "NJM", "XN", "MaxStu", "MAXZG"};
    // Reads the row anew on each use, so the old values sent are the ones stored now. After the
    // save of 100 and 140, the next one has to send 100 as the first school's old number.
    const auto row = [&](int i) {
        return Stored(QStringLiteral("XS_JBXX_CONFIG_ZS"), columns, QStringLiteral("GUID_ID = ?"), {schools.Value(i, QStringLiteral("GUID_ID"))});
    };
    // Both schools go in one change set, so the total has to be judged with both new numbers in
    // place and not after each row.
    const auto save = [&](const char* first, const char* second) {
        return Save(bureau, QStringLiteral("XS_JBXX_CONFIG_ZS"),
                    {{ukModify, row(0), {{"MaxStu", QLatin1String(first)}}}, {ukModify, row(1), {{"MaxStu", QLatin1String(second)}}}});
    };
    // The untouched school's 60 counts too. 100 + 150 + 60 is 310 and passes the limit of 300,
    // while 100 + 140 + 60 is exactly 300 and is accepted, so the limit itself is allowed. The
    // refusals for -1, an empty number and -2 each have their own text. A 0 is a valid limit and
    // differs from -1, which means none.
    const struct {
        const char* First;
        const char* Second;
        QString Refusal;
    } cases[] = {
        {"100", "150", "保存失败！您设置的一年级学生各校总人数已超过市教育局设置的最大人数限制。"},
        {"-1", "150", "市教育局限制了本县区一年级学生的总人数，各学校必须限制人数，不能设置为\"-1\" ！"},
        {"", "150", "最大人数不能为空！"},
        {"-2", "150", "最大人数必须为-1或其他有效整数！"},
        {"100", "140", QString()},
        {"0", "140", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.First) + "+" + c.Second);
        EXPECT_EQ(save(c.First, c.Second).toStdString(), c.Refusal.toStdString());
    }
    // With the county unlimited a school's -1 passes and counts for nothing.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX_CONFIG_ZS_SX SET MaxStu = -1 WHERE NJM = '11'"));
    // 500 and the third school's 60 would be far above 300, so this passes only because the
    // county's -1 lifts the limit.
    EXPECT_EQ(save("-1", "500"), QString());
    // The county's number is put back before the next save, so that save is judged under a limit
    // again. It also takes the first school from -1 to 0: 0 + 140 + 60 is 200.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX_CONFIG_ZS_SX SET MaxStu = 300 WHERE NJM = '11'"));
    EXPECT_EQ(save("0", "140"), QString());

    // The register reads the limit the page saved.
    const QString s1 = QLatin1String(demo::kSchool1);
    // Looks for the school by its saved 0 and does not assume which one row 0 was. The assertion
    // after it ties that school to the user who asks for the limit next.
    const QString limited = Text(QStringLiteral("SELECT XXDM FROM XS_JBXX_CONFIG_ZS WHERE NJM = '11' AND XN = ? AND MaxStu = 0"), {xn});
    ASSERT_EQ(limited, s1);
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    // The first value of the answer is the limit, and "0" is the number saved through the settings
    // page. This shows that both sides read the same stored row.
    EXPECT_EQ(Exec(user, QStringLiteral("pub_return_max_stu"), {s1, QStringLiteral("11"), xn, QString::fromUtf8(demo::kTerm),
                                                                 QLatin1String(demo::kHeadTeacherClass), 1})
                  .value(0),
              QStringLiteral("0"));
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    // The school's own administrator may not open the list of the schools' limits, even with
    // otherwise valid arguments.
    EXPECT_FALSE(Refusal(school, kLimits, Std(school, 1, {"11", xn})).isEmpty());
}

// Under the city's limit no school of the demo stands at "-1", so a save that changes one school's
// number is never refused for a row the user did not touch; the numbers stay within the limit.
TEST_F(SettingsConfig, TheDemosPupilLimitsKeepTheCitysRuleSoOneSchoolsChangeSaves)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString xn = QString::fromUtf8(demo::kSchoolYear);
    for (const char* grade : {"11", "21", "31"}) {
        SCOPED_TRACE(grade);
        const int limit = Open(bureau, kLimits, Std(bureau, 2, {grade, xn})).Value(0, QStringLiteral("MaxStu")).toInt();
        // The sum below only has a meaning under a real limit. A county number of -1 would stand
        // for none, so the test stops there.
        ASSERT_GE(limit, 0);
        const Answer schools = Open(bureau, kLimits, Std(bureau, 1, {grade, xn}));
        ASSERT_GT(schools.Count(), 0);
        int total = 0;
        for (int i = 0; i < schools.Count(); ++i) {
            // The check is made for each school, because a -1 would lower the total and could hide
            // behind the larger numbers of other schools.
            EXPECT_GE(schools.Value(i, QStringLiteral("MaxStu")).toInt(), 0) << schools.Value(i, QStringLiteral("XXDM")).toString().toStdString();
            total += schools.Value(i, QStringLiteral("MaxStu")).toInt();
        }
        EXPECT_LE(total, limit);
        const QStringList columns{"GUID_ID", "XXDM", "NJM", "XN", "MaxStu", "MAXZG"};
        const QVariantMap row = Stored(QStringLiteral("XS_JBXX_CONFIG_ZS"), columns, QStringLiteral("GUID_ID = ?"),
                                       {schools.Value(schools.Count() - 1, QStringLiteral("GUID_ID"))});
        // One less than stored, but not below 0, so the new number cannot turn into -1. For
        // example 80 becomes 79, and 0 stays 0.
        const int lowered = qMax(0, row.value(QStringLiteral("MaxStu")).toInt() - 1);
        // Lowering one number cannot push the sum over the limit. A refusal here would therefore
        // point to another school's row, which this change set does not contain.
        EXPECT_EQ(Save(bureau, QStringLiteral("XS_JBXX_CONFIG_ZS"), {{ukModify, row, {{"MaxStu", QString::number(lowered)}}}}), QString());
    }
}

// Walks through three kinds of permission: adding and deleting pupils per grade, editing single
// fields, and changing photos. In each the bureau and the school write different columns of the
// same row, so the checks look both at what a side wrote and at what it left alone. The steps
// build on each other's stored values, so their order matters.
TEST_F(SettingsConfig, EachSideSetsItsOwnPermissionsAndAForbiddenFieldIsRefusedByTheRegister)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString s1 = QLatin1String(demo::kSchool1), s5 = QLatin1String(demo::kSchool5);
    // Op 21 writes the caller's group: the bureau the administrators', the school its users'.
    Exec(bureau, kPermissions, Std(bureau, 21, {s1, "12", "否", "是"}));
    // Both calls go to the same row of grade 12. The school's call comes second, so if it wrote
    // the administrators' columns as well, the bureau's "是" for deleting would be lost.
    Exec(admin, kPermissions, Std(admin, 21, {s1, "12", "否", "否"}));
    // The words are stored as digits, "是" as 1 and "否" as 0. The bureau sent 否 and 是, giving 0 and
    // 1. The school sent 否 twice, giving 0 and 0.
    EXPECT_EQ(Db().Rows(QStringLiteral("SELECT SCHOOL_ADM_ADD, SCHOOL_ADM_DEL, SCHOOL_USER_ADD, SCHOOL_USER_DEL FROM XS_JBXX_CONFIG_ADDDEL "
                                       "WHERE XXDM = ? AND NJM = '12'"),
                        {s1})
                  .value(0),
              (QVariantList{"0", "1", "0", "0"}));
    EXPECT_FALSE(Refusal(admin, kPermissions, Std(admin, 21, {s1, "12", "maybe", "否"})).isEmpty());

    // Every governed field has its row; the school forbids its users one of grade 11.
    const Answer fields = Open(admin, kPermissions, Std(admin, 2, {s1, "11", "", ""}));
    EXPECT_EQ(fields.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_CONFIG_EDIT WHERE XXDM = ? AND NJM = '11'"), {s1}));
    // Puts the users' right to a known "1" directly in the table, so the changes below start from
    // a value the test knows and not from the demo's.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX_CONFIG_EDIT SET SCHOOL_USER = '1' WHERE XXDM = ? AND NJM = '11' AND FIELD = 'XM'"), {s1});
    const QVariantMap name = Stored(QStringLiteral("XS_JBXX_CONFIG_EDIT"), {"GUID_ID", "XXDM", "NJM", "FIELD", "SCHOOL_USER", "SCHOOL_ADM"},
                                    QStringLiteral("XXDM = ? AND NJM = '11' AND FIELD = 'XM'"), {s1});
    ASSERT_FALSE(name.isEmpty());
    // A bureau user given only the bureau's settings page sets the administrators' column alone;
    // the bureau's administrator holds the school's page too, where the users' are set.
    const SessionContext bureauUser = Session(QLatin1String(demo::kBureauUser));
    // This session was made before the grant, so its kept rights have to be dropped afterwards for
    // function 851 to count.
    rights::GrantFunctions(Db(), bureauUser.UserId, true, {851});
    rights::ForgetSession(bureauUser.SessionToken);
    EXPECT_EQ(Save(bureauUser, QStringLiteral("XS_JBXX_CONFIG_EDIT"), {{ukModify, name, {{"SCHOOL_USER", "0"}}}}),
              QStringLiteral("教育局只能设置学校管理员和中心校用户的权限"));
    EXPECT_EQ(Save(admin, QStringLiteral("XS_JBXX_CONFIG_EDIT"), {{ukModify, name, {{"SCHOOL_USER", "0"}}}}), QString());
    // The school has just saved "0", so the row as first loaded no longer matches. This copy
    // carries the new old value for the bureau administrator's change back to "1".
    QVariantMap forbidden = name;
    forbidden[QStringLiteral("SCHOOL_USER")] = QStringLiteral("0");
    EXPECT_EQ(Save(bureau, QStringLiteral("XS_JBXX_CONFIG_EDIT"), {{ukModify, forbidden, {{"SCHOOL_USER", "1"}}}}), QString());
    // The column is at "1" again, so the row as first loaded is once more a true old state. This
    // save leaves it at "0", which the register's refusal below depends on.
    EXPECT_EQ(Save(admin, QStringLiteral("XS_JBXX_CONFIG_EDIT"), {{ukModify, name, {{"SCHOOL_USER", "0"}}}}), QString());
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QString xh = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {QLatin1String(demo::kHeadTeacherClass)});
    const QVariantMap student = Stored(QStringLiteral("XS_JBXX"), {"XH", "XXDM", "NJM", "BJBH", "XM"}, QStringLiteral("XH = ?"), {xh});
    // The pupil's row is saved by an ordinary user of the school, the group whose right to the
    // name was just taken away. The message names the field and the grade, which shows that it
    // comes from the field's setting and not from a general lack of rights.
    EXPECT_EQ(Save(user, QStringLiteral("XS_JBXX"), {{ukModify, student, {{"XM", QStringLiteral("新名字")}}}}).toStdString(),
              "您没有修改该年级学生姓名的权限");

    // The administrators' settings reach the other school's grade; its users' stay; the bureau only.
    const QString usersBefore = Text(QStringLiteral("SELECT SCHOOL_USER_ADD FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = '12'"), {s5});
    Exec(bureau, kPermissions, Std(bureau, 11, {s1, "12", "", ""}));
    // The 0 is the bureau's "否" for school 1's grade 12 from the start of this test, now found at
    // school 5.
    EXPECT_EQ(Text(QStringLiteral("SELECT SCHOOL_ADM_ADD FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = '12'"), {s5}), QStringLiteral("0"));
    // School 1's users had their right to add set to 0 above. Comparing school 5 with its own
    // earlier value shows whether the copy took that column along.
    EXPECT_EQ(Text(QStringLiteral("SELECT SCHOOL_USER_ADD FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = '12'"), {s5}), usersBefore);
    EXPECT_EQ(Refusal(admin, kPermissions, Std(admin, 11, {s1, "12", "", ""})), QString::fromUtf8(server::procs::admin::kBureauOnly));

    // Photo rights: a student's first row is new, a stored row keeps its key.
    const QString fresh = Text(QStringLiteral("SELECT MIN(s.XH) FROM XS_JBXX s WHERE s.XXDM = ? AND s.XSZT = '01' AND NOT EXISTS "
                                              "(SELECT 1 FROM XS_JBXX_CONFIG_ZP z WHERE z.XH = s.XH)"),
                               {s1});
    ASSERT_FALSE(fresh.isEmpty());
    // The class and grade are read from the pupil who was found, because the photo page opens by
    // school, grade and class, and he has to be among those it lists.
    const QString bjbh = Text(QStringLiteral("SELECT BJBH FROM XS_JBXX WHERE XH = ?"), {fresh});
    const QString njm = Text(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {fresh});
    const Answer students = Open(admin, kPhotos, Std(admin, 1, {s1, njm, bjbh}));
    // The list holds the whole class with XSZT '01', including pupils without a stored right, such
    // as the one chosen here.
    EXPECT_EQ(students.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {bjbh}));
    // A new row names both columns. An empty text leaves that side's right unsaid, which is how a
    // school sends the administrators' column.
    const auto photoRow = [&](const QString& adm, const QString& usr) {
        return QVariantMap{{"GUID_ID", NewGuid()}, {"XH", fresh}, {"SCHOOL_ADM", adm}, {"SCHOOL_USER", usr}, {"BS", "1"}, {"ISSEND", "1"}};
    };
    // The users' "1" would be allowed, but the "0" for the administrators' column is not the
    // school's to set, so the row is refused. The pupil thus still has no row when the next line
    // inserts one.
    EXPECT_EQ(Save(admin, QStringLiteral("XS_JBXX_CONFIG_ZP"), {{ukInsert, {}, photoRow("0", "1")}}), QStringLiteral("学校管理员只能设置本校普通用户的权限"));
    EXPECT_EQ(Save(admin, QStringLiteral("XS_JBXX_CONFIG_ZP"), {{ukInsert, {}, photoRow("", "0")}}), QString());
    // Operation 11 answers only pupils of the class who have a stored photo row, whereas operation
    // 1 above lists the class.
    EXPECT_EQ(Open(admin, kPhotos, Std(admin, 11, {s1, njm, bjbh})).Count(),
              Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_CONFIG_ZP z JOIN XS_JBXX s ON s.XH = z.XH WHERE s.BJBH = ?"), {bjbh}));
}

// Photo rights of pupils without a stored row, as the page saves them after a few boxes were
// ticked: a new row per pupil with the school's column "1" or "0" and the bureau's unsaid, stored
// on either engine and answered back; a new row that says nothing of the school's column is refused.
// A pupil nobody has set a right for may have his photo changed, as the page shows him ticked.
TEST_F(SettingsConfig, NewPhotoRightsRowsStoreWhatTheBoxesShowOnEitherEngine)
{
    const QString s1 = QLatin1String(demo::kSchool1), bjbh = QLatin1String(demo::kHeadTeacherClass);
    // The pupils are chosen once, from the fixture's database, and their keys are then used on
    // both engines. This relies on both holding the same demo pupils.
    QList<QVariantList> pupils = Db().Rows(QStringLiteral("SELECT XH, NJM FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY XH LIMIT 3"), {bjbh});
    ASSERT_EQ(pupils.size(), 3);
    // Takes the third pupil out of the list, so the two left get rows below while he stands for a
    // pupil without one.
    const QString untouched = pupils.takeLast()[0].toString();
    OnBothEngines([&](Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        for (const QVariantList& p : pupils)
            db.Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZP WHERE XH = ?"), {p[0]});
        const auto row = [&](int i, const QString& user) {
            return Change{ukInsert, {}, {{"GUID_ID", NewGuid()}, {"XH", pupils[i][0]}, {"SCHOOL_ADM", QString()}, {"SCHOOL_USER", user}, {"BS", "1"}, {"ISSEND", "1"}}};
        };
        // When one row fails, others in the set can carry only the general message that they were
        // not applied. Those are passed over so that the actual reason is returned. An empty text
        // stands for a set in which no row gave a reason of its own.
        const auto save = [&](const QList<Change>& rows) {
            const auto outcome = resolver.Apply(admin, QStringLiteral("XS_JBXX_CONFIG_ZP"), ChangeSet(rows), true);
            for (const TRowOutcome& o : outcome.Rows)
                if (!o.Applied && o.Message != QString::fromUtf8(kNotAppliedMessage))
                    return o.Message;
            return QString();
        };
        // A good row is sent together with one that leaves the school's column unsaid. The next
        // save inserts the good pupil again, so the failed set must not have left his row behind.
        EXPECT_EQ(save({row(0, "1"), row(1, QString())}), QStringLiteral("权限设置只能是“1”或“0”"));
        EXPECT_EQ(save({row(0, "1"), row(1, "0")}), QString());
        const Answer shown = Decode(registry.Call(db, admin, kPhotos, Std(admin, 1, {s1, pupils[0][1], bjbh})).Data);
        QStringList rights;
        for (int r = 0; r < shown.Count(); ++r)
            for (const QVariantList& p : pupils)
                if (shown.Value(r, "XH") == p[0])
                    rights << shown.Value(r, "RIGHT_USER").toString() + u'|' + shown.Value(r, "RIGHT_ADM").toString();
        // Each entry is the users' right, a bar and the administrators' right. Nothing follows the
        // bar, because that column was sent empty and must not come back as "0". The entries
        // follow the answer's own order, so the two pupils must also be listed by XH.
        EXPECT_EQ(rights, (QStringList{"1|", "0|"}));
        // The class's grade forbids the ordinary user to add, so the pupils' own rights decide.
        db.Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZP WHERE XH = ?"), {untouched});
        const SessionContext user = DemoSession(db, QLatin1String(demo::kSchool1User));
        const auto mayChange = [&](const QString& xh) { return procs::roll::PhotoAllows(db, user, s1, pupils[0][1].toString(), xh); };
        // The stored "1" allows and the stored "0" forbids. The third pupil's row was deleted just
        // before, and its absence counts as allowed.
        EXPECT_EQ((QList<bool>{mayChange(pupils[0][0].toString()), mayChange(pupils[1][0].toString()), mayChange(untouched)}),
                  (QList<bool>{true, false, true}));
    });
}

// Copies a grade's approval levels from one school to another and the evaluation items from one
// grade to another. Source and target are first given different values directly in the table, so
// that a copied column can be told from one that must stay.
TEST_F(SettingsConfig, ApprovalLevelsAndItemsAreCopiedByTheBureau)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString s1 = QLatin1String(demo::kSchool1), s5 = QLatin1String(demo::kSchool5);
    // Operation 1 answers one row for each kind of change, held in SYS_YD_SP_FZX, and operation 2
    // the kinds of transfer. Opening the first also gives the number of rows that the copy is
    // checked against.
    const Answer kinds = Open(bureau, kLevels, Std(bureau, 1, {s1, "11"}));
    EXPECT_EQ(kinds.Count(), Count(QStringLiteral("SELECT COUNT(DISTINCT YDM) FROM SYS_YD_SP_FZX")));
    EXPECT_GT(Open(bureau, kLevels, Std(bureau, 2, {s1, "11"})).Count(), 0);

    Db().Exec(QStringLiteral("UPDATE SYS_YD_SP_FZX SET SFJYJ = '否', SFZXXX = '是' WHERE XXDM = ? AND NJM = '11'"), {s1});
    // Marks the target's city level with "是", so that a copy which overwrote this column from the
    // source would be noticed.
    Db().Exec(QStringLiteral("UPDATE SYS_YD_SP_FZX SET SFDSJYJ = '是' WHERE XXDM = ? AND NJM = '11'"), {s5});
    Exec(bureau, kLevels, Std(bureau, 11, {s1, "11"}));
    // Counts the rows that differ from the source's pattern. Zero would also come out if the
    // target had no rows at all, and the count after this one rules that out.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_YD_SP_FZX WHERE XXDM = ? AND NJM = '11' AND (SFJYJ <> '否' OR SFZXXX <> '是')"), {s5}), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_YD_SP_FZX WHERE XXDM = ? AND NJM = '11' AND SFDSJYJ = '是'"), {s5}), kinds.Count())
        << "the city's level stays";
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    EXPECT_FALSE(Refusal(school, kLevels, Std(school, 12, {s1, "11"})).isEmpty());

    // The target's items are replaced by copies of the source's.
    Exec(bureau, kItems, Std(bureau, 11, {"11", "21"}));
    // The number and text of each item must match in order. GUID_ID is left out of the comparison,
    // since a copied item is a row of its own.
    EXPECT_EQ(Db().Rows(QStringLiteral("SELECT ID, PJNR FROM XS_SZ_ITEM WHERE NJM = '21' ORDER BY ID")),
              Db().Rows(QStringLiteral("SELECT ID, PJNR FROM XS_SZ_ITEM WHERE NJM = '11' ORDER BY ID")));
    const Answer targets = Open(bureau, kItems, Std(bureau, 2, {"11", "11"}));
    // The source grade is not offered as a target for itself, hence one fewer than the grades in
    // MB_NJ.
    EXPECT_EQ(targets.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM MB_NJ")) - 1);
}

// A central school granted the bureau's settings copies a grade's approval levels to the same grade
// of its own schools and to no other; a school's own user, granted them too, copies nothing.
TEST_F(SettingsConfig, ACentralSchoolHoldingTheSettingsCopiesApprovalLevelsToItsOwnSchools)
{
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        // The session is made after the grant, so it starts with function 851 in place. The login
        // is first turned into the user's id, because the grant goes by id.
        const auto grant = [&db](const char* login) {
            const QString id = db.Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(login)}).toString();
            rights::GrantFunctions(db, id, true, {851});
            return DemoSession(db, QLatin1String(login));
        };
        const SessionContext central = grant(demo::kCentralSchoolAdmin);
        // A school beyond its reach with the same grade: the copy passes it by.
        const QString outside = db.Scalar(QStringLiteral("SELECT MIN(XXDM) FROM XX_XX WHERE XXDM NOT IN (SELECT XXDM FROM SYS_RIGHT_SCHOOL "
                                                         "WHERE GROUP_USER_ID = ? AND SFUSER = '是')"),
                                          {central.UserId})
                                    .toString();
        // The school outside may not have grade 11. A grade row is borrowed from a school that has
        // one and stored under the outside school's code with a key of its own.
        const QString source = db.Scalar(QStringLiteral("SELECT MIN(XXDM) FROM XX_NJ WHERE NJM = '11'")).toString();
        CopyRows(db, QStringLiteral("XX_NJ"), QStringLiteral("XXDM = ? AND NJM = '11'"), {source},
                 {{QStringLiteral("XXDM"), outside}, {QStringLiteral("GUID_ID"), NewGuid()}});
        // Splits the schools with grade 11 by the same scope check the server offers, so the
        // expectation follows the rights tables and not a fixed list.
        QStringList own, others;
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT XXDM FROM XX_NJ WHERE NJM = '11' ORDER BY XXDM")))
            (rights::InSchoolScope(db, central, r[0].toString()) ? own : others) << r[0].toString();
        // One school is the source, so a second one is needed for the copy to have any target. The
        // others must not be empty either, or the check that they are passed by would test
        // nothing.
        ASSERT_GE(own.size(), 2);
        ASSERT_FALSE(others.isEmpty());
        // Counts a school's transfer rows that carry the source's pattern. Those rows live in
        // SYS_YD_SP_ZX, which operations 2 and 12 work on.
        const QString pattern = QStringLiteral("SELECT COUNT(*) FROM SYS_YD_SP_ZX WHERE XXDM = ? AND NJM = '11' AND SFZXXX = '是' AND SFJYJ = '否'");
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        for (const QString& school : own + others) // every kind has its row
            registry.Call(db, bureau, kLevels, Std(bureau, 2, {school, "11"}));
        // First all schools get the opposite pattern, then the source alone gets its own. Swapping
        // the two updates would wipe out the source. Both change existing rows only, so the loop
        // that opens the page for each school has to come before them.
        db.Exec(QStringLiteral("UPDATE SYS_YD_SP_ZX SET SFZXXX = '否', SFJYJ = '是' WHERE NJM = '11'"));
        db.Exec(QStringLiteral("UPDATE SYS_YD_SP_ZX SET SFZXXX = '是', SFJYJ = '否' WHERE XXDM = ? AND NJM = '11'"), {own[0]});
        const int kinds = db.Scalar(pattern, {own[0]}).toInt();
        EXPECT_EQ(kinds, int(procs::yd::ApprovalSettingKinds(true).size()));

        registry.Call(db, central, kLevels, Std(central, 12, {own[0], "11"}));
        // The source is in this list too, so the loop also shows that copying left its rows as
        // they were.
        for (const QString& school : own)
            EXPECT_EQ(db.Scalar(pattern, {school}).toInt(), kinds) << school.toStdString();
        for (const QString& school : others)
            EXPECT_EQ(db.Scalar(pattern, {school}).toInt(), 0) << school.toStdString();

        // This administrator holds function 851 as well. The refusal below therefore comes from
        // his being a school's user and not from a missing right.
        const SessionContext schoolAdmin = grant(demo::kSchool1Admin);
        // The registry is called directly here, so the refusal arrives as an AppError. Reaching
        // the line after the call means that the copy was let through.
        try {
            registry.Call(db, schoolAdmin, kLevels, Std(schoolAdmin, 12, {QLatin1String(demo::kSchool1), "11"}));
            ADD_FAILURE() << "a school's administrator copied the levels";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("学校用户不能复制审批设置"));
        }
    });
}

// A central school granted the bureau's settings keeps its own schools' pupil limits (listed and
// saved; another school's row stays the bureau's) and copies its senior school's evaluation shares
// to another of its schools, on both engines.
TEST_F(SettingsConfig, ACentralSchoolHoldingTheSettingsKeepsItsOwnSchoolsLimitsAndShares)
{
    const QString xn = QString::fromUtf8(demo::kSchoolYear), s3 = QLatin1String(demo::kSchool3), s7 = QLatin1String(demo::kSchool7);
    OnBothEngines([&](Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver) {
        const QString centralId = db.Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kCentralSchoolAdmin)}).toString();
        rights::GrantFunctions(db, centralId, true, {851});
        const SessionContext central = DemoSession(db, QLatin1String(demo::kCentralSchoolAdmin));
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        const auto open = [&](const SessionContext& s) {
            return Decode(registry.Call(db, s, kLimits, Std(s, 1, {"11", xn})).Data);
        };
        // Sends a change that lowers one school's limit by 1, with 0 as the floor, and gives an
        // empty text if it was applied. A limit of 60 becomes 59, and a -1 becomes 0. The row is
        // read first, so the old values match the database.
        const auto lower = [&](const SessionContext& s, const QString& guid) {
            const QList<QVariantList> r = db.Rows(QStringLiteral("SELECT GUID_ID, XXDM, NJM, XN, MaxStu, MAXZG FROM XS_JBXX_CONFIG_ZS WHERE GUID_ID = ?"), {guid});
            const QStringList columns{"GUID_ID", "XXDM", "NJM", "XN", "MaxStu", "MAXZG"};
            QVariantMap old;
            for (int i = 0; i < columns.size(); ++i)
                old.insert(columns[i], r.value(0).value(i).toString());
            const QString lowered = QString::number(qMax(0, old.value(QStringLiteral("MaxStu")).toInt() - 1));
            const TRowOutcome o =
                resolver.Apply(s, QStringLiteral("XS_JBXX_CONFIG_ZS"), ChangeSet({{ukModify, old, {{"MaxStu", lowered}}}}), true).Rows.value(0);
            return o.Applied ? QString() : o.Message;
        };
        // A school beyond its reach with the grade: the bureau lists it, the central school not.
        const QString outside = db.Scalar(QStringLiteral("SELECT MIN(XXDM) FROM XX_XX WHERE XXDM NOT IN (SELECT XXDM FROM SYS_RIGHT_SCHOOL "
                                                         "WHERE GROUP_USER_ID = ? AND SFUSER = '是')"),
                                          {centralId})
                                    .toString();
        const QString source = db.Scalar(QStringLiteral("SELECT MIN(XXDM) FROM XX_NJ WHERE NJM = '11'")).toString();
        CopyRows(db, QStringLiteral("XX_NJ"), QStringLiteral("XXDM = ? AND NJM = '11'"), {source},
                 {{QStringLiteral("XXDM"), outside}, {QStringLiteral("GUID_ID"), NewGuid()}});
        // Both lists are taken for the same grade and year, after the outside school got its
        // grade, so they can differ only by the reach of the two callers.
        const Answer all = open(bureau), own = open(central);
        QString others;
        // Keeps the key of a row outside the central school's reach. The count below expects
        // exactly one such school, the one given the grade above.
        for (int i = 0; i < all.Count(); ++i)
            if (!rights::InSchoolScope(db, central, all.Value(i, QStringLiteral("XXDM")).toString()))
                others = all.Value(i, QStringLiteral("GUID_ID")).toString();
        ASSERT_FALSE(others.isEmpty());
        // Another school still unlimited under the city's limit: not the central school's to mend,
        // so it does not stop its own schools' numbers.
        db.Exec(QStringLiteral("UPDATE XS_JBXX_CONFIG_ZS SET MaxStu = -1 WHERE GUID_ID = ?"), {others});
        ASSERT_GT(own.Count(), 0);
        EXPECT_EQ(own.Count(), all.Count() - 1);
        for (int i = 0; i < own.Count(); ++i)
            EXPECT_TRUE(rights::InSchoolScope(db, central, own.Value(i, QStringLiteral("XXDM")).toString()));
        // Another school stands at -1 while the city has a limit, which would count against a
        // caller responsible for it. The central school's own change must still pass.
        EXPECT_EQ(lower(central, own.Value(0, QStringLiteral("GUID_ID")).toString()), QString());
        // The change offered is from -1 to 0, a valid number in itself, so the refusal is about
        // whose school it is.
        EXPECT_FALSE(lower(central, others).isEmpty());

        // Its two general senior schools: the copy of one's shares reaches the other.
        for (const QString& school : {s3, s7})
            db.Exec(QStringLiteral("INSERT INTO SYS_RIGHT_SCHOOL (GUID_ID, GROUP_USER_ID, SFUSER, XXDM) VALUES (?, ?, '是', ?)"), {NewGuid(), centralId, school});
        // A new session is made after the two schools were assigned, so the copy is judged with
        // them in reach.
        const SessionContext managing = DemoSession(db, QLatin1String(demo::kCentralSchoolAdmin));
        registry.Call(db, managing, kShares, Std(managing, 11, {s3, "31"}));
        // School 3's set has 30 as its largest A share, and that is what school 7 must show after
        // the copy.
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT MAX(A_MAX) FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = '31'"), {s7}).toString(), QStringLiteral("30"));
    });
}

// A county's database made without the demo holds the change and move kinds and the approval
// states from its start, and the bureau's approval page gets a row of every kind for a school's
// grade, which a registration then reads; on both engines.
// A bureau user sets the pupil limits of the schools he manages and is shown those alone; a
// school's administrator holding the bureau's settings keeps his own approval levels but no limits.
TEST_F(SettingsConfig, ABureauUserSeesTheLimitsOfTheSchoolsHeManagesAndASchoolNone)
{
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const auto idOf = [&](const char* login) {
            return db.Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(login)}).toString();
        };
        const QString user = idOf(demo::kBureauUser), admin = idOf(demo::kSchool1Admin);
        // Clears the schools the user already manages, so that the one granted next is the only
        // one. Without this the single row expected below could not be relied on.
        db.Exec(QStringLiteral("DELETE FROM SYS_RIGHT_SCHOOL WHERE GROUP_USER_ID = ? AND SFUSER = '是'"), {user});
        rights::GrantSchool(db, user, S1);
        rights::GrantFunctions(db, user, true, {851});
        // The school's administrator gets the same function as the bureau user. The different
        // outcomes below then come from the kind of user.
        rights::GrantFunctions(db, admin, true, {851});
        const SessionContext bureauUser = DemoSession(db, QLatin1String(demo::kBureauUser));
        rights::ForgetSession(bureauUser.SessionToken);
        const Answer rows = Decode(registry.Call(db, bureauUser, kLimits, Std(bureauUser, 1, {"11", kYear})).Data);
        ASSERT_EQ(rows.Count(), 1);
        EXPECT_EQ(rows.Value(0, QStringLiteral("XXDM")).toString(), S1);

        const SessionContext schoolAdmin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        rights::ForgetSession(schoolAdmin.SessionToken);
        // Any AppError counts as the refusal, and its text is not compared.
        try {
            registry.Call(db, schoolAdmin, kLimits, Std(schoolAdmin, 1, {"11", kYear}));
            ADD_FAILURE() << "a school's administrator read the schools' limits";
        } catch (const AppError&) {
        }
        // Shows that function 851 is in effect for him, so the limits were refused in spite of it.
        // The same function still lets him keep his own approval levels.
        EXPECT_TRUE(rights::EffectiveFunctions(db, schoolAdmin).contains(851));
    });
}

// Uses no fixture, because the fixture brings the demo's data and this test needs databases
// without it. It fills the base rows twice, adds one school by hand and opens the approval page
// for it, then asks which state a registration would start in.
TEST(ApprovalLevelsOfANewCounty, TheKindsAndEveryGradesLevelsAreThereWithoutTheDemo)
{
    OnNewDatabases([](Store& db) {
        // Confirms that the tables start out empty, so the rows found afterwards can only come
        // from EnsureAreaBaseRows.
        for (const char* table : {"MB_YD", "MB_ZXLX", "MB_SPLX"})
            ASSERT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(), 0) << table;
        EnsureAreaBaseRows(db);
        // Each code table must also be entered exactly once in SYS_MB.
        for (const char* code : {"YD", "ZXLX", "SPLX"})
            EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_MB WHERE CODE = ?"), {QLatin1String(code)}).toInt(), 1) << code;
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT YDSM FROM MB_YD WHERE YDM = '01'")).toString(), QStringLiteral("休学"));
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT ZXLXSM FROM MB_ZXLX WHERE ZXLXM = '71'")).toString(), QStringLiteral("县内转出"));
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT SPLXSM FROM MB_SPLX WHERE SPLXM = '33330000'")).toString(), QStringLiteral("审批通过"));
        // A second start adds nothing.
        const int states = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_SPLX")).toInt();
        EnsureAreaBaseRows(db);
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_SPLX")).toInt(), states);
        // The version still stands at 1 after the second call, so an unchanged table is not marked
        // as changed.
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT Ver FROM SYS_MB WHERE CODE = 'YD'")).toInt(), 1);

        const QString school = QStringLiteral("470001");
        // The school's JYJSXM is the same 470102 that the bureau's session carries in SXM, which
        // puts the school in that bureau's area.
        db.Exec(QStringLiteral("INSERT INTO XX_XX (XXDM, XXMC, JYJSXM) VALUES (?, ?, ?)"), {school, QStringLiteral("第一小学"), QStringLiteral("470102")});
        // The session is filled by hand, since there are no demo users to sign in. Its kind, id
        // and area code are also what the call below puts at the head of its arguments.
        SessionContext bureau;
        bureau.UserId = QStringLiteral("bureau");
        bureau.UserKind = QStringLiteral("1");
        bureau.SXM = QStringLiteral("470102");
        bureau.FullName = QStringLiteral("县局");
        ProcedureRegistry registry;
        RegisterAllProcedures(registry);
        // The same checks run for both kinds of setting: changes through operation 1 and YDM,
        // transfers through operation 2 and ZXLXM.
        for (const bool transfers : {false, true}) {
            const Answer rows = Decode(registry.Call(db, bureau, kLevels, {transfers ? 2 : 1, bureau.UserKind, bureau.UserId, bureau.SXM, school, "11"}).Data);
            QStringList kinds;
            for (int i = 0; i < rows.Count(); ++i)
                kinds << rows.Value(i, transfers ? QStringLiteral("ZXLXM") : QStringLiteral("YDM")).toString();
            EXPECT_EQ(kinds, procs::yd::ApprovalSettingKinds(transfers));
            // The join drops a row whose kind has no text in the code table. A count equal to the
            // number of kinds therefore means that none is without one.
            const QString texts = transfers ? QStringLiteral("SELECT COUNT(*) FROM SYS_YD_SP_ZX a JOIN MB_ZXLX m ON m.ZXLXM = a.ZXLXM WHERE a.XXDM = ?")
                                            : QStringLiteral("SELECT COUNT(*) FROM SYS_YD_SP_FZX a JOIN MB_YD m ON m.YDM = a.YDM WHERE a.XXDM = ?");
            EXPECT_EQ(db.Scalar(texts, {school}).toInt(), kinds.size()) << "every kind has its text";
        }
        db.Exec(QStringLiteral("UPDATE SYS_YD_SP_FZX SET SFJYJ = '是' WHERE XXDM = ? AND YDM = '01' AND NJM = '11'"), {school});
        // With the county's level switched on, a registration of kind 01 starts at 33130000 and
        // not at 33330000, the approved state read above.
        EXPECT_EQ(procs::yd::InitialState(db, *procs::yd::KindOf(QStringLiteral("01")), school, QStringLiteral("11")), QStringLiteral("33130000"));
    });
}

TEST_F(SettingsConfig, AChangeKindSwitchedOffRefusesTheSchoolsRegistration)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    const QString s1 = QLatin1String(demo::kSchool1);
    // Picks a pupil without an entry in XS_YD_SP_TMP, so that an earlier registration cannot be
    // the reason for a refusal.
    const QString xh = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX s WHERE XXDM = ? AND NJM = '14' AND XSZT = '01' AND NOT EXISTS "
                                           "(SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH)"),
                            {s1});
    ASSERT_FALSE(xh.isEmpty());
    // The same arguments are used for both attempts, so the only thing that differs between the
    // refusal and the success is the switch.
    const QVariantList suspend = Std(school, 1, {s1, QString(), QString(), xh, QString(), QString(), QString(), QStringLiteral("2024-10-08"),
                                                 QString(), QString(), QString(), QString(), s1, QString(), QString(), QStringLiteral("备注"),
                                                 QStringLiteral("肺炎"), QStringLiteral("患病"), QStringLiteral("1年"), QStringLiteral("县医院"),
                                                 QString(), QString()});
    Call(bureau, QStringLiteral("pub_save_sys_Config"), {QStringLiteral("休学"), QStringLiteral("否")});
    EXPECT_EQ(Refusal(school, QStringLiteral("open_xs_yd_xx_insert"), suspend), QStringLiteral("休学已被教育局设置为学校禁用，不能登记"));
    // Switching the kind on again must be enough for the same registration to pass. It also shows
    // that the arguments were valid and that the refused attempt left nothing in the way.
    Call(bureau, QStringLiteral("pub_save_sys_Config"), {QStringLiteral("休学"), QStringLiteral("是")});
    EXPECT_FALSE(Exec(school, QStringLiteral("open_xs_yd_xx_insert"), suspend).isEmpty());
}

} // namespace

} // namespace settings_config_tests
