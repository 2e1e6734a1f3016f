// The exam's demo rows in 470102, term 2024/2025 上: the registration period open around the
// day the county is made; the candidates of grades 32 and 33 of both senior schools with the
// subjects they sat before, three empty numbers, three transfers out and two in, two students
// whose auxiliary number cannot serve as exam number; the subjects chosen (英语, 物理, 化学 for
// 高二, 语文, 数学 and both categories of 自选综合 for 高三), the registrations with four special
// candidates, the first senior school's paper orders and the county's reserve; the exempt
// school has reported, the first senior school not yet; the rooms of 高三's subjects arranged and
// renumbered, 高二's not yet; six absences in 高三 语文 at the first senior school.
#include "server/procedures/exam/Exam.h"
#include "server/procedures/exam/ExamMakeup.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

namespace server::procs {

namespace {

using namespace exam;

const QList<DemoCode> kSubjectCodes{{"014", "思想政治", "SXZZ"}, {"020", "语文", "YW"},     {"030", "数学", "SX"},
                                    {"041", "英语", "YY"},       {"050", "历史", "LS"},     {"060", "地理", "DL"},
                                    {"073", "物理", "WL"},       {"074", "化学", "HX"},     {"075", "生物", "SW"},
                                    {"101", "信息技术", "XXJS"}, {"103", "通用技术", "TYJS"}, {"997", "人文与社会领域", "RWYSHL"},
                                    {"998", "科学领域", "KXLY"}, {"999", "自选综合", "ZXZH"}};
const QList<DemoCode> kOutReasons{{"01", "转学", "ZX"}, {"02", "退学", "TX"}, {"03", "出国", "CG"}, {"09", "其它", "QT"}};
const QList<DemoCode> kOutKinds{{"1", "省内转出", "SNZC"}, {"2", "省外转出", "SWZC"}};
const QList<DemoCode> kInKinds{{"1", "省内转入", "SNZR"}, {"2", "省外转入", "SWZR"}};
const QList<DemoCode> kInReasons{{"01", "转学", "ZX"}, {"02", "复学", "FX"}, {"09", "其它", "QT"}};

// The subjects each grade chose this term, with their categories.
struct Choice {
    const char* Njm;
    const char* Xkm;
    const char* Category;
};
constexpr Choice kChosen[] = {{"32", "041", "*"}, {"32", "073", "*"}, {"32", "074", "*"}, {"33", "020", "*"},
                              {"33", "030", "*"}, {"33", "999", "1"}, {"33", "999", "2"}};

// Subjects a grade sat in earlier terms: 高一 for 高二, 高一 and 高二 for 高三.
const char* const kSatBy32[] = {"050", "060", "101"};
const char* const kSatBy33[] = {"050", "060", "101", "041", "073", "074"};

} // namespace

void SeedExamDemo(Store& db)
{
    AddDemoCodes(db, QStringLiteral("HKXK"), QStringLiteral("会考学科"), kSubjectCodes);
    AddDemoCodes(db, QStringLiteral("HKZCYY"), QStringLiteral("会考转出原因"), kOutReasons);
    AddDemoCodes(db, QStringLiteral("HKZCLX"), QStringLiteral("会考转出类型"), kOutKinds);
    AddDemoCodes(db, QStringLiteral("HKZRLX"), QStringLiteral("会考转入类别"), kInKinds);
    AddDemoCodes(db, QStringLiteral("HKZRYY"), QStringLiteral("会考转入原因"), kInReasons);

    const QDate made = QDate::currentDate();
    const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString xq = Setting(db, QLatin1String(core::kCfgTerm));
    const QList<QPair<const char*, QString>> settings{{kCfgRegistrationStart, SettingDate(made.addDays(-30))},
                                                      {kCfgRegistrationEnd, SettingDate(made.addDays(30))},
                                                      {kCfgMakeupStart, SettingDate(made.addDays(-30))},
                                                      {kCfgMakeupEnd, SettingDate(made.addDays(30))},
                                                      {kCfgMakeupTerm, xn + xq}};
    for (const auto& s : settings)
        db.Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(QLatin1String(core::kConfigTable)),
                {QLatin1String(s.first), s.second});

    // The upper exam server of the city and of the province, beside the counties (scripts/run.sh
    // starts it on this address).
    for (const auto& [code, app] : {std::pair{demo::kCity, "3"}, {demo::kProvince, "1"}})
        db.Exec(QStringLiteral("INSERT INTO MB_KVSX (SXM, SXSM, PY, SXSM2, SXM2, IP, HKIP, APP_ID) "
                               "SELECT SXM, SXSM, PY, SXSM, SXM, '', '127.0.0.3', ? FROM MB_SX WHERE SXM = ?"),
                {QLatin1String(app), QLatin1String(code)});

