// The physical examination and the fitness test on the server: scores, grades and the growth
// rating by the seeded standards, stores that upsert on student and year, the copies between
// the two records, the optional items' change set and the export's rows.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "protocol/Fitness.h"
#include "server/core/DemoData.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"
#include "server/procedures/termrecords/Fitness.h"
#include "server/rights/Rights.h"
#include "server/tests/ServerTestSupport.h"
#include "server/tests/demo_names.h"

#include <cmath>

// Its own namespace: the test files of a binary are compiled together.
namespace fitness_tests {

using namespace server;
using namespace server::test;
namespace fitness = server::procs::fitness;

namespace {

class FitnessTest : public ProcsTest {
protected:
    QString StudentOf(const QString& school, const QString& grade, const QString& sex)
    {
        return Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND NJM = ? AND XBM = ?"), {school, grade, sex});
    }
    // "open_xs_stsz_edit" as the records form sends it: numbers as numbers, an empty one as 0.
    QVariantList FitnessStore(const SessionContext& s, const QString& xh, const QVariantMap& values, int id = 0)
    {
        const auto& decl = protocol::open_xs_stsz_edit::Proc;
        QVariantList p(int(decl.Values.size()));
        p[0] = 1;
        p[1] = s.UserId;
        p[2] = s.UserKind;
        p[3] = s.SXM;
        p[4] = Text(QStringLiteral("SELECT XXDM FROM XS_JBXX WHERE XH = ?"), {xh});
        p[5] = id;
        p[6] = xh;
        p[7] = kYear;
        p[8] = kTerm;
        p[9] = Text(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {xh});
        for (int i = protocol::open_xs_stsz_edit::kFirstField; i < p.size(); ++i) {
            const char* name = decl.Values.begin()[i];
            const auto* item = protocol::fitness::FindItem(name);
            p[i] = values.contains(QLatin1String(name)) ? values.value(QLatin1String(name))
                   : item && item->Type != protocol::fitness::MinSec ? QVariant(0)
                                                                     : QVariant(QString());
        }
        return p;
    }
    QVariantList ExamStore(const SessionContext& s, const QString& xh, const QVariantMap& values, bool rate)
    {
        const auto& decl = protocol::open_xs_tzjk_edit::Proc;
        QVariantList p;
        for (const char* name : decl.Values) p << values.value(QLatin1String(name), QString());
        p[0] = 1;
        p[1] = s.UserId;
        p[2] = s.UserKind;
        p[3] = s.SXM;
        p[4] = Text(QStringLiteral("SELECT XXDM FROM XS_JBXX WHERE XH = ?"), {xh});
        p[5] = rate ? QStringLiteral("是") : QStringLiteral("否");
        p[6] = 0;
        p[7] = xh;
        p[8] = Text(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {xh});
        p[9] = kYear;
        p[10] = kTerm;
        return p;
    }
    // The standard's bound for a score of the band, sex and item.
    double Bound(const QString& band, const QString& sex, const QString& item, int score)
    {
        return Db().Scalar(QStringLiteral("SELECT CJ FROM XS_STSZ_BZ WHERE NJD = ? AND XBM = ? AND CSXM = ? AND DF = ?"),
                           {band, sex, item, score}).toDouble();
    }
    QVariantList Stored(const QString& xh, const QString& columns)
    {
        return Db().Rows(QStringLiteral("SELECT %1 FROM XS_STSZ WHERE XH = ? AND XN = ?").arg(columns), {xh, kYear}).value(0);
    }
    // [op, kind, id, county, school, class, year, term, student, grade, rate/name, ...]
    QVariantList Fit(const SessionContext& s, int op, const QString& xh, const QStringList& more = {})
    {
        const QList<QVariantList> st = Db().Rows(QStringLiteral("SELECT XXDM, BJBH, NJM FROM XS_JBXX WHERE XH = ?"), {xh});
        QVariantList v{st[0][0], st[0][1], kYear, kTerm, xh, st[0][2]};
        for (int i = 0; i < 5; ++i) v << more.value(i);
        return Std(s, op, v);
    }
};

TEST_F(FitnessTest, TheServerScoresByTheSeededStandardsAndLeavesZeroUntested)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool2Admin));
    const QString boy = StudentOf(S2, QStringLiteral("21"), QStringLiteral("0"));
    ASSERT_FALSE(boy.isEmpty());
    // The demo school's junior boys run 1000 m, with 50 m and sit-and-reach as chosen items.
    const double run = Bound(QStringLiteral("21"), QStringLiteral("0"), QStringLiteral("M1000"), 85);
    const double reach = Bound(QStringLiteral("21"), QStringLiteral("0"), QStringLiteral("LWTQQ"), 70);
    const double lung = Bound(QStringLiteral("21"), QStringLiteral("0"), QStringLiteral("FHL"), 100);
    const QString time = QStringLiteral("%1'%2").arg(int(run) / 60).arg(int(run) % 60, 2, 10, QLatin1Char('0'));
    Open(admin, QStringLiteral("open_xs_stsz_edit"),
         FitnessStore(admin, boy, {{"M1000", time}, {"LWTQQ", reach + 0.05}, {"M50", 0}, {"ShengGao", 160.0}, {"TiZhong", 50.0},
                                   {"FHL", int(std::ceil(lung * 50))}, {"JJFFZ", 500}, {"JJFSM", "体育课表现优秀"}}));
    const QVariantList r = Stored(boy, QStringLiteral("M1000_FZ, M1000_DJ, LWTQQ_FZ, LWTQQ_DJ, M50, M50_FZ, M50_DJ, FHL_FZ, SGTZ_FZ, "
                                                      "SGTZ_DJ, XNDF, JFDJSM, XGR"));
    EXPECT_EQ(r[0].toString(), QStringLiteral("85"));
    EXPECT_EQ(r[1].toString(), QStringLiteral("良好"));
    EXPECT_EQ(r[2].toString(), QStringLiteral("70"));
    EXPECT_EQ(r[3].toString(), QStringLiteral("及格"));
    EXPECT_EQ(r[4].toString(), QStringLiteral("0"));             // a cleared item is kept as 0,
    EXPECT_TRUE(r[5].isNull() && r[6].isNull());                 // and is not tested: no score, no grade
    EXPECT_EQ(r[7].toString(), QStringLiteral("100"));           // per kilogram of weight
    // 160 cm and 50 kg lie in the normal band of the junior boys' table.
    const QVariantList band = Db().Rows(QStringLiteral("SELECT JDTZ, ZCTZ FROM XS_STSZ_SGBZ WHERE NJD = '21' AND XBM = '0' AND SGMIN <= 160 "
                                                       "AND SGMAX > 160")).value(0);
    ASSERT_TRUE(band[0].toDouble() <= 50 && 50 < band[1].toDouble());
    EXPECT_EQ(r[8].toString() + r[9].toString(), QStringLiteral("100正常体重"));
    // Weights of grade 21: height for weight 10, lung 20, 选测一 20 (50 m untested), boys' 30 and 20;
    // the bonus comes on top.
    const int total = (100 * 10 + 100 * 20 + 85 * 30 + 70 * 20 + 50) / 100 + 2;
    EXPECT_EQ(r[10].toString(), QString::number(total));
    EXPECT_EQ(r[11].toString(), total >= 75 ? QStringLiteral("良好") : QStringLiteral("及格"));
    EXPECT_EQ(r[12].toString(), admin.FullName);

    // A time worse than the lowest bound scores 0; an unreadable one is not tested.
    Open(admin, QStringLiteral("open_xs_stsz_edit"), FitnessStore(admin, boy, {{"M1000", "9'59"}, {"M50", 8.1}}));
    EXPECT_EQ(Stored(boy, QStringLiteral("M1000_FZ"))[0].toString(), QStringLiteral("0"));
    EXPECT_FALSE(Stored(boy, QStringLiteral("M50_FZ"))[0].isNull());
    // An unreadable time is refused; a cleared one is not tested.
    EXPECT_FALSE(Refusal(admin, QStringLiteral("open_xs_stsz_edit"), FitnessStore(admin, boy, {{"M1000", "abc"}})).isEmpty());
    Open(admin, QStringLiteral("open_xs_stsz_edit"), FitnessStore(admin, boy, {{"M1000", QString()}}));
    EXPECT_TRUE(Stored(boy, QStringLiteral("M1000_FZ"))[0].isNull());
}

