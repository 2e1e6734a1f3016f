// The courses' tables (the school's course list, the evaluation types and their levels, the
// classes' courses and the courses' sub-items) and their demo rows.
#include "server/procedures/courses/Courses.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"

#include "protocol/SystemSettings.h"
#include "protocol/Terms.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "protocol/SchoolCode.h"

#include <QDate>

namespace server::procs {

namespace {

using namespace courses;

struct Course {
    DemoCode Code;
    const char* Short;
    const char* Type; // evaluation type of its grades
};

// The six courses the records' demo grades name, three more of the primary and junior schools,
// and the vocational classes' own.
const QList<Course> kCourses{{{"014", "思想品德", "SXPD"}, "思品", "01"}, {{"020", "语文", "YW"}, "语文", "01"},
                             {{"030", "数学", "SX"}, "数学", "01"},       {{"041", "英语", "YY"}, "英语", "01"},
                             {{"090", "体育", "TY"}, "体育", "02"},       {{"110", "美术", "MS"}, "美术", "02"}};
const QList<Course> kMoreCourses{{{"120", "音乐", "YY"}, "音乐", "02"},
                                 {{"130", "信息技术", "XXJS"}, "信息", "01"},
                                 {{"140", "综合实践", "ZHSJ"}, "综合", "02"}};
const QList<Course> kVocational{{{"511", "专业基础", "ZYJC"}, "专基", "01"},
                                {{"512", "专业技能", "ZYJN"}, "专技", "01"},
                                {{"513", "职业道德", "ZYDD"}, "职德", "02"},
                                {{"514", "计算机应用", "JSJYY"}, "计应", "01"}};
// Hundred marks and four levels.
const QList<DemoCode> kTypes{{"01", "百分制", "BFZ"}, {"02", "四级制", "SJZ"}};
struct Level {
    DemoCode Code;
    const char* Type;
};
// A level's code is of two characters within its type: the table is keyed by both.
const QList<Level> kLevels{{{"01", "优秀", "YX"}, "02"}, {{"02", "良好", "LH"}, "02"}, {{"03", "合格", "HG"}, "02"},
                           {{"04", "不合格", "BHG"}, "02"}};
// The junior English sub-items.
const QList<Level> kEnglishParts{{{"1", "听力", "TL"}, "02"}, {{"2", "口语", "KY"}, "02"}, {{"3", "笔试", "BS"}, "01"}};
const char* const kTeachers[] = {"李红", "张伟", "刘洋", "陈静", "杨帆", "赵敏", "黄磊", "周琳", "吴刚"};

bool Vocational(const QString& njm, const QString& bjlxm)
{
    return njm.startsWith(QLatin1Char('3')) && bjlxm != QLatin1String("01") && bjlxm != QLatin1String("02")
           && bjlxm != QLatin1String("03");
}

} // namespace

namespace courses {

QList<std::tuple<QString, QString, QString>> DemoTerms(const QString& year, const QString& term, const QString& njm)
{
    QList<std::tuple<QString, QString, QString>> terms{{year, term, njm}};
    const auto [lastYear, lastTerm] = protocol::PreviousTerm(year, term);
    const QString lastGrade = term == protocol::FirstTerm() ? QString::number(njm.toInt() - 1) : njm;
    if (!lastGrade.endsWith(QLatin1Char('0')))
        terms.append({lastYear, lastTerm, lastGrade});
    return terms;
}

} // namespace courses

void AddCoursesTables(Schema& schema)
{
    // The courses of each school (its code table XK), with the short name grade sheets print.
    schema.AddTable(QLatin1String(kSchoolCourses))
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("XKSM"), 20)
        .Text(QStringLiteral("PY"), 10)
        .Text(QStringLiteral("XKJC"), 4)
        .Text(QStringLiteral("LRR"), 30)
        .Date(QStringLiteral("LRRQ"))
        .Key({QStringLiteral("XXDM"), QStringLiteral("XKM")});

    // Evaluation types and the levels of each (a level's JFLXM is its type; its code of two
    // characters is its own within the type, so two types may use one code); CANM "0" marks a
    // system row.
    for (const char* code : {"JFLX", "JFDJ"}) {
        TableDef& t = AddCodeTable(schema, QLatin1String(code), 2, 20);
        if (QLatin1String(code) == QLatin1String("JFDJ"))
            t.Text(QStringLiteral("JFLXM"), 2, NotNull).Key({QStringLiteral("JFLXM"), QStringLiteral("JFDJM")});
        t.Text(QStringLiteral("CANM"), 1, NotNull, QStringLiteral("1"))
            .Text(QStringLiteral("BS"), 1)
            .Text(QStringLiteral("ISSEND"), 1)
            .Text(QStringLiteral("LRR"), 30)
            .Date(QStringLiteral("LRRQ"))
            .AllowChangeSets();
    }