    const int first4 = xn.left(4).toInt(); // the school year's first year: the transfers' days
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    const QString schools = QLatin1String(core::kSchoolTable);
    db.Exec(QStringLiteral("UPDATE %1 SET SFMK = ?, SFZHGZ = ? WHERE SFGZB = ?").arg(schools), {No(), No(), Yes()});
    if (county != QLatin1String(demo::kCounty))
        return;
    const QString first = QLatin1String(demo::kSchool3);
    const QString exempt = QLatin1String(demo::kSchool7);
    db.Exec(QStringLiteral("UPDATE %1 SET SFMK = ? WHERE XXDM = ?").arg(schools), {Yes(), exempt});
    const QString firstCode = ExamSchoolCode(db, first);
    const QString exemptCode = ExamSchoolCode(db, exempt);

    // The exam accounts' users hold the school's exam functions.
    for (const char* login : {demo::kSchool3User, demo::kSchool7User}) {
        const QString id = TextOf(db.Scalar(QStringLiteral("SELECT USER_ID FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
                                            {QLatin1String(login)}));
        if (!id.isEmpty())
            rights::GrantFunctions(db, id, true, {910000, 930000, 940000, 970000, 990001});
    }

    const QString candidates = QLatin1String(records::kProficiency);
    const QString by = QStringLiteral("系统");
    const QVariant today = Today(db);
    const QString entry32 = EntryYear(xn, QStringLiteral("32"));
    const QString entry33 = EntryYear(xn, QStringLiteral("33"));
    QStringList states;
    for (const char* s : records::kExamSubjects)
        states << QStringLiteral("KSCS_%1 = 0").arg(QLatin1String(s));
    db.Exec(QStringLiteral("UPDATE %1 SET %2, SFKH = ?, SFZR = ?, SFZC = ?, ZXZHLB = ''").arg(candidates, states.join(QStringLiteral(", "))),
            {No(), No(), No()});
    // Grade letters only for what a grade sat; those subjects are marked sat (1), a few failed (E).
    const auto sat = [&](const QString& entry, const QList<const char*>& done) {
        QStringList dd;
        for (const char* s : records::kExamSubjects) {
            const QString subject = QLatin1String(s);
            bool wasSat = false;
            for (const char* d : done)
                wasSat = wasSat || subject == QLatin1String(d);
            if (wasSat)
                dd << QStringLiteral("KSCS_%1 = 1").arg(subject);
            else
                dd << QStringLiteral("DD_%1 = ''").arg(subject);
        }
        db.Exec(QStringLiteral("UPDATE %1 SET %2 WHERE SUBSTR(KH, 1, 2) = ?").arg(candidates, dd.join(QStringLiteral(", "))), {entry});
    };
    sat(entry32, {std::begin(kSatBy32), std::end(kSatBy32)});
    sat(entry33, {std::begin(kSatBy33), std::end(kSatBy33)});
    db.Exec(QStringLiteral("UPDATE %1 SET DD_050 = 'E' WHERE CAST(SUBSTR(KH, 9, 4) AS INTEGER) % 9 = 4").arg(candidates));

    // Six students of 高三 never sat 英语: special candidates of this term's 高二 subject, four of
    // them registered already and two still to register.
    const QList<QVariantList> lacking = db.Rows(
        QStringLiteral("SELECT KH FROM %1 WHERE SUBSTR(KH, 1, 8) = ? ORDER BY KH").arg(candidates), {entry33 + firstCode});
    QStringList specials;
    for (int i = 5; i < lacking.size() && specials.size() < 6; i += 9)
        specials << TextOf(lacking[i].value(0));
    for (int i = 0; i < specials.size(); ++i)
        db.Exec(QStringLiteral("UPDATE %1 SET KSCS_041 = ?, DD_041 = '' WHERE KH = ?").arg(candidates), {i < 4 ? 3 : 0, specials[i]});

    // Numbers whose student left: three empty numbers and three transfers out, in 高二 of the
    // first senior school, numbered after the grade's students.
    const QString xxmc = TextOf(db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(schools), {first}));
    const char* const leftNames[] = {"王浩然", "李子涵", "张雨萱", "刘博文", "陈思琪", "杨俊杰"};
    QSqlQuery leftRow = db.Prepare(QStringLiteral("INSERT INTO %1 (XH, KH, XM, XXDM, XXMC, BJMC, SFKH, SFZR, SFZC, ZXZHLB, "
                                                  "KSCS_014, KSCS_020, KSCS_030, KSCS_041, KSCS_050, KSCS_060, KSCS_073, KSCS_074, "
                                                  "KSCS_075, KSCS_101, KSCS_103, KSCS_999, LRR, LRRQ, BS, ISSEND, GUID_ID) VALUES "
                                                  "(?, ?, ?, ?, ?, '', ?, ?, ?, '', 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, ?, ?, '0', '0', ?)")
                                       .arg(candidates));
    QSqlQuery out = db.Prepare(QStringLiteral("INSERT INTO %1 (XM, NJM, KH, XXDM, HKZCYYM, HKZCLXM, ydrq, SFBC, XN, XQ, LRR, LRRQ, "
                                              "BS, ISSEND, GUID_ID) VALUES (?, '32', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?)")
                                   .arg(QLatin1String(kTransfersOut)));
    for (int i = 0; i < 6; ++i) {
        const QString kh = entry32 + firstCode + QStringLiteral("%1").arg(901 + i, 4, 10, QLatin1Char('0'));
        const bool transfer = i >= 3;
        db.Run(leftRow, {first + kh.left(2) + kh.right(4), kh, QString::fromUtf8(leftNames[i]), first, xxmc, Yes(), No(),
                         transfer ? Yes() : No(), by, today, DemoGuid(QStringLiteral("HKKH:") + kh)});
        if (transfer)
            db.Run(out, {QString::fromUtf8(leftNames[i]), kh, first, QString::fromUtf8(kOutReasons[i - 3].Code),
                         QString::fromUtf8(kOutKinds[i % 2].Code), db.ToDb(ColumnType::Date, QDate(first4, 10, 8 + i)), No(), xn, xq, by,
                         today, DemoGuid(QStringLiteral("HKZC:") + kh)});
    }