TEST_F(FitnessTest, EveryResultIsHeldToItsItemAndTheBonusComesFromItsCodeTable)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool2Admin));
    const QString boy = StudentOf(S2, QStringLiteral("21"), QStringLiteral("0"));
    Db().Exec(QStringLiteral("DELETE FROM XS_STSZ WHERE XH = ? AND XN = ?"), {boy, kYear});
    // A value stored before the rules stands until it is changed.
    Open(admin, QStringLiteral("open_xs_stsz_edit"), FitnessStore(admin, boy, {{"M50", 8.5}}));
    Db().Exec(QStringLiteral("UPDATE XS_STSZ SET LQYQ = '99' WHERE XH = ? AND XN = ?"), {boy, kYear});
    // The shot put is one of this school's items for the grade, so that a value of it may be stored.
    Db().Exec(QStringLiteral("INSERT INTO XS_STSZ_CSXM (XXDM, NJM, CSXM, XBM, IsSelect, BS, ISSEND) VALUES (?, '21', 'ZSXQ', '*', '1', '0', '0')"),
              {S2});
    struct Case {
        QVariantMap Values;
        const char* Refused; // empty: stored
    };
    const QList<Case> cases{
        {{{"M50", -3}}, "50米跑应是一个不大于20且不小于5的浮点数!"}, // the first item of the table
        {{{"ShengGao", 999}}, "身高应是一个不大于220且不小于80的浮点数!"},
        {{{"LDTY", "abc"}}, "立定跳远应是一个不大于350且不小于50的整数!"},
        {{{"LDTY", "201.5"}}, "立定跳远应是一个不大于350且不小于50的整数!"},
        {{{"TJSY", "1e308"}}, "台阶试验应是一个不大于100且不小于0的整数!"},
        {{{"M1000", "abc"}}, "1000米跑的格式应为\"分'秒\", 在分与秒之间加单引号''' !"},
        {{{"M1000", "1:2'3"}}, "1000米跑的格式应为\"分'秒\", 秒必须在0到59之间"},
        {{{"M1000", "10'01"}}, "1000米跑不能大于600秒且不小于150秒!"},
        {{{"ZSXQ", 35}}, "掷实心球应是一个不大于20且不小于1的浮点数!"}, // the last item of the table
        {{{"ZSXQ", 0.5}}, "掷实心球应是一个不大于20且不小于1的浮点数!"},
        {{{"BZ", QString(201, QChar(0x597D))}}, "备注的长度不能超过200个字"},
        // A character beyond the basic plane counts once in the remark's 200.
        // A decimal result is kept to one decimal place.
        {{{"ZSXQ", 4.46}, {"M1000", "3:40"}, {"M50", 7.94}, {"LQYQ", 99}, {"BZ", QStringLiteral("𠮷").repeated(200)}}, ""},
    };
    for (const Case& c : cases) {
        const QString before = Stored(boy, QStringLiteral("M50")).value(0).toString();
        const QVariantList store = FitnessStore(admin, boy, c.Values);
        if (*c.Refused) {
            EXPECT_EQ(Refusal(admin, QStringLiteral("open_xs_stsz_edit"), store), QString::fromUtf8(c.Refused))
                << c.Values.firstKey().toStdString();
            EXPECT_EQ(Stored(boy, QStringLiteral("M50")).value(0).toString(), before);
        } else {
            Open(admin, QStringLiteral("open_xs_stsz_edit"), store);
        }
    }
    const QVariantList r = Stored(boy, QStringLiteral("ZSXQ, M1000, M50"));
    EXPECT_EQ(QStringList({r[0].toString(), r[1].toString(), r[2].toString()}), (QStringList{"4.5", "3:40", "7.9"}));

    // The bonus: by its text, else by its code; a score sent is never taken.
    struct Bonus {
        QVariantMap Sent;
        QStringList Stored; // JJFM, JJFSM, JJFFZ
    };
    const QList<Bonus> bonuses{
        {{{"JJFSM", "体育课表现优秀"}, {"JJFM", "03"}, {"JJFFZ", 500}}, {"02", "体育课表现优秀", "2"}},
        {{{"JJFM", "01"}, {"JJFFZ", 500}}, {"01", "校级以上体育比赛获奖", "3"}},
        {{{"JJFSM", "自编的加分"}, {"JJFM", "09"}, {"JJFFZ", 500}}, {"01", "自编的加分", "3"}},
    };
    for (const Bonus& b : bonuses) {
        Open(admin, QStringLiteral("open_xs_stsz_edit"), FitnessStore(admin, boy, b.Sent));
        const QVariantList stored = Stored(boy, QStringLiteral("JJFM, JJFSM, JJFFZ"));
        EXPECT_EQ(QStringList({stored[0].toString(), stored[1].toString(), stored[2].toString()}), b.Stored)
            << b.Sent.value("JJFSM").toString().toStdString();
    }
    // The bonus item takes the code table's text whole (up to 100 characters); a longer one is refused.
    Db().Exec(QStringLiteral("UPDATE MB_JJF SET JJFSM = ? WHERE JJFM = '01'"), {QStringLiteral("区级以上体育比赛获前三名")});
    Open(admin, QStringLiteral("open_xs_stsz_edit"), FitnessStore(admin, boy, {{"JJFM", "01"}}));
    EXPECT_EQ(Stored(boy, QStringLiteral("JJFSM")).value(0).toString(), QStringLiteral("区级以上体育比赛获前三名"));
    EXPECT_EQ(Refusal(admin, QStringLiteral("open_xs_stsz_edit"), FitnessStore(admin, boy, {{"JJFSM", QString(101, QChar(0x5956))}})),
              QStringLiteral("奖惩项目的长度不能超过100个字"));
}

