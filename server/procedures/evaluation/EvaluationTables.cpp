// The evaluation's own tables, its level sets and items in the code tables, and its demo rows.
#include "server/procedures/evaluation/Evaluation.h"

#include "protocol/Evaluation.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/courses/Modules.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QHash>

namespace server::procs {

using namespace evaluation;

void AddQualityEvaluationTables(Schema& schema)
{
    // The criteria of 音乐鉴赏 met by a student in a term.
    TableDef& criteria = schema.AddTable(QLatin1String(kCriteria))
                             .Identity(QStringLiteral("ID"))
                             .Text(QStringLiteral("XH"), 21, NotNull)
                             .Text(QStringLiteral("SelectZ"), 3);
    AddTermRecordColumns(criteria);
    criteria.Unique({QStringLiteral("XH"), QStringLiteral("XN"), QStringLiteral("XQ")});

    // The general technology project: the final level and the five parts' levels.
    TableDef& project = schema.AddTable(QLatin1String(kProject))
                            .Identity(QStringLiteral("ID"))
                            .Text(QStringLiteral("XH"), 21, NotNull)
                            .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
                            .Text(QStringLiteral("SFZ"), 18)
                            .Text(QStringLiteral("JFDJSM"), 8);
    for (const char* part : kProjectParts)
        project.Text(QLatin1String(part), 8);
    project.Text(QStringLiteral("BZ"), 200).Text(QStringLiteral("SFSH"), 2, 0, QStringLiteral("否"));
    AddTermRecordColumns(project);
    project.Unique({QStringLiteral("XH"), QStringLiteral("XN"), QStringLiteral("XQ")});

    // The students' own and their peers' evaluations, written by the students' web site: one level
    // a student, item and term.
    for (const char* table : {kSelfEvaluations, kPeerEvaluations}) {
        TableDef& t = schema.AddTable(QLatin1String(table))
                          .Identity(QStringLiteral("ID"))
                          .Text(QStringLiteral("XH"), 21, NotNull)
                          .Text(QStringLiteral("PJFLGZM"), 4, NotNull)
                          .Text(QStringLiteral("JFDJSM"), 8);
        AddTermRecordColumns(t);
        t.Unique({QStringLiteral("XH"), QStringLiteral("PJFLGZM"), QStringLiteral("XN"), QStringLiteral("XQ")});
    }

    // The bureau's largest shares of A and E per school, grade and item, in percent (empty: none).
    schema.AddTable(QLatin1String(kRatios))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("PJFLGZM"), 4, NotNull)
        .Text(QStringLiteral("A_MAX"), 6)
        .Text(QStringLiteral("E_MAX"), 6)
        .Text(QStringLiteral("LRR"), 30)
        .Date(QStringLiteral("LRRQ"))
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("XXDM"), QStringLiteral("NJM"), QStringLiteral("PJFLGZM")});
}

// ---- Demo rows

namespace {

const char* const kFirstClass = "20223301";  // 高三(1)班 of the first senior school
const char* const kSecondClass = "20223302"; // 高三(2)班

// A number in [0, n) that stays the same for the same key.
int Pick(uint key, int n)
{
    key = key * 2654435761u + 977u;
    return int((key >> 8) % uint(n));
}

struct Student {
    QString Xh;
    QString Njm;
    QString Xxdm;
    QString Sfz;
    QString School;
    QString Bjbh;
};

class DemoWriter {
public:
    explicit DemoWriter(Store& db) : m_db(db), m_county(Setting(db, QLatin1String(core::kCfgCounty)))
    {
        m_level = db.Prepare(QStringLiteral("INSERT INTO %1 (XH, XXDM, SFZ, PJFLGZM, JFDJSM, SFSH, XN, XQ, NJM, SXM, LRR, LRRQ, "
                                            "BS, ISSEND, GUID_ID, LRXXMC) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)")
                                 .arg(QLatin1String(records::kSeniorEvaluations)));
    }
    void Level(const Student& s, const QString& item, const QString& level, const QString& xn, const QString& xq,
               bool reviewed = false)
    {
        m_db.Run(m_level, {s.Xh, s.Xxdm, s.Sfz, item, level, reviewed ? Yes() : No(), xn, xq, s.Njm, m_county, kBy, Today(m_db),
                           DemoGuid(QStringLiteral("PJ:%1:%2:%3%4").arg(s.Xh, item, xn, xq)), s.School});
    }