    // Two students of 高二 came from other counties' schools, with their former numbers.
    const QList<QVariantList> arrived = db.Rows(
        QStringLiteral("SELECT KH, XM FROM %1 WHERE SUBSTR(KH, 1, 8) = ? AND SFKH = ? ORDER BY KH").arg(candidates),
        {entry32 + firstCode, No()});
    QSqlQuery in = db.Prepare(QStringLiteral("INSERT INTO %1 (XM, NJM, KH, XXDM, YXXMC, YKH, HKZRLXM, HKZRYYM, ydrq, SFBC, XN, XQ, "
                                             "LRR, LRRQ, BS, ISSEND, GUID_ID) VALUES (?, '32', ?, ?, ?, ?, ?, '01', ?, ?, ?, ?, ?, ?, "
                                             "'0', '0', ?)")
                                  .arg(QLatin1String(kTransfersIn)));
    const char* const formerSchools[] = {"南湖区第一高级中学", "东山县第一高级中学"};
    for (int i = 0; i < 2 && 7 + i * 11 < arrived.size(); ++i) {
        const QString kh = TextOf(arrived[7 + i * 11].value(0));
        db.Exec(QStringLiteral("UPDATE %1 SET SFZR = ? WHERE KH = ?").arg(candidates), {Yes(), kh});
        db.Run(in, {arrived[7 + i * 11].value(1), kh, first, QString::fromUtf8(formerSchools[i]),
                    entry32 + (i == 0 ? QStringLiteral("470133") : QStringLiteral("470221")) + kh.right(4),
                    QString::fromUtf8(kInKinds[i].Code), db.ToDb(ColumnType::Date, QDate(first4, 9, 2 + i)), No(), xn, xq, by, today,
                    DemoGuid(QStringLiteral("HKZR:") + kh)});
    }

    // Two students of 高一 whose auxiliary numbers the roll mistyped.
    const QList<QVariantList> firstYear = db.Rows(
        QStringLiteral("SELECT XH, XJFH FROM XS_JBXX WHERE XXDM = ? AND NJM = '31' ORDER BY BJBH, BNBH LIMIT 2"), {first});
    for (int i = 0; i < firstYear.size(); ++i) {
        const QString xjfh = TextOf(firstYear[i].value(1));
        db.Exec(QStringLiteral("UPDATE XS_JBXX SET XJFH = ? WHERE XH = ?"),
                {i == 0 ? xjfh.left(2) + QStringLiteral("470321") + xjfh.right(4) : xjfh.left(8) + QStringLiteral("O") + xjfh.right(3),
                 firstYear[i].value(0)});
    }