// An item the school's configuration does not test for the pupil's grade and sex takes no value
// from any caller, the item named; an applying one beside it is stored, and a value stored before
// the item stopped applying may be sent back unchanged. On both engines.
TEST_F(FitnessTest, AnItemThatDoesNotApplyToThePupilTakesNoValue)
{
    const QString boy = StudentOf(S2, QStringLiteral("21"), QStringLiteral("0"));
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool2Admin));
        const auto store = [&](const QVariantMap& values) {
            try {
                registry.Call(db, admin, QStringLiteral("open_xs_stsz_edit"), FitnessStore(admin, boy, values));
            } catch (const AppError& e) {
                return e.message();
            }
            return QString();
        };
        const auto stored = [&](const char* column) {
            return db.Scalar(QStringLiteral("SELECT %1 FROM XS_STSZ WHERE XH = ? AND XN = ?").arg(QLatin1String(column)), {boy, kYear}).toString();
        };
        // Rope skipping is the primary grades' item.
        EXPECT_EQ(store({{"M50", 8.0}, {"TS", 120}}), QStringLiteral("跳绳不是该学生所在年级和性别的测试项目，不能录入成绩"));
        EXPECT_EQ(store({{"M50", 8.0}}), QString());
        EXPECT_EQ(stored("M50"), QStringLiteral("8"));
        EXPECT_TRUE(stored("TS").isEmpty());
        db.Exec(QStringLiteral("UPDATE XS_STSZ SET TS = '120' WHERE XH = ? AND XN = ?"), {boy, kYear});
        EXPECT_EQ(store({{"M50", 7.5}, {"TS", 120}}), QString());
        EXPECT_EQ(stored("TS"), QStringLiteral("120"));
        EXPECT_EQ(store({{"M50", 7.5}, {"TS", 130}}), QStringLiteral("跳绳不是该学生所在年级和性别的测试项目，不能录入成绩"));
        // Cleared, an applying item is kept as 0; one that does not apply keeps what it holds.
        EXPECT_EQ(store({{"M50", 0}, {"TS", 0}}), QString());
        EXPECT_EQ(stored("M50"), QStringLiteral("0"));
        EXPECT_TRUE(stored("M50_FZ").isEmpty());
        EXPECT_EQ(stored("TS"), QStringLiteral("120"));
        db.Exec(QStringLiteral("UPDATE XS_STSZ SET TS = NULL WHERE XH = ? AND XN = ?"), {boy, kYear});
        EXPECT_EQ(store({{"M50", 7.46}}), QString());
        EXPECT_EQ(stored("M50"), QStringLiteral("7.5"));
        EXPECT_TRUE(stored("TS").isEmpty());
    });
}

