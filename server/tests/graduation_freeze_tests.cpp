// A graduate's records stay as they were: every write path refuses them, the graduation's own
// procedures aside, until a restore takes him back to in school.
#include "server/tests/procs_fixture.h"

#include "protocol/Exam.h"
#include "protocol/Grades.h"
#include "protocol/Graduation.h"
#include "protocol/Roll.h"
#include "protocol/StatusChange.h"
#include "protocol/TermRecords.h"
#include "protocol/Transfers.h"
#include "server/core/DemoData.h"
#include "server/procedures/ProcSupport.h"
#include "server/tests/demo_names.h"

#include <QSqlRecord>

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace graduation_freeze_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kFrozen = QString::fromUtf8(procs::kGraduateFrozenText);

class FreezeTest : public ProcsTest {
protected:
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool1Admin)); }
    QString FirstOf(const QString& bjbh)
    {
        return Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {bjbh});
    }
    // A declared procedure's whole array with the named values given, the others empty.
    QVariantList ByName(const SessionContext& s, const protocol::Procedure& p, int op, const QVariantMap& values)
    {
        QVariantList rest;
        for (const char* name : p.Values)
            rest.append(values.value(QLatin1String(name), QString()));
        return Std(s, op, rest);
    }
    // The message a write answers: a refused row's or call's, empty when it was done.
    QString Outcome(const std::function<void()>& write)
    {
        try {
            write();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    // The student record changed through its change set: every stored column on both sides,
    // the name changed.
    QString ChangeName(const QString& xh)
    {
        const QString sql = QStringLiteral("SELECT * FROM XS_JBXX WHERE XH = ?");
        QSqlQuery q = Db().Exec(sql, {xh});
        EXPECT_TRUE(q.next());
        QStringList columns;
        QVariantList old;
        for (int i = 0; i < q.record().count(); ++i) {
            columns.append(q.record().fieldName(i).toUpper());
            old.append(q.value(i).isNull() ? QVariant() : QVariant(q.value(i).toString()));
        }
        return Apply(Admin(), QStringLiteral("XS_JBXX"), RowModified(columns, old, {{"XM", QStringLiteral("改名")}})).Message;
    }
    // The class registered as graduated (each with his in-class number) or restored, in one call;
    // answers the students in the grid's order.
    QStringList Graduate(const QString& bjbh, int op = protocol::open_xs_byxx_insertedit::Register)
    {
        namespace ie = protocol::open_xs_byxx_insertedit;
        QStringList xh, empty, graduated, dates, inClass;
        for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT XH, BNBH FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH"), {bjbh})) {
            xh << r[0].toString();
            empty << QString();
            graduated << QStringLiteral("98");
            dates << QStringLiteral("2025/07/01");
            inClass << r[1].toString();
        }
        const SessionContext admin = Admin();
        Exec(admin, QLatin1String(ie::Proc.Name),
             ByName(admin, ie::Proc, op,
                    {{"school", S1}, {"class", bjbh}, {"XH", xh}, {"XM", empty}, {"XSZTM", graduated}, {"BYRQ", dates},
                     {"BYZSH", inClass}, {"BZ", empty}, {"offset", empty}, {"stage", "1"}, {"grade", "16"}}));
        return xh;
    }
    // An award of this term through the term records' change set.
    QString SaveAward(const QString& xh)
    {
        return SendRow(Admin(), QStringLiteral("XS_JL"), ukInsert,
                       {{"XH", xh}, {"JLNRSM", QStringLiteral("三好学生")}, {"JLJBM", "05"}, {"JLLXM", "01"}, {"XN", kYear}, {"XQ", kTerm}, {"NJM", "16"},
                        {"BS", "1"}, {"ISSEND", "1"}, {"GUID_ID", "g-" + xh}})
            .Message;
    }
};

} // namespace