    // The courses a class takes in a term. NJM and BJLXM are the class's grade and kind in that
    // term, so that a later year finds what the same grade took.
    schema.AddTable(QLatin1String(kClassCourses))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("BJBH"), 8, NotNull)
        .Text(QStringLiteral("NJM"), 2)
        .Text(QStringLiteral("BJLXM"), 2)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("JFLXM"), 2)
        .Text(QStringLiteral("JFLXM2"), 2)
        .Text(QStringLiteral("JFLXM3"), 2)
        .Text(QStringLiteral("RKJS"), 30)
        .Text(QStringLiteral("GUID_RKJS"), 36)
        .Integer(QStringLiteral("XKPXH"))
        .Text(QStringLiteral("BZ"), 200)
        .Text(QStringLiteral("SFJYJ"), 2, 0, No())
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Audit()
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("BJBH"), QStringLiteral("XN"), QStringLiteral("XQ"), QStringLiteral("XKM")})
        .Index({QStringLiteral("XXDM"), QStringLiteral("XN"), QStringLiteral("NJM")})
        .AllowChangeSets();

    // The sub-items of a course, per school, grade and class kind.
    schema.AddTable(QLatin1String(kSubItems))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("BJLXM"), 2, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Text(QStringLiteral("FXM"), 1, NotNull)
        .Text(QStringLiteral("FXSM"), 20)
        .Text(QStringLiteral("JFLXM"), 2)
        .Text(QStringLiteral("SFJYJ"), 2, 0, No())
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Audit()
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("XXDM"), QStringLiteral("NJM"), QStringLiteral("BJLXM"), QStringLiteral("XKM"), QStringLiteral("XN"),
                 QStringLiteral("XQ"), QStringLiteral("FXM")})
        .AllowChangeSets();
}