TEST_F(FitnessTest, TheExaminationRefusesImpossibleValuesAndTheSecondTermInTheFirst)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString pupil = StudentOf(S1, QStringLiteral("13"), QStringLiteral("1"));
    Db().Exec(QStringLiteral("DELETE FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear});
    ASSERT_EQ(kTerm, QStringLiteral("上"));
    const QVariantMap good{{"ShengGaoS", "131.5"}, {"TiZhongS", "30"}, {"LuoYanLeftS", "4.9"}, {"JiaoZhengDSLeftS", "-2500"},
                           {"MeiBo", "80"}, {"XueYa", "110/70"}, {"FeiHuoLiang", "1500"}};
    Open(admin, QStringLiteral("open_xs_tzjk_edit"), ExamStore(admin, pupil, good, true));
    const QString rated = Text(QStringLiteral("SELECT FYSM FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear});
    ASSERT_FALSE(rated.isEmpty());
    // A very strong myopia is stored as measured.
    EXPECT_EQ(Text(QStringLiteral("SELECT JiaoZhengDSLeftS FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear}), QStringLiteral("-2500"));
    struct Case {
        const char* Field;
        QString Value;
        const char* Refused;
    };
    const QList<Case> cases{
        {"ShengGaoS", "300", "上学期身高应是一个不大于220且不小于80的浮点数!"},
        {"TiZhongS", "abc", "上学期体重应是一个不大于200且不小于10的浮点数!"},
        {"LuoYanLeftS", "9.9", "上学期左裸视应是一个不大于5.3且不小于0的浮点数!"},
        {"JiaoZhengDSRightS", "abc", "上学期右矫正度数应是一个浮点数!"},
        {"MeiBo", "abc", "脉搏应是一个不大于250且不小于30的整数!"},
        {"MeiBo", "72.5", "脉搏应是一个不大于250且不小于30的整数!"},
        {"XueYa", QString(21, QChar(0x6B63)), "血压的长度不能超过20个字"}, // free text, its width held
        {"FeiHuoLiang", "-5", "肺活量应是一个不大于9999且不小于300的整数!"},
        {"ShengGaoX", "132", "上学期不能录入下学期的身高、体重和视力!"},
        {"LuoYanRightX", "5.0", "上学期不能录入下学期的身高、体重和视力!"},
        {"JWBS", QString(201, QChar(0x75C5)), "既往病史的长度不能超过200个字"},
        {"KouQiang", QString(31, QChar(0x9F8B)), "口腔的长度不能超过30个字"},
        {"FYSM", "良好", "发育及营养状况的值“良好”不是代码表中的值"},
        {"ShengGaoS", "150.25", "身高超过范围!"},
        {"TiZhongS", "30.125", "体重超过范围!"},
    };
    for (const Case& c : cases) {
        QVariantMap values = good;
        values.insert(QLatin1String(c.Field), c.Value);
        EXPECT_EQ(Refusal(admin, QStringLiteral("open_xs_tzjk_edit"), ExamStore(admin, pupil, values, true)), QString::fromUtf8(c.Refused))
            << c.Field;
    }
    // Nothing was stored, and the rating was never computed from an impossible height.
    EXPECT_EQ(Text(QStringLiteral("SELECT ShengGaoS FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear}), QStringLiteral("131.5"));
    EXPECT_EQ(Text(QStringLiteral("SELECT FYSM FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear}), rated);
    // The teeth dialog's findings of four quadrants (23 characters) are stored whole.
    QVariantMap teeth = good;
    teeth.insert(QStringLiteral("KouQiang"), QStringLiteral("右上6龋齿;左上6龋齿;右下6缺失;左下7龋齿"));
    Open(admin, QStringLiteral("open_xs_tzjk_edit"), ExamStore(admin, pupil, teeth, true));
    EXPECT_EQ(Text(QStringLiteral("SELECT KouQiang FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear}), teeth.value("KouQiang").toString());
    // The blood pressure is free text: a word is stored as written.
    teeth.insert(QStringLiteral("XueYa"), QStringLiteral("正常"));
    Open(admin, QStringLiteral("open_xs_tzjk_edit"), ExamStore(admin, pupil, teeth, true));
    EXPECT_EQ(Text(QStringLiteral("SELECT XueYa FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear}), QStringLiteral("正常"));
    // A rating of code table FY chosen by hand is stored.
    teeth.insert(QStringLiteral("FYSM"), QStringLiteral("超重"));
    Open(admin, QStringLiteral("open_xs_tzjk_edit"), ExamStore(admin, pupil, teeth, false));
    EXPECT_EQ(Text(QStringLiteral("SELECT FYSM FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear}), QStringLiteral("超重"));
    // A height stored before the bounds rates nothing.
    Db().Exec(QStringLiteral("UPDATE XS_TZJK SET ShengGaoS = '300' WHERE XH = ? AND XN = ?"), {pupil, kYear});
    EXPECT_EQ(fitness::GrowthRating(Db(), pupil, kYear), QString());
    // A past year's second term is measured: its values are taken.
    Db().Exec(QStringLiteral("DELETE FROM XS_TZJK WHERE XH = ? AND XN = '2023/2024'"), {pupil});
    QVariantList past = ExamStore(admin, pupil, {{"ShengGaoX", "128"}, {"TiZhongX", "28"}}, false);
    past[9] = QStringLiteral("2023/2024");
    Open(admin, QStringLiteral("open_xs_tzjk_edit"), past);
    EXPECT_EQ(Text(QStringLiteral("SELECT ShengGaoX FROM XS_TZJK WHERE XH = ? AND XN = '2023/2024'"), {pupil}), QStringLiteral("128"));

    // A pupil without a recorded sex gets no examination stored.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XBM = '' WHERE XH = ?"), {pupil});
    const QString name = Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {pupil});
    EXPECT_EQ(Refusal(admin, QStringLiteral("open_xs_tzjk_edit"), ExamStore(admin, pupil, {{"ShengGaoS", "140"}}, true)),
              QStringLiteral("学生%1的性别未设置! \r\n\r\n请先到'学生成长档案管理->学生基本信息登记'功能中登记完整，否则会影响数据的准确性。").arg(name));
    EXPECT_EQ(Text(QStringLiteral("SELECT ShengGaoS FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear}), QStringLiteral("300"));
}

TEST_F(FitnessTest, AStoreSentTwiceLeavesOneStampedLoggedRow)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString pupil = StudentOf(S1, QStringLiteral("13"), QStringLiteral("1"));
    Db().Exec(QStringLiteral("DELETE FROM XS_STSZ WHERE XH = ? AND XN = ?"), {pupil, kYear});
    const int logged = Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'XS_STSZ'"));
    const QVariantList store = FitnessStore(admin, pupil, {{"M50", 10.5}, {"TYJS", "赵老师"}});
    Open(admin, QStringLiteral("open_xs_stsz_edit"), store);
    Open(admin, QStringLiteral("open_xs_stsz_edit"), store); // a retry with ID 0 again
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_STSZ WHERE XH = ? AND XN = ?"), {pupil, kYear}), 1);
    const QVariantList r = Stored(pupil, QStringLiteral("LRR, XGR, GUID_ID, LRXXMC, M50"));
    EXPECT_EQ(r[0].toString(), admin.FullName);
    EXPECT_TRUE(r[1].isNull()); // the retry changed nothing
    EXPECT_EQ(r[2].toString().size(), 36);
    EXPECT_EQ(r[4].toString(), QStringLiteral("10.5"));
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'XS_STSZ'")), logged);

    // The same for the examination; the growth rating follows the growth standard.
    Db().Exec(QStringLiteral("DELETE FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear});
    const QVariantList exam = ExamStore(admin, pupil, {{"ShengGaoS", "130"}, {"TiZhongS", "45"}, {"FYSM", "正常"}}, true);
    Open(admin, QStringLiteral("open_xs_tzjk_edit"), exam);
    Open(admin, QStringLiteral("open_xs_tzjk_edit"), exam);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear}), 1);
    EXPECT_EQ(Text(QStringLiteral("SELECT FYSM FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear}),
              fitness::GrowthRating(Db(), pupil, kYear));
    EXPECT_EQ(Text(QStringLiteral("SELECT FYSM FROM XS_TZJK WHERE XH = ? AND XN = ?"), {pupil, kYear}), QStringLiteral("肥胖"));

    // Another school's student is refused, and so is a store in another user's name.
    const SessionContext other = Session(QLatin1String(demo::kSchool2Admin));
    EXPECT_EQ(Refusal(other, QStringLiteral("open_xs_stsz_edit"), FitnessStore(other, pupil, {})), QString::fromUtf8(rights::kOtherSchool));
    QVariantList forged = FitnessStore(admin, pupil, {});
    forged[1] = other.UserId;
    EXPECT_TRUE(Refusal(admin, QStringLiteral("open_xs_stsz_edit"), forged).contains(QStringLiteral("用户身份")));
}

TEST_F(FitnessTest, CopiesTakeOnlyMeasuredValues)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString pupil = StudentOf(S1, QStringLiteral("14"), QStringLiteral("0"));
    Db().Exec(QStringLiteral("UPDATE XS_STSZ SET ShengGao = '141.0', TiZhong = NULL, FHL = '0' WHERE XH = ? AND XN = ?"), {pupil, kYear});
    Db().Exec(QStringLiteral("UPDATE XS_TZJK SET ShengGaoS = '130', TiZhongS = '30', FeiHuoLiang = '1500' WHERE XH = ? AND XN = ?"),
              {pupil, kYear});
    // Op 22: the fitness record's height into the term's field; its empty weight and 0 lung
    // capacity leave the stored values.
    Open(admin, QStringLiteral("open_xs_tzjk"), Fit(admin, 22, pupil, {QStringLiteral("是"), QStringLiteral("是"), QStringLiteral("是"), QStringLiteral("是")}));
    const QVariantList e = Db().Rows(QStringLiteral("SELECT ShengGaoS, TiZhongS, FeiHuoLiang, FYSM FROM XS_TZJK WHERE XH = ? AND XN = ?"),
                                     {pupil, kYear}).value(0);
    EXPECT_EQ(e[0].toString(), QStringLiteral("141.0"));
    EXPECT_EQ(e[1].toString(), QStringLiteral("30"));
    EXPECT_EQ(e[2].toString(), QStringLiteral("1500"));
    EXPECT_EQ(e[3].toString(), fitness::GrowthRating(Db(), pupil, kYear));

    // Op 32 the other way, and the record is scored again.
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1Admin));
    Open(teacher, QStringLiteral("open_xs_stsz"), Fit(teacher, 32, pupil, {QString(), QString(), QStringLiteral("是"), QStringLiteral("是"), QStringLiteral("否")}));
    const QVariantList f = Stored(pupil, QStringLiteral("ShengGao, TiZhong, FHL, SGTZ_FZ"));
    EXPECT_EQ(f[1].toString(), QStringLiteral("30"));
    EXPECT_EQ(f[2].toString(), QStringLiteral("0"));
    EXPECT_FALSE(f[3].isNull());
}

TEST_F(FitnessTest, OptionalItemsChangeOnlyWithinTheirGroupByAnAdministrator)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const Answer config = Open(admin, QStringLiteral("open_xs_stsz"), Fit(admin, 2, StudentOf(S1, QStringLiteral("12"), QStringLiteral("0"))));
    ASSERT_GT(config.Count(), 0);
    const auto rowOf = [&](const QString& school, const QString& grade, const QString& item) {
        return Db().Rows(QStringLiteral("SELECT ID, XXDM, NJM, CSXM, XBM, IsSelect, BS, ISSEND FROM XS_STSZ_CSXM WHERE XXDM = ? AND NJM = ? "
                                        "AND CSXM = ?"),
                         {school, grade, item}).value(0);
    };
    const auto change = [&](const SessionContext& s, const QVariantList& stored, TUpdateKind kind, const QString& item) {
        const QStringList fields{"ID", "XXDM", "NJM", "CSXM", "XBM", "IsSelect", "BS", "ISSEND"};
        TDeltaPacket delta;
        for (const QString& f : fields) delta.Fields.append(TFieldDef{f, f == QLatin1String("ID") ? ftInteger : ftString, 10});
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = kind;
        row.OldValues = stored;
        row.NewValues = stored;
        if (kind != ukDelete) row.NewValues[3] = item;
        if (kind == ukModify) row.ChangedFields = {3};
        delta.Rows = {row};
        const TRowOutcome out = Resolver().Apply(s, QStringLiteral("XS_STSZ_CSXM"), delta, true).Rows.value(0);
        return out.Applied ? QString() : out.Message;
    };
    const QVariantList kick = rowOf(S1, QStringLiteral("12"), QStringLiteral("TJZ")); // the demo school kicks the shuttlecock
    ASSERT_FALSE(kick.isEmpty());
    const QVariantList other = rowOf(S2, QStringLiteral("21"), QStringLiteral("M50"));
    struct Case {
        const char* who;
        QVariantList row;
        TUpdateKind kind;
        const char* item;
        QString refusal; // empty: accepted
    };
    const Case cases[] = {
        {demo::kSchool1User, kick, ukModify, "TS", QString::fromUtf8(protocol::kNoOptionalItemsRight)},
        {demo::kSchool1Admin, other, ukModify, "TS", QString::fromUtf8(rights::kOtherSchool)},
        {demo::kSchool1Admin, kick, ukModify, "ZQYQ", QStringLiteral("ZQYQ不是本组的选测项目")},
        {demo::kSchool1Admin, rowOf(S1, QStringLiteral("12"), QStringLiteral("ShengGao")), ukModify, "TS", QStringLiteral("该项目不是选测项目")},
        {demo::kSchool1Admin, kick, ukInsert, "M252", QStringLiteral("选测项目只能修改，不能增加或删除")},
        {demo::kSchool1Admin, kick, ukDelete, "", QStringLiteral("选测项目只能修改，不能增加或删除")},
        {demo::kSchool1Admin, kick, ukModify, "M252", QString()},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(change(Session(QLatin1String(c.who)), c.row, c.kind, QLatin1String(c.item)).contains(c.refusal)) << c.who << c.item;
    EXPECT_EQ(rowOf(S1, QStringLiteral("12"), QStringLiteral("M252")).value(0), kick[0]);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_STSZ_CSXM WHERE XXDM = ? AND NJM = '12' AND CSXM = 'TJZ'"), {S1}), 0);
}

TEST_F(FitnessTest, ItemsApplyByGradeAndSexWhateverTheirSelection)
{
    Db().Exec(QStringLiteral("DELETE FROM XS_STSZ_CSXM WHERE XXDM = ? AND NJM = '21'"), {S1});
    Db().Exec(QStringLiteral("INSERT INTO XS_STSZ_CSXM (XXDM, NJM, CSXM, XBM, IsSelect) VALUES (?, '21', 'M50', '*', '1'), "
                             "(?, '21', 'M800', '1', '1'), (?, '21', 'FHL', '*', '0'), (?, '21', 'YTXS', '0', NULL)"),
              {S1, S1, S1, S1});
    QStringList girls = fitness::ApplyingItems(Db(), S1, QStringLiteral("21"), QStringLiteral("1"));
    QStringList boys = fitness::ApplyingItems(Db(), S1, QStringLiteral("21"), QStringLiteral("0"));
    girls.sort();
    boys.sort();
    EXPECT_EQ(girls, QStringList({"FHL", "M50", "M800"}));
    EXPECT_EQ(boys, QStringList({"FHL", "M50", "YTXS"}));
    EXPECT_TRUE(fitness::ApplyingItems(Db(), S1, QStringLiteral("22"), QStringLiteral("0")).contains(QStringLiteral("ShengGao")));
}

TEST_F(FitnessTest, ExportRowsAndStandardsWithinScope)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const auto& decl = protocol::OpenXsTZNew::Proc;
    const auto exportOf = [&](const SessionContext& s, int op, const QString& school, const QString& grade, const QString& bjbh) {
        return QVariantList{op, s.UserKind.toInt(), s.UserId, s.UserKind, s.SXM, kYear, QString(), QString(), school, grade, bjbh};
    };
    ASSERT_EQ(int(decl.Values.size()), 11);
    // Pupils who graduated or left keep their grade in the roll but are no longer reported.
    const QString graduate = StudentOf(S1, QStringLiteral("12"), QStringLiteral("0"));
    const QString left = StudentOf(S1, QStringLiteral("12"), QStringLiteral("1"));
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '98' WHERE XH = ?"), {graduate});
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '03' WHERE XH = ?"), {left});
    const auto exported = [](const Answer& a, const QString& xh) {
        for (int r = 0; r < a.Count(); ++r)
            if (a.Value(r, QStringLiteral("XH")).toString() == xh) return true;
        return false;
    };
    const Answer school = Open(admin, QStringLiteral("OpenXsTZNew"), exportOf(admin, 4, S1, QString(), QString()));
    EXPECT_EQ(school.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01'"), {S1}));
    for (const char* f : {"NJM", "BJBh", "BJMC", "SFZ", "MZM", "XM", "CSRQ", "JTDZ", "XBM", "JJFM", "M50", "M800"})
        EXPECT_TRUE(school.Fields.contains(QLatin1String(f))) << f;
    const Answer grade = Open(admin, QStringLiteral("OpenXsTZNew"), exportOf(admin, 5, S1, QStringLiteral("12"), QString()));
    EXPECT_EQ(grade.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND NJM = '12' AND XSZT = '01'"), {S1}));
    EXPECT_GT(grade.Count(), 0);
    EXPECT_FALSE(exported(school, graduate) || exported(school, left) || exported(grade, graduate) || exported(grade, left));
    EXPECT_EQ(Refusal(admin, QStringLiteral("OpenXsTZNew"), exportOf(admin, 4, S2, QString(), QString())), QString::fromUtf8(rights::kOtherSchool));

    // The standards the lookups show: a band's items, an item's rows, the height-for-weight table.
    const auto bz = [&](int op, const QString& stage, const QString& sex, const QString& grade, const QString& item) {
        return Open(admin, QStringLiteral("open_xs_stsz_querybz"), Std(admin, op, {S1, stage, sex, grade, item}));
    };
    EXPECT_TRUE(bz(2, QStringLiteral("1"), QString(), QStringLiteral("1"), QString()).Rows.contains(QVariantList{QStringLiteral("TJZ")}));
    const Answer scores = bz(3, QStringLiteral("2"), QString(), QStringLiteral("1"), QStringLiteral("M1000"));
    EXPECT_EQ(scores.Value(0, QStringLiteral("XB")).toString() + scores.Value(0, QStringLiteral("DF")).toString(), QStringLiteral("男100"));
    const Answer table = bz(1, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QString());
    ASSERT_GT(table.Count(), 0);
    EXPECT_TRUE(table.Value(0, QStringLiteral("YYBL")).toString().startsWith(QLatin1Char('<')));
}

// A county's database made without the demo rates examinations and fitness tests from its start:
// the standards are there before any fitness save, the university band among them; a database
// that held the standards before that band had any gets them at its next start, nothing twice.
TEST(FitnessStandards, EveryDatabaseHoldsTheStandardsFromItsCreation)
{
    const QList<const char*> tables{fitness::kItems, fitness::kScores, fitness::kHeightWeight, fitness::kGrowth};
    OnNewDatabases([&](Store& db) {
        const auto count = [&](const char* table, const QString& where = QStringLiteral("1 = 1")) {
            return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(QLatin1String(table), where)).toInt();
        };
        for (const char* table : tables) EXPECT_EQ(count(table), 0) << table;
        EnsureAreaBaseRows(db);
        QList<int> full;
        for (const char* table : tables) {
            full << count(table);
            EXPECT_GT(full.last(), 0) << table;
        }
        const QString university = QStringLiteral("NJD = '41'");
        EXPECT_GT(count(fitness::kScores, university), 0);
        EXPECT_GT(count(fitness::kHeightWeight, university), 0);

        // The standards as an older start left them: no university band, an item and a sex's
        // growth bounds missing, the rest as loaded.
        db.Exec(QStringLiteral("DELETE FROM XS_STSZ_BZ WHERE NJD = '41' OR (NJD = '21' AND XBM = '1' AND CSXM = 'M800')"));
        db.Exec(QStringLiteral("DELETE FROM XS_STSZ_SGBZ WHERE NJD = '41'"));
        db.Exec(QStringLiteral("DELETE FROM XS_STSZ_XM WHERE CSXM = 'ZSXQ'"));
        db.Exec(QStringLiteral("DELETE FROM XS_TZJK_FYBZ WHERE NL = 12 AND XBM = '1'"));
        EXPECT_EQ(count(fitness::kScores, university), 0);
        for (int pass = 0; pass < 2; ++pass) {
            EnsureAreaBaseRows(db);
            for (int i = 0; i < tables.size(); ++i) EXPECT_EQ(count(tables[i]), full[i]) << tables[i] << " pass " << pass;
        }
    });
}

TEST_F(FitnessTest, TheFitnessImportFindsStudentsByBoundKeysUnderItsFunction)
{
    // The school's groups hold the fitness function but no longer the grade entry.
    Db().Exec(QStringLiteral("DELETE FROM SYS_RIGHT_FUNC WHERE CPN_ID = 1302"));
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QList<QVariantList> student =
        Db().Rows(QStringLiteral("SELECT XM, NJM, XH FROM XS_JBXX WHERE BJBH = ? ORDER BY XH LIMIT 1"), {QLatin1String(demo::kHeadTeacherClass)});
    ASSERT_EQ(student.size(), 1);
    const auto find = [&](int nav, const QString& grade) {
        return QVariantList{4, user.UserId, user.UserKind, kYear, kTerm, QLatin1String(demo::kSchool1), nav, grade,
                            QStringLiteral("{\"XM\": \"%1\"}").arg(student[0][0].toString())};
    };
    const Answer found = Open(user, QStringLiteral("pub_open_stu_import"), find(23, student[0][1].toString()));
    ASSERT_GE(found.Count(), 1);
    EXPECT_EQ(found.Value(0, QStringLiteral("XH")).toString(), student[0][2].toString());
    EXPECT_EQ(Open(user, QStringLiteral("pub_open_stu_import"), find(23, QStringLiteral("21"))).Count(), 0);
    EXPECT_FALSE(Refusal(user, QStringLiteral("pub_open_stu_import"), find(1302, student[0][1].toString())).isEmpty());
}

} // namespace

} // namespace fitness_tests