TEST_F(FreezeTest, EveryWritePathRefusesAGraduatesRecords)
{
    const SessionContext admin = Admin();
    // A graduate of this year, with this term's records.
    const QString graduate = Graduate(QStringLiteral("20191601")).value(0);
    ASSERT_EQ(Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {graduate}), QStringLiteral("98"));
    const QString pupil = FirstOf(QLatin1String(demo::kHeadTeacherClass));
    struct Case {
        const char* Path;
        std::function<QString(const QString& xh)> Write;
        bool TryOnAPupil; // the same write of a pupil in school is not refused for the freeze
    };
    const Case cases[] = {
        {"the student record's change set", [&](const QString& xh) { return ChangeName(xh); }, true},
        {"an award: a term record's change set", [&](const QString& xh) { return SaveAward(xh); }, true},
        {"a grade", [&](const QString& xh) {
             return Outcome([&] {
                 Exec(admin, QStringLiteral("open_xs_cj_save"),
                      ByName(admin, protocol::open_xs_cj_save::Proc, protocol::open_xs_cj_save::Store,
                             {{"ID", "-1"}, {"XN", kYear}, {"XQ", kTerm}, {"XH", xh}, {"KSLXM", "10"}, {"XKM", "010"}, {"FXM", "*"},
                              {"FS", "90"}}));
             });
         }, false},
        {"the term's evaluation results deleted", [&](const QString& xh) {
             return Outcome([&] {
                 Open(admin, QStringLiteral("open_xs_sz"),
                      ByName(admin, protocol::open_xs_sz::Proc, protocol::open_xs_sz::DeleteStudent, {{"school", S1}, {"node", xh}}));
             });
         }, false},
        {"the student deleted", [&](const QString& xh) {
             return Outcome([&] {
                 Open(admin, QStringLiteral("open_xs_jbxx"),
                      ByName(admin, protocol::open_xs_jbxx::Proc, protocol::open_xs_jbxx::Remove, {{"student", xh}}));
             });
         }, false},
    };
    const int records = Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX"));
    for (const Case& c : cases) {
        const QString refusal = c.Write(graduate);
        EXPECT_EQ(refusal, kFrozen) << c.Path << ": " << refusal.toStdString();
        if (c.TryOnAPupil) {
            EXPECT_NE(c.Write(pupil), kFrozen) << c.Path;
        }
    }
    EXPECT_EQ(Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {graduate}), QStringLiteral("98"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")), records);
}

TEST_F(FreezeTest, ARegisteredClassIsFrozenUntilItIsRestored)
{
    const QString bjbh = QStringLiteral("20191602");
    const QStringList xh = Graduate(bjbh);
    EXPECT_EQ(SaveAward(xh[0]), kFrozen);
    EXPECT_EQ(ChangeName(xh[1]), kFrozen);
    // The registration itself may be sent again: the graduation's own writes are not frozen.
    Graduate(bjbh);
    Graduate(bjbh, protocol::open_xs_byxx_insertedit::Restore);
    EXPECT_EQ(SaveAward(xh[0]), QString());
    EXPECT_EQ(ChangeName(xh[1]), QString());
}

// A change set of many rows asks about the students it names once all together, and about a
// student it names twice row by row: the graduate's row is refused wherever he stands in it.
TEST_F(FreezeTest, AChangeSetOfManyRowsRefusesTheRowOfItsGraduate)
{
    const QString graduate = Graduate(QStringLiteral("20191601")).value(0);
    const QString a = FirstOf(QLatin1String(demo::kHeadTeacherClass));
    const QString b = Text(QStringLiteral("SELECT MAX(XH) FROM XS_JBXX WHERE BJBH = ?"), {QLatin1String(demo::kHeadTeacherClass)});
    ASSERT_NE(a, b);
    const struct {
        const char* Name;
        QStringList Students; // an award each, in this order
        int Refused;          // the row refused, -1 none
    } cases[] = {
        {"the graduate among pupils named once", {a, b, graduate}, 2},
        {"the graduate first, a pupil twice", {graduate, a, a}, 0},
        {"the graduate twice", {a, graduate, graduate}, 1},
        {"pupils only, one twice", {a, b, a}, -1},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QList<Change> rows;
        for (const QString& xh : c.Students)
            rows.append({ukInsert, {},
                         {{"XH", xh}, {"JLNRSM", QStringLiteral("三好学生")}, {"JLJBM", "05"}, {"JLLXM", "01"}, {"XN", kYear}, {"XQ", kTerm}, {"NJM", Text(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {xh})},
                          {"BS", "1"}, {"ISSEND", "1"}, {"GUID_ID", QStringLiteral("many-%1-%2").arg(++round).arg(xh)}}});
        const TApplyAnswer answer = Resolver().Apply(Admin(), QStringLiteral("XS_JL"), ChangeSet(rows), true);
        ASSERT_EQ(answer.Rows.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(answer.Rows[i].Applied, c.Refused < 0) << i;
            if (i == c.Refused) {
                EXPECT_EQ(answer.Rows[i].Message, kFrozen);
            }
        }
    }
}