    // A student's own or peers' evaluation (table kSelfEvaluations or kPeerEvaluations).
    void Own(const char* table, const Student& s, const QString& item, const QString& level, const QString& xn, const QString& xq)
    {
        m_db.Exec(QStringLiteral("INSERT INTO %1 (XH, PJFLGZM, JFDJSM, XN, XQ, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)")
                      .arg(QLatin1String(table)),
                  {s.Xh, item, level, xn, xq, s.Njm, m_county, s.Xh, Today(m_db),
                   DemoGuid(QStringLiteral("%1:%2:%3:%4%5").arg(QLatin1String(table), s.Xh, item, xn, xq)), s.School});
    }

    static constexpr const char* kBy = "系统";

private:
    Store& m_db;
    QString m_county;
    QSqlQuery m_level;
};

QList<Student> SeniorGeneralStudents(Store& db, const QString& where, const QVariantList& binds)
{
    QList<Student> students;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT s.XH, s.NJM, s.XXDM, s.SFZ, x.XXMC, s.BJBH FROM XS_JBXX s "
                                                        "JOIN %1 x ON x.XXDM = s.XXDM JOIN XX_BJ c ON c.BJBH = s.BJBH AND "
                                                        "c.XN = ? AND c.XQ = ? WHERE s.XSZT = '01' AND s.NJM LIKE '3%' AND "
                                                        "c.BJLXM IN ('01', '02', '03')%2 ORDER BY s.BJBH, s.BNBH, s.XH")
                                             .arg(QLatin1String(core::kSchoolTable), where),
                                         binds))
        students.append({TextOf(r[0]), TextOf(r[1]), TextOf(r[2]), TextOf(r[3]), TextOf(r[4]), TextOf(r[5])});
    return students;
}

const char* LevelOf(uint key, const char* const* levels, int n)
{
    return levels[Pick(key, n)];
}

} // namespace

