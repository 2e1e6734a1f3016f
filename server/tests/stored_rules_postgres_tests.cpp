// Procedure rules judged from stored rows, refused and passed alike on SQLite and PostgreSQL
// (the PostgreSQL side skipped without TEQA_TEST_PG_URL).
#include "server/tests/procs_fixture.h"

#include "protocol/Fitness.h"
#include "server/core/DemoData.h"

#include "platform/dataset/AppError.h"

#include <functional>
#include <utility>

// Its own namespace: the test files of a binary are compiled together.
namespace stored_rules_postgres_tests {

using namespace server;
using namespace server::test;

namespace {

class StoredRulesOnBothEngines : public ProcsTest {};

// An examination's store with the automatic rating asked for, values given by field name.
QVariantList ExamStore(Store& db, const SessionContext& s, const QString& school, const QVariant& xh, const QString& year,
                       const QString& term, const QList<std::pair<const char*, QString>>& values)
{
    const auto& decl = protocol::open_xs_tzjk_edit::Proc;
    QVariantList p(int(decl.Values.size()), QString());
    p[0] = 1;
    p[1] = s.UserId;
    p[2] = s.UserKind;
    p[3] = s.SXM;
    p[4] = school;
    p[5] = QStringLiteral("是");
    p[6] = 0;
    p[7] = xh;
    p[8] = db.Scalar(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {xh}).toString();
    p[9] = year;
    p[10] = term;
    for (const auto& [field, value] : values)
        p[decl.Position(field)] = value;
    return p;
}

// A call's outcome: empty when it went through, else the refusal.
QString Outcome(Store& db, ProcedureRegistry& registry, const char* login, const QString& proc,
                const std::function<QVariantList(Store&, const SessionContext&)>& params)
{
    const SessionContext s = DemoSession(db, QLatin1String(login));
    try {
        registry.Call(db, s, proc, params(db, s));
        return QString();
    } catch (const AppError& e) {
        return e.message();
    }
}

// The report card's settings are kept by the school's own users for the current term; a
// physical examination and a fitness record need the pupil's recorded sex, whether it was
// emptied or never set.
TEST_F(StoredRulesOnBothEngines, ReportCardSettingsAndExaminationsAreRefusedAlike)
{
    const auto pg = PostgresCounty::Create();
    if (!pg)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    const QString school = QLatin1String(demo::kSchool1), cls = QLatin1String(demo::kHeadTeacherClass);
    const QString year = QLatin1String(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm);
    const auto cjd = [=](const QString& xn) {
        return [=](Store&, const SessionContext& s) {
            return Std(s, 0, {school, cls, xn, term, QStringLiteral("张校长"), QStringLiteral("李主任"), "96", "2025/01/20", "2025/02/16", "2025/02/17", "2025/02/18", "2025/02/19", "2025/02/20", QStringLiteral("王老师"), "150.5", "30", "0", "40", "1200", "15", "10"});
        };
    };
    // Three pupils of the class: one keeps his sex, one has it emptied, one has none at all.
    const QList<QVariantList> pupils = Db().Rows(QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE BJBH = ? ORDER BY XH"), {cls}).mid(0, 3);
    ASSERT_EQ(pupils.size(), 3);
    for (Store* db : {&Db(), &pg->Db()}) {
        db->Exec(QStringLiteral("UPDATE XS_JBXX SET XBM = '' WHERE XH = ?"), {pupils[1][0]});
        db->Exec(QStringLiteral("UPDATE XS_JBXX SET XBM = NULL WHERE XH = ?"), {pupils[2][0]});
    }
    const auto exam = [=](const QVariant& xh) {
        return [=](Store& db, const SessionContext& s) {
            return ExamStore(db, s, school, xh, year, term, {{"ShengGaoS", "140"}, {"TiZhongS", "35"}});
        };
    };
    // The fitness store as the records form sends it: nothing tested but the height.
    const auto fitness = [=](const QVariant& xh) {
        return [=](Store& db, const SessionContext& s) {
            const auto& decl = protocol::open_xs_stsz_edit::Proc;
            QVariantList p(int(decl.Values.size()));
            p[0] = 1;
            p[1] = s.UserId;
            p[2] = s.UserKind;
            p[3] = s.SXM;
            p[4] = school;
            p[5] = 0;
            p[6] = xh;
            p[7] = year;
            p[8] = term;
            p[9] = db.Scalar(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {xh}).toString();
            for (int i = protocol::open_xs_stsz_edit::kFirstField; i < p.size(); ++i) {
                const auto* item = protocol::fitness::FindItem(decl.Values.begin()[i]);
                p[i] = item && item->Type != protocol::fitness::MinSec ? QVariant(0) : QVariant(QString());
            }
            p[decl.Position("ShengGao")] = "140";
            return p;
        };
    };
    const auto unsexed = [](const QVariant& name) {
        return QStringLiteral("学生%1的性别未设置! \r\n\r\n请先到'学生成长档案管理->学生基本信息登记'功能中登记完整，否则会影响数据的准确性。")
            .arg(name.toString());
    };
    const struct {
        const char* Case;
        const char* Login;
        QString Proc;
        std::function<QVariantList(Store&, const SessionContext&)> Params;
        QString Refusal; // empty: stored
    } cases[] = {
        {"settings of the current term", demo::kSchool1User, "pub_open_print_cjd_save", cjd(year), QString()},
        {"settings of a past term", demo::kSchool1User, "pub_open_print_cjd_save", cjd(QStringLiteral("2020/2021")),
         QStringLiteral("只能保存当前学期的成绩报告单设置")},
        {"settings by the bureau", demo::kBureauAdmin, "pub_open_print_cjd_save", cjd(year), QStringLiteral("只有学校用户才能保存成绩报告单的设置")},
        {"an examination of a pupil with his sex", demo::kSchool1Admin, "open_xs_tzjk_edit", exam(pupils[0][0]), QString()},
        {"an examination of a pupil whose sex was emptied", demo::kSchool1Admin, "open_xs_tzjk_edit", exam(pupils[1][0]), unsexed(pupils[1][1])},
        {"an examination of a pupil without one", demo::kSchool1Admin, "open_xs_tzjk_edit", exam(pupils[2][0]), unsexed(pupils[2][1])},
        {"a fitness record of a pupil with his sex", demo::kSchool1Admin, "open_xs_stsz_edit", fitness(pupils[0][0]), QString()},
        {"a fitness record of a pupil without one", demo::kSchool1Admin, "open_xs_stsz_edit", fitness(pupils[2][0]),
         QStringLiteral("学生%1的性别未设置! \r\n\r\n请先到'学生成长档案管理->学生基本信息登记'功能中登记完整，否则会影响体育健康数据的不准确。")
             .arg(pupils[2][1].toString())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(Outcome(Db(), Registry(), c.Login, c.Proc, c.Params), c.Refusal);
        EXPECT_EQ(Outcome(pg->Db(), pg->Registry, c.Login, c.Proc, c.Params), c.Refusal);
    }
    const QString stored = QStringLiteral("SELECT COUNT(*) FROM XS_TZJK WHERE XH = ? AND XN = ? AND ShengGaoS = '140'");
    for (Store* db : {&Db(), &pg->Db()}) {
        EXPECT_EQ(db->Scalar(stored, {pupils[0][0], year}).toInt(), 1);
        EXPECT_EQ(db->Scalar(stored, {pupils[1][0], year}).toInt() + db->Scalar(stored, {pupils[2][0], year}).toInt(), 0);
    }
}

// An examination stored with the automatic rating but without the current term's weight keeps
// the rating it was sent rather than one from the other term's values; with the weight it is rated.
TEST_F(StoredRulesOnBothEngines, AnExaminationIsRatedOnlyFromTheCurrentTermsHeightAndWeight)
{
    const QString school = QLatin1String(demo::kSchool1), cls = QLatin1String(demo::kHeadTeacherClass);
    const QString pastYear = QStringLiteral("2023/2024"); // its second term is open to entry
    const QVariant pupil = Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XBM IS NOT NULL AND XBM <> '' ORDER BY XH"),
                                     {cls})
                               .value(0)
                               .value(0);
    ASSERT_FALSE(pupil.toString().isEmpty());
    const auto exam = [=](const char* weightX) {
        return [=](Store& db, const SessionContext& s) {
            // The first term's values alone would rate him obese.
            return ExamStore(db, s, school, pupil, pastYear, QStringLiteral("下"),
                             {{"ShengGaoS", "140"}, {"TiZhongS", "60"}, {"ShengGaoX", "141"}, {"TiZhongX", weightX}, {"FYSM", "正常"}});
        };
    };
    const QString rating = QStringLiteral("SELECT FYSM FROM XS_TZJK WHERE XH = ? AND XN = ?");
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        db.Exec(QStringLiteral("DELETE FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, pastYear});
        EXPECT_EQ(Outcome(db, registry, demo::kSchool1Admin, QStringLiteral("open_xs_tzjk_edit"), exam("")), QString());
        EXPECT_EQ(db.Scalar(rating, {pupil, pastYear}).toString(), QStringLiteral("正常"));
        EXPECT_EQ(Outcome(db, registry, demo::kSchool1Admin, QStringLiteral("open_xs_tzjk_edit"), exam("61")), QString());
        EXPECT_EQ(db.Scalar(rating, {pupil, pastYear}).toString(), QStringLiteral("肥胖"));
    });
}

// The term records' rules that read code tables and school settings: an award's level, a
// comment's grade by its school's grading type, a library sentence's type.
TEST_F(StoredRulesOnBothEngines, TermRecordCodesAreRefusedAlike)
{
    const auto pg = PostgresCounty::Create();
    if (!pg)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    const auto apply = [](Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver, const QString& table, const QVariantMap& values) {
        if (table.isEmpty()) {
            // Not a change set: a library sentence of type values["PYLXM"] through its procedure.
            const SessionContext s = DemoSession(db, QLatin1String(demo::kSchool1Admin));
            try {
                registry.Call(db, s, QStringLiteral("open_xs_py_detail"),
                              Std(s, 1, {-1, QStringLiteral("学习主动。"), values.value("PYLXM"), QString(), QString(), "1", s.FullName, "2024/09/01", QString()}));
                return QString();
            } catch (const AppError& e) {
                return e.message();
            }
        }
        const TDeltaPacket delta = ChangeSet({{ukInsert, {}, values}});
        const TRowOutcome o = resolver.Apply(DemoSession(db, QLatin1String(demo::kSchool1Admin)), table, delta, false).Rows.value(0);
        return o.Applied ? QString() : o.Message;
    };
    const QString xh = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {QLatin1String(demo::kHeadTeacherClass)}).toString();
    const auto award = [&](const char* level) {
        return QVariantMap{{"XH", xh}, {"XN", QLatin1String(demo::kSchoolYear)}, {"XQ", QString::fromUtf8(demo::kTerm)}, {"NJM", "11"}, {"BS", "1"}, {"ISSEND", "1"}, {"GUID_ID", NewGuid()}, {"JLNRSM", QStringLiteral("三好学生")}, {"JLJBM", QLatin1String(level)}, {"JLLXM", "01"}};
    };
    // A term without comments yet, so that each engine inserts the same row.
    const auto comment = [&](const QString& grade) {
        return QVariantMap{{"XH", xh}, {"XN", "2022/2023"}, {"XQ", QStringLiteral("上")}, {"NJM", "11"}, {"BS", "1"}, {"ISSEND", "1"}, {"GUID_ID", NewGuid()}, {"QMPY", QStringLiteral("该生学习认真。")}, {"JFDJSM", grade}};
    };
    const struct {
        const char* Case;
        QString Table;
        QVariantMap Row;
        bool Stored;
    } cases[] = {
        {"an award of a known level", "XS_JL", award("02"), true},
        {"an award of an unknown level", "XS_JL", award("99"), false},
        {"a comment graded by another type", "XS_PY", comment(QStringLiteral("很好")), false},
        {"a comment graded by the school's type", "XS_PY", comment(QStringLiteral("良好")), true},
        {"a sentence of a known type", QString(), {{"PYLXM", "01"}}, true},
        {"a sentence of an unknown type", QString(), {{"PYLXM", "09"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const QString onSqlite = apply(Db(), Registry(), Resolver(), c.Table, c.Row);
        EXPECT_EQ(onSqlite.isEmpty(), c.Stored) << onSqlite.toStdString();
        EXPECT_EQ(apply(pg->Db(), pg->Registry, *pg->Resolver, c.Table, c.Row), onSqlite);
    }
}

} // namespace

} // namespace stored_rules_postgres_tests