    // The choices of both schools, this term's registrations and the first school's orders.
    QSqlQuery choice = db.Prepare(QStringLiteral("INSERT INTO %1 (HKXXDM, NJM, XKM, ZXZHLB, SJ_DD, SJ_XD, SJ_BY, DTK_DD, DTK_XD, TL, "
                                                 "GP, BMG, SFJYJ, XN, XQ, LRR, LRRQ, BS, ISSEND, GUID_ID) "
                                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, ?, ?, ?, ?, ?, '0', '0', ?)")
                                      .arg(QLatin1String(kChoices)));
    for (const QString& code : {firstCode, exemptCode}) {
        for (const Choice& c : kChosen) {
            const QString njm = QLatin1String(c.Njm), xkm = QLatin1String(c.Xkm), category = QLatin1String(c.Category);
            const QString entry = EntryYear(xn, njm);
            const QString own = QStringLiteral("SUBSTR(KH, 1, 8) = ? AND SFKH = ?");
            if (xkm == QLatin1String("999"))
                db.Exec(QStringLiteral("UPDATE %1 SET KSCS_999 = 3, ZXZHLB = ? WHERE %2 AND CAST(SUBSTR(KH, 9, 4) AS INTEGER) % 2 = ?")
                            .arg(candidates, own),
                        {category, entry + code, No(), category == QLatin1String("1") ? 1 : 0});
            else
                db.Exec(QStringLiteral("UPDATE %1 SET KSCS_%2 = 3 WHERE %3").arg(candidates, xkm, own), {entry + code, No()});
            const int n = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SUBSTR(KH, 3, 6) = ? AND KSCS_%2 = 3%3")
                                        .arg(candidates, xkm, xkm == QLatin1String("999") ? QStringLiteral(" AND ZXZHLB = ?") : QString()),
                                    xkm == QLatin1String("999") ? QVariantList{code, category} : QVariantList{code})
                                .toInt();
            // The exempt school orders no papers.
            const bool orders = code == firstCode;
            const QVariant none;
            const auto packs = [&](int size) { return orders ? QVariant(n / size) : none; };
            db.Run(choice, {code, njm, xkm, category, packs(30), orders ? QVariant((n % 30 + 14) / 15) : none, orders ? QVariant(1) : none,
                            packs(30), orders ? QVariant((n % 30 + 14) / 15) : none,
                            orders && xkm == QLatin1String("041") ? QVariant(2) : none, QString(), xn, xq, by, today,
                            DemoGuid(QStringLiteral("HKXK:%1:%2:%3:%4").arg(code, njm, xkm, category))});
        }
    }
    // The county's reserve: two spare packs of every subject chosen.
    for (const Choice& c : kChosen)
        db.Run(choice, {county, QLatin1String(c.Njm), QLatin1String(c.Xkm), QLatin1String(c.Category), QVariant(), QVariant(), 2,
                        QVariant(), QVariant(), QVariant(), Yes(), xn, xq, by, today,
                        DemoGuid(QStringLiteral("HKXK:%1:%2:%3:%4").arg(county, QLatin1String(c.Njm), QLatin1String(c.Xkm),
                                                                        QLatin1String(c.Category)))});

    // The exempt school has reported its registration.
    for (const Choice& c : kChosen)
        ComputeSummaryRow(db, exemptCode, QLatin1String(c.Njm), QLatin1String(c.Xkm), QLatin1String(c.Category),
                          EntryYear(xn, QLatin1String(c.Njm)), xn, xq);
    db.Exec(QStringLiteral("UPDATE %1 SET BS = '1', SBR = ?, SBRQ = ? WHERE HKXXDM = ?").arg(QLatin1String(kSummary)),
            {QStringLiteral("第二高级中学管理员"), today, exemptCode});

    // The county has arranged and renumbered the rooms of 高三's subjects; 高二's wait.
    SeedExamRooms(db, QStringLiteral("33"), {QStringLiteral("020"), QStringLiteral("030"), QStringLiteral("997"), QStringLiteral("998")});
    // Six candidates of 一高中 stayed away from 语文.
    SeedExamAbsences(db, firstCode, 6);
    SeedExamExempt(db);
    // The make-up exam's term at 一高中: 历史 registered, sited and seated, two of its candidates
    // absent; 地理 not yet.
    SeedExamMakeup(db, firstCode);
}

} // namespace server::procs