void SeedQualityEvaluationDemo(Store& db)
{
    // The items and the level sets.
    QSqlQuery item = db.Prepare(QStringLiteral("INSERT INTO MB_PJFLGZ (PJFLGZM, PJFLGZSM, PY, SJPJFLM) VALUES (?, ?, '', ?)"));
    for (const protocol::EvaluationItem& i : protocol::kEvaluationItems)
        db.Run(item, {QLatin1String(i.Code), QString::fromUtf8(i.Name), QLatin1String(i.Parent)});
    ListCodeTable(db, QStringLiteral("PJFLGZ"), QStringLiteral("普高评价项目"), false,
                  QStringLiteral("SELECT PJFLGZM, PJFLGZSM, PY, SJPJFLM FROM MB_PJFLGZ ORDER BY PJFLGZM"));
    const QVariant today = Today(db);
    QSqlQuery type = db.Prepare(QStringLiteral("INSERT INTO MB_JFLX (JFLXM, JFLXSM, PY, CANM, BS, LRR, LRRQ) VALUES (?, ?, ?, '0', '0', ?, ?)"));
    QSqlQuery level = db.Prepare(
        QStringLiteral("INSERT INTO MB_JFDJ (JFDJM, JFDJSM, PY, JFLXM, CANM, BS, LRR, LRRQ) VALUES (?, ?, ?, ?, '0', '0', ?, ?)"));
    struct Set {
        const char* Type;
        const char* Name;
        const char* Py;
        QStringList Levels;
    };
    const QList<Set> sets{{"17", "综合素质评价等第", "ZHSZPJ", protocol::LevelsOf(protocol::LevelSet::APE)},
                          {"21", "课外活动评价", "KWHDPJ", {QStringLiteral("合格"), QStringLiteral("不合格")}},
                          {"22", "通用技术项目测评", "TYJSCP", protocol::LevelsOf(protocol::LevelSet::NM)},
                          {"23", "体能测试总评", "TNCSZP",
                           {QStringLiteral("优秀"), QStringLiteral("合格"), QStringLiteral("不合格"), QStringLiteral("免测")}},
                          {"24", "实验技能测评", "SYJNCP", protocol::LevelsOf(protocol::LevelSet::PE)}};
    for (const Set& s : sets) {
        db.Run(type, {QLatin1String(s.Type), QString::fromUtf8(s.Name), QLatin1String(s.Py), QString::fromUtf8(DemoWriter::kBy), today});
        for (int i = 0; i < s.Levels.size(); ++i)
            db.Run(level, {QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')), s.Levels[i], s.Levels[i].left(1), QLatin1String(s.Type),
                           QString::fromUtf8(DemoWriter::kBy), today});
    }

    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    const int firstYear = year.left(4).toInt();
    const QString lastYear = QStringLiteral("%1/%2").arg(firstYear - 1).arg(firstYear);
    DemoWriter writer(db);

    // Last school year's second term: every senior general student of the second and third year
    // has his sports-and-health level of that year; the third year his first year's too, of the
    // year before.
    static const char* const ape[] = {"A", "P", "P", "P", "E"};
    const QString yearBefore = QStringLiteral("%1/%2").arg(firstYear - 2).arg(firstYear - 1);
    for (const Student& s : SeniorGeneralStudents(db, QString(), {year, term})) {
        if (s.Njm == QLatin1String("31"))
            continue;
        Student then = s;
        then.Njm = QString::number(s.Njm.toInt() - 1);
        writer.Level(then, then.Njm == QLatin1String("31") ? QStringLiteral("2100") : QStringLiteral("2200"),
                     QLatin1String(LevelOf(qHash(s.Xh), ape, 5)), lastYear, QStringLiteral("下"));
        if (s.Njm != QLatin1String("33"))
            continue;
        then.Njm = QStringLiteral("31");
        writer.Level(then, QStringLiteral("2100"), QLatin1String(LevelOf(qHash(s.Xh) + 2100u, ape, 5)), yearBefore, QStringLiteral("下"));
    }

    if (Setting(db, QLatin1String(core::kCfgCounty)) != QLatin1String(demo::kCounty))
        return;
    const QString school = QLatin1String(demo::kSchool3);
    const QString first = QLatin1String(kFirstClass), second = QLatin1String(kSecondClass);

    // The school user of the first senior school evaluates the two classes.
    const QString user = TextOf(db.Scalar(QStringLiteral("SELECT USER_ID FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
                                          {QLatin1String(demo::kSchool3User)}));
    if (!user.isEmpty() && db.GetSchema().Table(QLatin1String(rights::kRightClassTable))) {
        const QList<int> nodes{1411, 1412, 1413, 1431, 1432, 1433, 1434, 1435, 1436, 1441, 1442, 1443, 1444};
        rights::GrantFunctions(db, user, true, nodes);
        for (int node : nodes) {
            rights::GrantClass(db, user, node, first);
            rights::GrantClass(db, user, node, second);
        }
    }

    // The bureau allows the school 30% A and 5% E in every item of every senior grade.
    QSqlQuery ratio = db.Prepare(QStringLiteral("INSERT INTO %1 (GUID_ID, XXDM, NJM, PJFLGZM, A_MAX, E_MAX, LRR, LRRQ, BS, ISSEND) "
                                                "VALUES (?, ?, ?, ?, '30', '5', ?, ?, '0', '0')")
                                     .arg(QLatin1String(kRatios)));
    for (const char* njm : {"31", "32", "33"})
        for (const protocol::EvaluationItem& i : protocol::kEvaluationItems)
            db.Run(ratio, {DemoGuid(QStringLiteral("PJBL:%1:%2").arg(QLatin1String(njm), QLatin1String(i.Code))), school,
                           QLatin1String(njm), QLatin1String(i.Code), QString::fromUtf8(DemoWriter::kBy), today});

    // This term's levels of the two classes: the modules of music and fine art for the first 35
    // students of each (高三(1)班 at its A limit of 12 in 音乐鉴赏), their criteria, the subject
    // levels and the domain's total as the rules derive them; the inquiry and the experiments
    // for the first class. The 音乐鉴赏 of ten students of the first class is reviewed.
    QSqlQuery criteria = db.Prepare(QStringLiteral("INSERT INTO %1 (XH, SelectZ, XN, XQ, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, "
                                                   "LRXXMC) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)")
                                        .arg(QLatin1String(kCriteria)));
    QSqlQuery award = db.Prepare(QStringLiteral(
        "INSERT INTO XS_JL (XH, JLNRSM, JLJBM, JSMCSM, JLLXM, JLRQ, BJDW, XN, XQ, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
        "VALUES (?, ?, '04', '01', ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)"));
    const QString county = QLatin1String(demo::kCounty);
    static const char* const pe[] = {"P", "P", "P", "E"};
    const QStringList flags{QStringLiteral("111"), QStringLiteral("110"), QStringLiteral("101"), QStringLiteral("011")};
    // A module a student took, with its grade, credit and study record as the module grade page
    // keeps them (senior classes keep no term grades of the arts and technology courses).
    QSqlQuery moduleGrade = db.Prepare(QStringLiteral(
        "INSERT INTO XS_CJ (XH, XXDM, KSLXM, XN, XQ, NJM, XKM, XKSM, FXM, FXSM, CJLXM, FS, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
        "VALUES (?, ?, '24', ?, ?, ?, ?, ?, ?, ?, '0', ?, ?, ?, ?, '0', '0', ?, ?)"));
    QSqlQuery moduleCredit = db.Prepare(QStringLiteral(
        "INSERT INTO %1 (XH, XN, XQ, NJM, XKM, MKM, MKSM, XFLXM, XFLXSM, XF, SFSH, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)").arg(QLatin1String(records::kCredits)));
    QSqlQuery moduleStudy = db.Prepare(QStringLiteral(
        "INSERT INTO %1 (XH, XXDM, XKM, MKM, MKSM, XXTD, ZYQK, XXKS, QQKS, QQQK, XN, XQ, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 36, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)").arg(QLatin1String(modules::kStudyRecords)));
    // The grade alone, or with the credit and study record too (records).
    const auto takeModule = [&](const Student& s, const char* xkm, const char* mkm, const QString& subject, const QString& xn,
                                const QString& xq, const QString& njm, bool records) {
        const QList<QVariantList> m = db.Rows(QStringLiteral("SELECT m.MKSM, m.KCLXM, m.XF, t.XFLXSM FROM %1 m LEFT JOIN MB_XFLX t "
                                                             "ON t.XFLXM = m.KCLXM WHERE m.XXDM = ? AND m.XKM = ? AND m.MKM = ?")
                                                  .arg(QLatin1String(modules::kModules)),
                                              {s.Xxdm, QLatin1String(xkm), QLatin1String(mkm)});
        if (m.isEmpty())
            return;
        const QString id = QStringLiteral("%1:%2:%3").arg(s.Xh, QLatin1String(xkm), QLatin1String(mkm));
        const uint key = qHash(id);
        const QString by = QString::fromUtf8(DemoWriter::kBy);
        db.Run(moduleGrade, {s.Xh, s.Xxdm, xn, xq, njm, QLatin1String(xkm), subject, QLatin1String(mkm), m[0][0],
                             QString::number(70 + Pick(key, 29)), county, by, today, DemoGuid(QStringLiteral("PJMKCJ:") + id), s.School});
        if (!records)
            return;
        db.Run(moduleCredit, {s.Xh, xn, xq, njm, QLatin1String(xkm), QLatin1String(mkm), m[0][0], m[0][1], m[0][3],
                              TextOf(m[0][2]), No(), county, by, today, DemoGuid(QStringLiteral("PJMKXF:") + id), s.School});
        static const char* const attitudes[] = {"认真", "较认真", "一般"};
        static const char* const homework[] = {"按时完成", "基本完成"};
        const int absent = Pick(key + 1, 3);
        db.Run(moduleStudy, {s.Xh, s.Xxdm, QLatin1String(xkm), QLatin1String(mkm), m[0][0], QString::fromUtf8(attitudes[Pick(key + 2, 3)]),
                             QString::fromUtf8(homework[Pick(key + 3, 2)]), absent,
                             absent == 0 ? QStringLiteral("无缺勤") : QStringLiteral("病假"), xn, xq, njm, county, by,
                             today, DemoGuid(QStringLiteral("PJMKXX:") + id), s.School});
    };
    QSqlQuery project = db.Prepare(QStringLiteral("INSERT INTO %1 (XH, XXDM, SFZ, JFDJSM, NR_FXWT, NR_ZDFA, NR_GZTY, NR_ZZMX, NR_JSBG, "
                                                  "SFSH, XN, XQ, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
                                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '否', ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)")
                                       .arg(QLatin1String(kProject)));
    int a1110 = 0;
    int n = 0;
    // Every class keeps within its maxima: at most ten A and two E a class and item.
    QHash<QString, int> given;
    const auto within = [&](const Student& s, const char* code, const QString& level) {
        int& count = given[s.Bjbh + QLatin1String(code) + level];
        const int most = level == QLatin1String("A") ? 10 : level == QLatin1String("E") ? 2 : 40;
        return count++ < most ? level : QStringLiteral("P");
    };
    for (const Student& s : SeniorGeneralStudents(db, QStringLiteral(" AND s.BJBH IN (?, ?)"), {year, term, first, second})) {
        const bool firstClass = s.Bjbh == first;
        const int index = n++ % 40;
        if (index >= 35)
            continue; // not yet evaluated
        const uint key = qHash(s.Xh);
        const bool reviewed = firstClass && index < 10; // their 音乐鉴赏
        // 音乐鉴赏 from the criteria: twelve of the first class meet all three (the class's A limit).
        const QString select = firstClass && a1110 < 12 && index % 3 == 0 ? QStringLiteral("111") : flags[1 + Pick(key, 3)];
        a1110 += select == QLatin1String("111") && firstClass;
        db.Run(criteria, {s.Xh, select, year, term, s.Njm, county, QString::fromUtf8(DemoWriter::kBy), today,
                          DemoGuid(QStringLiteral("PJYY:%1").arg(s.Xh)), s.School});
        // 音乐必修1 and 美术必修1 in the first term of the first year; the second class has taken
        // 必修2 this term, whose study the appreciation items show, and keeps both modules' credits
        // and study records (the first class's are still to be entered).
        const int entered = firstYear - (s.Njm.right(1).toInt() - 1);
        const QString firstYearOf = QStringLiteral("%1/%2").arg(entered).arg(entered + 1);
        for (const auto& [xkm, subject] : {std::pair{"120", "音乐"}, std::pair{"110", "美术"}}) {
            takeModule(s, xkm, "001", QString::fromUtf8(subject), firstYearOf, QStringLiteral("上"), QStringLiteral("31"), !firstClass);
            if (!firstClass)
                takeModule(s, xkm, "002", QString::fromUtf8(subject), year, term, s.Njm, true);
        }
        const QString music = DeriveLevel(QStringLiteral("1110"), {select});
        const QString musicElective = within(s, "1120", QLatin1String(LevelOf(key + 1, ape, 4)));
        const QString art = within(s, "1210", QLatin1String(LevelOf(key + 2, ape, 4)));
        const QString artElective = within(s, "1220", QLatin1String(LevelOf(key + 3, ape, 4)));
        const bool prize = index % 7 == 3;
        if (prize)
            db.Run(award, {s.Xh, index % 2 ? QStringLiteral("校园歌手大赛") : QStringLiteral("青少年书画展"), QStringLiteral("04"),
                           db.ToDb(ColumnType::Date, QDate(firstYear, 11, 20)), QStringLiteral("示范县教育局"), year, term, s.Njm,
                           county, QString::fromUtf8(DemoWriter::kBy), today, DemoGuid(QStringLiteral("PJJL:%1").arg(s.Xh)), s.School});
        const QString awards = prize ? QStringLiteral("1次") : QStringLiteral("无");
        const QString musicLevel = DeriveLevel(QStringLiteral("1100"), {music, musicElective, awards});
        const QString artLevel = DeriveLevel(QStringLiteral("1200"), {art, artElective, awards});
        const QList<QPair<const char*, QString>> levels{{"1110", music},          {"1120", musicElective}, {"1210", art},
                                                       {"1220", artElective},    {"1100", musicLevel},    {"1200", artLevel},
                                                       {"1000", DeriveLevel(QStringLiteral("1000"), {musicLevel, artLevel})}};
        for (const auto& [code, value] : levels)
            writer.Level(s, QLatin1String(code), value, year, term, reviewed && QLatin1String(code) == QLatin1String("1110"));
        if (!firstClass) {
            // The second class's general technology projects, their level as the rule derives it.
            static const char* const nm[] = {"N", "M", "M", "N"};
            QStringList parts;
            for (int i = 0; i < 5; ++i)
                parts << QLatin1String(LevelOf(key + 3510u + uint(i), nm, 4));
            db.Run(project, {s.Xh, s.Xxdm, s.Sfz, DeriveLevel(QStringLiteral("3510"), parts), parts[0], parts[1], parts[2], parts[3],
                             parts[4], year, term, s.Njm, county, QString::fromUtf8(DemoWriter::kBy), today,
                             DemoGuid(QStringLiteral("PJTYJS:%1").arg(s.Xh)), s.School});
            continue;
        }
        QHash<QString, QString> levelOf;
        const auto keep = [&](const char* code, const QString& value) {
            const QString kept = within(s, code, value);
            levelOf.insert(QLatin1String(code), kept);
            writer.Level(s, QLatin1String(code), kept, year, term);
        };
        for (const char* code : {"4100", "4200", "4300", "3110", "3120", "3200", "3300"})
            keep(code, QLatin1String(LevelOf(key + uint(QByteArray(code).toInt()), pe, 4)));
        // 体育必修1, 信息技术's two compulsory modules of the first year and its elective of the
        // second; the subject and domain levels as their rules derive them where the class's
        // maxima allow (those of 信息技术 and 通用技术 are given).
        takeModule(s, "090", "001", QStringLiteral("体育"), firstYearOf, QStringLiteral("上"), QStringLiteral("31"), true);
        takeModule(s, "130", "001", QStringLiteral("信息技术"), firstYearOf, QStringLiteral("上"), QStringLiteral("31"), true);
        takeModule(s, "130", "002", QStringLiteral("信息技术"), firstYearOf, QStringLiteral("下"), QStringLiteral("31"), true);
        takeModule(s, "130", "101", QStringLiteral("信息技术"), QStringLiteral("%1/%2").arg(entered + 1).arg(entered + 2),
                   QStringLiteral("上"), QStringLiteral("32"), true);
        keep("3100", DeriveLevel(QStringLiteral("3100"), {levelOf.value(QStringLiteral("3110")), levelOf.value(QStringLiteral("3120"))}));
        for (const char* code : {"3400", "3500"})
            keep(code, QLatin1String(LevelOf(key + uint(QByteArray(code).toInt()), ape, 4)));
        keep("3000", DeriveLevel(QStringLiteral("3000"), {levelOf.value(QStringLiteral("3100")), levelOf.value(QStringLiteral("3200")),
                                                           levelOf.value(QStringLiteral("3300")), levelOf.value(QStringLiteral("3400")),
                                                           levelOf.value(QStringLiteral("3500"))}));
        keep("4000", DeriveLevel(QStringLiteral("4000"), {levelOf.value(QStringLiteral("4100")), levelOf.value(QStringLiteral("4200")),
                                                           levelOf.value(QStringLiteral("4300")), awards}));
        // The first class's students evaluated themselves and each other on the web site, in every
        // item.
        for (const protocol::EvaluationItem& i : protocol::kEvaluationItems) {
            const QStringList set = protocol::LevelsOf(i.Set);
            const uint itemKey = key + uint(QByteArray(i.Code).toInt());
            writer.Own(kSelfEvaluations, s, QLatin1String(i.Code), set[Pick(itemKey, int(set.size()))], year, term);
            writer.Own(kPeerEvaluations, s, QLatin1String(i.Code), set[Pick(itemKey + 7, int(set.size()))], year, term);
        }
    }
}

} // namespace server::procs