void SeedCoursesDemo(Store& db)
{
    const QString by = QStringLiteral("系统");
    const QVariant today = Today(db);

    QSqlQuery type = db.Prepare(QStringLiteral("INSERT INTO MB_JFLX (JFLXM, JFLXSM, PY, CANM, BS, LRR, LRRQ) VALUES (?, ?, ?, '0', '0', ?, ?)"));
    for (const DemoCode& c : kTypes)
        db.Run(type, {QString::fromUtf8(c.Code), QString::fromUtf8(c.Text), QString::fromUtf8(c.Py), by, today});
    QSqlQuery level = db.Prepare(
        QStringLiteral("INSERT INTO MB_JFDJ (JFDJM, JFDJSM, PY, JFLXM, CANM, BS, LRR, LRRQ) VALUES (?, ?, ?, ?, '0', '0', ?, ?)"));
    for (const Level& l : kLevels)
        db.Run(level, {QString::fromUtf8(l.Code.Code), QString::fromUtf8(l.Code.Text), QString::fromUtf8(l.Code.Py),
                       QLatin1String(l.Type), by, today});
    ListCodeTable(db, QStringLiteral("JFLX"), QStringLiteral("评价方式"), true,
                  QStringLiteral("SELECT JFLXM, JFLXSM, PY, CANM FROM MB_JFLX ORDER BY JFLXM"));
    ListCodeTable(db, QStringLiteral("JFDJ"), QStringLiteral("评价等级"), true,
                  QStringLiteral("SELECT JFDJM, JFDJSM, PY, JFLXM, CANM FROM MB_JFDJ ORDER BY JFLXM, JFDJM"));
    ListCodeTable(db, QStringLiteral("XK"), QStringLiteral("课程"), true,
                  QStringLiteral("SELECT XKM, XKSM, PY, XKJC FROM MB_XK"));

    // The bureau sets up the junior schools' courses.
    db.Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(QLatin1String(core::kConfigTable)),
            {protocol::KeyOf(protocol::SystemSetting::SameCoursesJunior), Yes()});

    // Each school's course list.
    QSqlQuery course = db.Prepare(QStringLiteral("INSERT INTO MB_XK (XXDM, XKM, XKSM, PY, XKJC, LRR, LRRQ) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariantList& school :
         db.Rows(QStringLiteral("SELECT XXDM FROM %1 WHERE XXLXM <> '11' ORDER BY XXDM").arg(QLatin1String(core::kSchoolTable))))
        for (const QList<Course>* list : {&kCourses, &kMoreCourses, &kVocational})
            for (const Course& c : *list)
                db.Run(course, {school[0], QString::fromUtf8(c.Code.Code), QString::fromUtf8(c.Code.Text), QString::fromUtf8(c.Code.Py),
                                QString::fromUtf8(c.Short), by, today});

    // Every primary, junior and vocational class takes its courses this term and, where it was
    // there, last term; the junior school's were set up by the bureau. The last first-year class
    // of a junior school has none yet, so that the unified setup shows.
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    const int first = year.left(4).toInt();
    const bool firstTerm = term == protocol::FirstTerm();
    const QString mathsTeacher = QLatin1String(demo::kSchool1User);
    const QList<QVariantList> teacher = db.Rows(QStringLiteral("SELECT USER_ID, USER_FULL_NM FROM %1 WHERE USER_NM = ?")
                                                    .arg(QLatin1String(core::kUserTable)),
                                                {mathsTeacher});
    QSqlQuery classCourse = db.Prepare(QStringLiteral(
        "INSERT INTO XX_BJKC (GUID_ID, XXDM, BJBH, NJM, BJLXM, XN, XQ, XKM, JFLXM, JFLXM2, JFLXM3, RKJS, GUID_RKJS, XKPXH, SFJYJ, "
        "BS, ISSEND, LRR, LRRQ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)"));
    const QList<QVariantList> classes = db.Rows(QStringLiteral(
        "SELECT b.XXDM, b.BJBH, b.NJM, b.BJLXM, (SELECT MAX(o.BJBH) FROM XX_BJ o WHERE o.XXDM = b.XXDM AND o.XN = b.XN AND "
        "o.XQ = b.XQ AND o.NJM = '21') FROM XX_BJ b WHERE b.XN = ? AND b.XQ = ? ORDER BY b.XXDM, b.BJBH"),
        {year, term});
    for (const QVariantList& c : classes) {
        const QString xxdm = c[0].toString(), bjbh = c[1].toString(), njm = c[2].toString(), bjlxm = c[3].toString();
        const bool vocational = Vocational(njm, bjlxm);
        if (!vocational && !njm.startsWith(QLatin1Char('1')) && !njm.startsWith(QLatin1Char('2')))
            continue;
        const bool junior = njm.startsWith(QLatin1Char('2'));
        QList<Course> taken = vocational ? QList<Course>{kCourses[1], kCourses[2]} + kVocational : kCourses;
        if (!vocational)
            taken.append(kMoreCourses[bjbh.right(1).toInt() % kMoreCourses.size()]);
        // This term, and last term when the class was already there.
        QList<std::tuple<QString, QString, QString>> terms = DemoTerms(year, term, njm);
        if (firstTerm && bjbh.left(4).toInt() >= first)
            terms = terms.mid(0, 1);
        for (const auto& [xn, xq, grade] : terms) {
            if (xn == year && xq == term && bjbh == c[4].toString())
                continue;
            for (int k = 0; k < taken.size(); ++k) {
                const Course& t = taken[k];
                const QString xkm = QString::fromUtf8(t.Code.Code);
                QString name = QString::fromUtf8(kTeachers[(bjbh.right(2).toInt() + k) % 9]);
                QString id;
                const bool maths = xkm == QLatin1String("030") && xxdm == QLatin1String(demo::kSchool1)
                                   && (bjbh == QLatin1String(demo::kHeadTeacherClass) || bjbh == QStringLiteral("20241102"));
                if (maths && !teacher.isEmpty()) {
                    id = teacher[0][0].toString();
                    name = teacher[0][1].toString();
                }
                const QString typeCode = QLatin1String(t.Type);
                db.Run(classCourse, {DemoGuid(QStringLiteral("BJKC:%1:%2:%3:%4").arg(bjbh, xn, xq, xkm)), xxdm, bjbh, grade, bjlxm, xn,
                                     xq, xkm, typeCode, typeCode, typeCode, name, id, k + 1, junior ? Yes() : No(), by, today});
            }
        }
    }

    // The junior schools' English in parts, set up by the bureau for every grade, both terms.
    QSqlQuery part = db.Prepare(QStringLiteral(
        "INSERT INTO XX_KC_FX (GUID_ID, XXDM, NJM, BJLXM, XKM, XN, XQ, FXM, FXSM, JFLXM, SFJYJ, BS, ISSEND, LRR, LRRQ) "
        "VALUES (?, ?, ?, '01', '041', ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)"));
    const QList<QVariantList> juniorGrades = db.Rows(QStringLiteral(
        "SELECT DISTINCT XXDM, NJM FROM XX_BJ WHERE XN = ? AND XQ = ? AND NJM LIKE '2%' AND BJLXM = '01' ORDER BY XXDM, NJM"),
        {year, term});
    for (const QVariantList& g : juniorGrades) {
        const QString xxdm = g[0].toString(), njm = g[1].toString();
        for (const auto& [xn, xq, grade] : DemoTerms(year, term, njm))
            for (const Level& p : kEnglishParts)
                db.Run(part, {DemoGuid(QStringLiteral("KCFX:%1:%2:%3:%4:%5").arg(xxdm, grade, xn, xq, QString::fromUtf8(p.Code.Code))),
                              xxdm, grade, xn, xq, QString::fromUtf8(p.Code.Code), QString::fromUtf8(p.Code.Text), QLatin1String(p.Type),
                              Yes(), by, today});
    }
}

} // namespace server::procs