// The procedures that change a student's standing outside change sets: a status change, a class
// move, a transfer, a number of a renumbering and a proficiency-exam candidate's transfer list.
TEST_F(FreezeTest, StatusChangesMovesRenumberingAndTheExamRefuseAGraduate)
{
    const SessionContext admin = Admin();
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString graduate = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '98'"), {S1});
    const QString name = Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {graduate});
    const QString bjbh = Text(QStringLiteral("SELECT BJBH FROM XS_JBXX WHERE XH = ?"), {graduate});
    ASSERT_FALSE(graduate.isEmpty());

    // A suspension waiting for the bureau when the pupil's class graduates.
    Db().Exec(QStringLiteral("UPDATE SYS_YD_SP_FZX SET SFZXXX = '否', SFJYJ = '是', SFDSJYJ = '否' WHERE XXDM = ? AND YDM = '01' AND NJM = '16'"),
              {S1});
    const QString waiting = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = '20191603'"));
    const QVariantMap suspension{{"school", S1}, {"YDRQ", "2024-10-08"}, {"YXXDM", S1}, {"BZ", QStringLiteral("备注")},
                                     {"BXBZ", QStringLiteral("肺炎")}, {"XXYYSM", QStringLiteral("患病")}, {"XXSCSM", QStringLiteral("1年")},
                                     {"BXJYYY", QStringLiteral("县医院")}};
    const auto suspend = [&](const QString& xh) {
        QVariantMap v = suspension;
        v.insert(QStringLiteral("XH"), xh);
        return Exec(admin, QLatin1String(protocol::open_xs_yd_xx_insert::Proc.Name),
                    ByName(admin, protocol::open_xs_yd_xx_insert::Proc, protocol::open_xs_yd_xx_insert::Register, v));
    };
    const QString guid = suspend(waiting).value(1);
    ASSERT_FALSE(guid.isEmpty());
    Graduate(QStringLiteral("20191603"));

    // A candidate of the senior school whose record is a graduate's.
    Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'HK_BMKSRQ'"),
              {QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy/MM/dd"))});
    Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'HK_BMJSRQ'"),
              {QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy/MM/dd"))});
    const QString kh = Text(QStringLiteral("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123' AND XH IS NOT NULL"));
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '98' WHERE XH = (SELECT XH FROM HK_KS_JBXX WHERE KH = ?)"), {kh});
    const SessionContext exam = Session(QLatin1String(demo::kSchool3Admin));

    struct Case {
        const char* Path;
        std::function<void()> Write;
    };
    const Case cases[] = {
        {"a suspension registered", [&] { suspend(graduate); }},
        {"the waiting suspension approved", [&] {
             namespace d = protocol::open_xs_yd_sp_tmp_upate_local;
             Exec(bureau, QLatin1String(d::Proc.Name),
                  ByName(bureau, d::Proc, d::Approve,
                         {{"GUID_ID", guid}, {"SPLXM", Text(QStringLiteral("SELECT SPLXM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid})}}));
         }},
        {"a class adjustment", [&] {
             namespace m = protocol::open_xs_yd_bjtz_insert;
             Exec(admin, QLatin1String(m::Proc.Name),
                  ByName(admin, m::Proc, m::Move,
                         {{"XH", graduate}, {"YXXDM", S1}, {"YBJBH", bjbh}, {"XXXDM", S1}, {"XBJBH", QStringLiteral("20191601")}, {"XN", kYear},
                          {"XQ", kTerm}, {"NJM", "16"}, {"GUID_ID", NewGuid()}}));
         }},
        {"a transfer within the province", [&] {
             namespace t = protocol::open_xs_yd_zx_insert_xqn;
             Exec(admin, QLatin1String(t::Proc.Name),
                  ByName(admin, t::Proc, t::BySender,
                         {{"XH", graduate}, {"YXXDM", S1}, {"XXXDM", QLatin1String(demo::kSchool2)}, {"ZXYY", QStringLiteral("搬家")},
                          {"GUID_ID", NewGuid()}}));
         }},
        {"a transfer out of the province checked", [&] {
             namespace t = protocol::open_xs_yd_check_ydjs;
             Call(admin, QLatin1String(t::Proc.Name), {graduate, name, kYear, kTerm});
         }},
        {"a new card number of the grade's renumbering", [&] {
             namespace r = protocol::open_xs_jbxx;
             Exec(admin, QLatin1String(r::Proc.Name),
                  ByName(admin, r::Proc, r::StageCard, {{"student", graduate}, {"class", bjbh}, {"XNBH", QStringLiteral("Y010216001")}}));
         }},
        {"a candidate's transfer list", [&] {
             namespace k = protocol::open_hk_kjbg;
             Exec(exam, QLatin1String(k::Proc.Name),
                  ByName(exam, k::Proc, k::Change,
                         {{"school", QLatin1String(demo::kSchool3)}, {"examSchool", "470123"}, {"key", "'" + kh + "'"},
                          {"table", "hk_ks_zrxx"}, {"origin", QStringLiteral("是")}, {"grade", "32"}}));
         }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome(c.Write), kFrozen) << c.Path;
    EXPECT_EQ(Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {waiting}), QStringLiteral("98"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP WHERE XH = ?"), {graduate}), 0);
    EXPECT_NE(Text(QStringLiteral("SELECT SFZR FROM HK_KS_JBXX WHERE KH = ?"), {kh}), QStringLiteral("是"));
    // The candidates' refresh takes a graduate for one who is still the school's, not one who left.
    namespace ks = protocol::open_hk_ks_jbxx;
    Exec(exam, QLatin1String(ks::Proc.Name), ByName(exam, ks::Proc, ks::Update, {{"school", QLatin1String(demo::kSchool3)}, {"grade", "32"}}));
    EXPECT_NE(Text(QStringLiteral("SELECT SFKH FROM HK_KS_JBXX WHERE KH = ?"), {kh}), QStringLiteral("是"));
}

} // namespace graduation_freeze_tests
