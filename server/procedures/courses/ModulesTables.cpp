// The senior modules' tables, code tables and demo rows.
#include "server/procedures/courses/Modules.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/courses/Courses.h"
#include "server/procedures/records/Records.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

namespace server::procs {

namespace {

using namespace modules;

// Course types: "1" and "2" are the province's; "5" is 选修II.
const QList<DemoCode> kCourseTypes{{"1", "必修", "BX"}, {"2", "选修IA", "XXIA"}, {"3", "选修IB", "XXIB"},
                                   {"4", "选修IC", "XXIC"}, {"5", "选修II", "XXII"}};
// Credit types: the module credits' and the comprehensive practice's (its kind in TJSJM).
const QList<DemoCode> kCreditTypes{{"1", "必修", "BX"},     {"2", "选修IA", "XXIA"}, {"3", "选修IB", "XXIB"},
                                   {"4", "选修IC", "XXIC"}, {"5", "选修II", "XXII"}, {"6", "综合实践", "ZHSJ"}};
// The demo rows pick by position with id % 3, so the first three entries get used there and 不认真 is
// only offered as a choice. Inserting an entry at the front shifts the demo texts.
const QList<DemoCode> kAttitudes{{"1", "认真", "RZ"}, {"2", "较认真", "JRZ"}, {"3", "一般", "YB"}, {"4", "不认真", "BRZ"}};
const QList<DemoCode> kHomework{{"1", "按时完成", "ASWC"}, {"2", "基本完成", "JBWC"}, {"3", "未完成", "WWC"}};
// Entry 0 must stay the "no absence" one: SeedModuleRecords takes it when the absent count is 0
// and picks among entries 1 to 3 otherwise.
const QList<DemoCode> kAbsences{{"1", "无缺勤", "WQQ"}, {"2", "病假", "BJ"}, {"3", "事假", "SJ"}, {"4", "旷课", "KK"}};

// The senior courses' modules: four compulsory, one elective IA and one IB each; the local and
// the school-based curriculum one 选修II module each.
struct DemoModule {
    // Becomes MKM, so it has to fit that column's three characters and be unique within a course.
    const char* Code;
    const char* Name; // after the course's name
    // A code of kCourseTypes, stored as the module's KCLXM and later copied from there into the
    // openings and the credits.
    const char* Type;
    int Credits;
};
// The order matters as well as the codes: SeedModuleDemo picks a term's module by index, 0 to 3
// for the compulsory ones and 4 for the elective IA. A new row belongs at the end, or the openings
// change.
const DemoModule kCourseModules[] = {{"001", "必修1", "1", 2}, {"002", "必修2", "1", 2}, {"003", "必修3", "1", 2},
                                     {"004", "必修4", "1", 2}, {"101", "选修1-1", "2", 2}, {"201", "专题选修", "3", 1}};
// A course's position also numbers its placeholder teacher, 教师1 for "014" up to 教师9 for "140".
// "020", "030" and "041" must stay in the list, since SeedModuleRecords finds the modules for its
// credits through the openings of these three.
const char* const kSeniorCourses[] = {"014", "020", "030", "041", "090", "110", "120", "130", "140"};
// The same two codes are written out in LocalCourse, so a change here has to be made there too.
// The first two characters of each text become the course's short name, 地方 and 校本.
const DemoCode kLocalCourses[] = {{"200", "地方课程", "DFKC"}, {"210", "校本课程", "XBKC"}};
// The teaching classes' elective: 数学专题选修 of the second year.
const char* const kElectiveCourse = "030";
// Must be one of kCourseModules' codes, because the teaching classes take their name from the
// module row seeded under it.
const char* const kElectiveModule = "201";

} // namespace

namespace modules {

// True for exactly the codes of kLocalCourses, compared as whole strings; an empty code gives
// false.
bool LocalCourse(const QString& xkm)
{
    return xkm == QLatin1String("200") || xkm == QLatin1String("210");
}

} // namespace modules

// Registers the code tables first and then the five module tables. They are linked by values, not
// by declared foreign keys: an opening repeats its module's XXDM, XKM and MKM, and a registration
// holds its teaching class's GUID_ID in JXB_GUID. Names such as MKSM and JXBMC are copied into the
// dependent rows, so renaming a module or teaching class does not by itself reach rows already
// written. The seeding SQL below spells out the column names, so a column renamed here must be
// renamed there too.
void AddModuleTables(Schema& schema)
{
    AddCodeTable(schema, QStringLiteral("KCLX"), 2, 20);
    AddCodeTable(schema, QStringLiteral("XFLX"), 1, 20);
    // The study record has columns with these same three names, but they are far wider than a code
    // and the demo rows store the entry's text in them, not its code.
    for (const char* code : {"XXTD", "ZYQK", "QQQK"})
        AddCodeTable(schema, QLatin1String(code), 2, 40);

    // A school's modules of a course; SFJYJ "是" the province's, whose type and credits are fixed.
    schema.AddTable(QLatin1String(kModules))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("MKM"), 3, NotNull)
        .Text(QStringLiteral("MKSM"), 30)
        .Text(QStringLiteral("KCLXM"), 2)
        .Integer(QStringLiteral("XF"))
        .Text(QStringLiteral("SFJYJ"), 2, 0, No())
        .Text(QStringLiteral("BZ"), 200)
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Audit()
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("XXDM"), QStringLiteral("XKM"), QStringLiteral("MKM")})
        .AllowChangeSets();

    // The modules a class takes as a whole in a term, with its grade and kind then and its teacher.
    schema.AddTable(QLatin1String(kOpenings))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("BJBH"), 8, NotNull)
        .Text(QStringLiteral("NJM"), 2)
        .Text(QStringLiteral("BJLXM"), 2)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("MKM"), 3, NotNull)
        .Text(QStringLiteral("MKSM"), 30)
        .Text(QStringLiteral("KCLXM"), 2)
        .Text(QStringLiteral("RKJS_NM"), 30)
        .Text(QStringLiteral("RKJS_GUID"), 36)
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Audit()
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("BJBH"), QStringLiteral("XN"), QStringLiteral("XQ"), QStringLiteral("XKM"), QStringLiteral("MKM")})
        .Index({QStringLiteral("XXDM"), QStringLiteral("XN"), QStringLiteral("NJM")});

    // The teaching classes of an elective module of a grade, each with its teacher; ID the server's.
    schema.AddTable(QLatin1String(kTeachingClasses))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("JXBMC"), 40, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("MKM"), 3, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("USER_ID"), 36)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Audit()
        .Unique({QStringLiteral("GUID_ID")})
        .Index({QStringLiteral("XXDM"), QStringLiteral("XN"), QStringLiteral("XQ"), QStringLiteral("NJM")})
        .AllowChangeSets();

    // A student's registration in a teaching class: one per module and term; the teacher is the
    // teaching class's.
    schema.AddTable(QLatin1String(kElectives))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("XH"), 21, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
        .Text(QStringLiteral("BJBH"), 8)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("MKM"), 3, NotNull)
        .Text(QStringLiteral("JXB_GUID"), 36, NotNull)
        .Text(QStringLiteral("JXBMC"), 40)
        .Text(QStringLiteral("RKJS_GUID"), 36)
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Text(QStringLiteral("GUID_ID"), 36)
        .Audit()
        .Unique({QStringLiteral("XH"), QStringLiteral("XN"), QStringLiteral("XQ"), QStringLiteral("XKM"), QStringLiteral("MKM")})
        .Index({QStringLiteral("JXB_GUID")});

    // A student's study record of a module (修习情况), beside its grade and credit.
    TableDef& study = schema.AddTable(QLatin1String(kStudyRecords))
                          .Identity(QStringLiteral("ID"))
                          .Text(QStringLiteral("XH"), 21, NotNull)
                          .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
                          .Text(QStringLiteral("XKM"), 3, NotNull)
                          .Text(QStringLiteral("MKM"), 3, NotNull)
                          .Text(QStringLiteral("MKSM"), 30)
                          .Text(QStringLiteral("XXTD"), 200)
                          .Text(QStringLiteral("ZYQK"), 400)
                          .Integer(QStringLiteral("XXKS"))
                          .Integer(QStringLiteral("QQKS"))
                          .Text(QStringLiteral("QQQK"), 400);
    // Adds the columns the chain above leaves out and SeedModuleRecords fills, among them XN, XQ,
    // NJM, SXM and GUID_ID. That is why the table definition is kept in a reference instead of
    // being finished in one chain.
    AddTermRecordColumns(study);
    // The term is not part of the key, unlike in the registrations above: a student has one study
    // record per module however many terms it is taken in, and a second insert for another term is
    // refused.
    study.Unique({QStringLiteral("XH"), QStringLiteral("XKM"), QStringLiteral("MKM")});
}

namespace {

// The records demo's module credits of the senior general classes become credits of the
// modules their classes opened (语文, 数学 and 英语), each with its grade and study record; half of
// last term's are reviewed and every tenth student of last term sat a make-up.
void SeedModuleRecords(Store& db, const QString& year, const QString& term)
{
    const QString by = QStringLiteral("系统");
    const QVariant today = Today(db);
    // Here XFLXM still tells the subject ('1' for 020, '2' for 030, '3' for 041), while the update
    // below overwrites it with the credit type. The query therefore has to run once, on the
    // records demo's untouched rows, and its result is held in a list before any row changes. A
    // credit whose class opened no module of that course in that term drops out through the inner
    // joins and stays as it was. Two modules of one course in a term would return the credit
    // twice; the seeded openings have one.
    const QList<QVariantList> credits = db.Rows(QStringLiteral(
        "SELECT f.ID, f.XH, f.XN, f.XQ, f.NJM, k.XKM, k.MKM, k.MKSM, k.KCLXM, m.XF, s.XXDM, x.XKSM, f.SXM, f.LRXXMC FROM %1 f "
        "JOIN XS_JBXX s ON s.XH = f.XH "
        "JOIN XX_BJKC_MK k ON k.BJBH = s.BJBH AND k.XN = f.XN AND k.XQ = f.XQ AND "
        "k.XKM = CASE f.XFLXM WHEN '1' THEN '020' WHEN '2' THEN '030' ELSE '041' END "
        "JOIN XX_KC_MK m ON m.XXDM = k.XXDM AND m.XKM = k.XKM AND m.MKM = k.MKM "
        "LEFT JOIN MB_XK x ON x.XXDM = k.XXDM AND x.XKM = k.XKM "
        "WHERE f.XFLXM IN ('1', '2', '3') ORDER BY f.ID").arg(QLatin1String(records::kCredits)));
    QSqlQuery credit = db.Prepare(QStringLiteral("UPDATE %1 SET XKM = ?, MKM = ?, MKSM = ?, XFLXM = ?, XFLXSM = ?, XF = ?, SFSH = ?, "
                                                 "SHUser = ?, SHRQ = ? WHERE ID = ?")
                                      .arg(QLatin1String(records::kCredits)));
    // The module goes into FXM and FXSM, beside the course in XKM and XKSM. CJLXM is '1' for a
    // make-up and '0' otherwise.
    QSqlQuery grade = db.Prepare(QStringLiteral(
        "INSERT INTO %1 (XH, XXDM, KSLXM, XN, XQ, NJM, XKM, XKSM, FXM, FXSM, CJLXM, FS, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
        "VALUES (?, ?, '24', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)").arg(QLatin1String(records::kGrades)));
    QSqlQuery study = db.Prepare(QStringLiteral(
        "INSERT INTO %1 (XH, XXDM, XKM, MKM, MKSM, XXTD, ZYQK, XXKS, QQKS, QQQK, XN, XQ, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 36, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)").arg(QLatin1String(kStudyRecords)));
    // The indexes follow the SELECT list above: c[4] is the grade, c[5] to c[8] the course and
    // module, c[9] the credits, c[10] the school, c[11] the course's name, c[12] and c[13] SXM and
    // LRXXMC. A column added in the middle of the query moves those after it.
    for (const QVariantList& c : credits) {
        const qint64 id = c[0].toLongLong();
        const QString xh = c[1].toString(), xn = c[2].toString(), xq = c[3].toString();
        // True for any term but the current one, so reviews and make-ups appear only on terms
        // already over.
        const bool lastTerm = !(xn == year && xq == term);
        const bool reviewed = lastTerm && id % 2 == 0;
        // Chosen by the last digit of the student number, so a student who sat a make-up did so in
        // each of the three courses.
        const bool makeUp = lastTerm && xh.right(1) == QLatin1String("7");
        const QString kclxm = c[8].toString();
        // Type "1" gives index 0 (必修) and "5" gives index 4 (选修II). The upper bound of 4 keeps a
        // module credit from being labelled 综合实践, and an empty or non-numeric type falls to index
        // 0 instead of reading before the list. The reviewer and date stay null unless the credit
        // is reviewed.
        db.Run(credit, {c[5], c[6], c[7], kclxm, QString::fromUtf8(kCreditTypes[qBound(0, kclxm.toInt() - 1, 4)].Text),
                        c[9].toString(), reviewed ? Yes() : No(), reviewed ? QVariant(QStringLiteral("第一高级中学管理员")) : QVariant(),
                        reviewed ? today : QVariant(), id});
        // A make-up scores exactly 60; the others spread over 62 to 98, as the remainder runs from
        // 0 to 36. For id 10, 70 % 37 is 33, which gives 95.
        const int score = makeUp ? 60 : 62 + int(id * 7 % 37);
        db.Run(grade, {xh, c[10], xn, xq, c[4], c[5], c[11], c[6], c[7], makeUp ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(score), c[12], by, today, DemoGuid(QStringLiteral("MKCJ:%1").arg(id)), c[13]});
        const int absent = int(id % 4);
        // The texts derive from the credit's id, so seeding the same ids gives the same rows. For
        // id 5 the attitude is entry 2 (一般), the homework entry 1 (基本完成), the absent count 1 and
        // the kind entry 1 + 2 = 3 (旷课). For id 4 the count is 0 and the kind 无缺勤, so the two
        // columns agree.
        db.Run(study, {xh, c[10], c[5], c[6], c[7], QString::fromUtf8(kAttitudes[id % 3].Text), QString::fromUtf8(kHomework[id % 2].Text),
                       absent, QString::fromUtf8(kAbsences[absent == 0 ? 0 : 1 + id % 3].Text), xn, xq, c[4], c[12], by, today,
                       DemoGuid(QStringLiteral("MKXX:%1").arg(id)), c[13]});
    }

    // The records demo's social practice credits are recognised; last year's, and the research
    // learning credits added for it, half reviewed.
    const QString reviewer = QStringLiteral("第一高级中学管理员");
    const QString lastYear = courses::YearBefore(year);
    const QString creditTable = QLatin1String(records::kCredits);
    // Has to come before the research credits are inserted: those are of type '6' too, and this
    // update would turn their kind '1' into '2'.
    db.Exec(QStringLiteral("UPDATE %1 SET TJSJM = '2', RDRQ = ? WHERE XFLXM = '6'").arg(creditTable), {today});
    // Also ahead of the insert, since research credits carry last year's XN and would be caught by
    // the same condition; they get their own review state below.
    db.Exec(QStringLiteral("UPDATE %1 SET SFSH = ?, SHUser = ?, SHRQ = ? WHERE XFLXM = '6' AND XN = ? AND ID % 2 = 0").arg(creditTable),
            {Yes(), reviewer, today, lastYear});
    QSqlQuery research = db.Prepare(QStringLiteral(
        "INSERT INTO %1 (XH, XN, XQ, NJM, MKSM, XFLXM, XFLXSM, TJSJM, XF, PJ, RDUser, RDRQ, SFSH, SHUser, SHRQ, SXM, LRR, LRRQ, BS, "
        "ISSEND, GUID_ID, LRXXMC) VALUES (?, ?, ?, ?, '研究性学习', '6', '综合实践', '1', '5', '良好', ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)")
                                        .arg(creditTable));
    // Counts rows instead of testing the ID, so the reviews alternate (first, third, fifth and so
    // on) even where the IDs have gaps.
    int n = 0;
    // One research credit is added for each social practice credit of last year, with its student,
    // term and grade. The kind '2' in the condition relies on the update above.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT ID, XH, XN, XQ, NJM, SXM, LRXXMC FROM %1 WHERE XFLXM = '6' AND TJSJM = '2' AND XN = ? ORDER BY ID")
                                             .arg(creditTable),
                                         {lastYear})) {
        const bool reviewed = n++ % 2 == 0;
        // The GUID's text holds only the student number, which supposes at most one social
        // practice credit per student in that year.
        db.Run(research, {r[1], r[2], r[3], r[4], by, today, reviewed ? Yes() : No(), reviewed ? QVariant(reviewer) : QVariant(),
                          reviewed ? today : QVariant(), r[5], by, today, DemoGuid(QStringLiteral("YJXF:%1").arg(r[1].toString())), r[6]});
    }
}

} // namespace

// The steps build on each other: modules need the senior schools and their course list, openings
// copy from the modules, the records join the openings, and the teaching classes take a module's
// name. Schools, classes, students, users, the current year and term and the records demo's
// credits must therefore be seeded before this is called.
void SeedModuleDemo(Store& db)
{
    AddDemoCodes(db, QStringLiteral("KCLX"), QStringLiteral("课程类型"), kCourseTypes);
    AddDemoCodes(db, QStringLiteral("XFLX"), QStringLiteral("学分类型"), kCreditTypes);
    AddDemoCodes(db, QStringLiteral("XXTD"), QStringLiteral("学习态度"), kAttitudes);
    AddDemoCodes(db, QStringLiteral("ZYQK"), QStringLiteral("作业情况"), kHomework);
    AddDemoCodes(db, QStringLiteral("QQQK"), QStringLiteral("缺勤情况"), kAbsences);

    const QString by = QStringLiteral("系统");
    const QVariant today = Today(db);
    // Only schools flagged SFGZB get modules; the class query further down uses the same flag, so
    // each class found there belongs to a school seeded here.
    const QList<QVariantList> seniorSchools = db.Rows(
        QStringLiteral("SELECT XXDM FROM %1 WHERE SFGZB = ? ORDER BY XXDM").arg(QLatin1String(core::kSchoolTable)), {Yes()});

    // The province's modules in every senior school, the local courses in its course list.
    QSqlQuery course = db.Prepare(QStringLiteral("INSERT INTO MB_XK (XXDM, XKM, XKSM, PY, XKJC, LRR, LRRQ) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery module = db.Prepare(QStringLiteral("INSERT INTO XX_KC_MK (GUID_ID, XXDM, XKM, MKM, MKSM, KCLXM, XF, SFJYJ, BS, ISSEND, "
                                                 "LRR, LRRQ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)"));
    for (const QVariantList& s : seniorSchools) {
        const QString xxdm = s[0].toString();
        for (const DemoCode& c : kLocalCourses)
            db.Run(course, {xxdm, QLatin1String(c.Code), QString::fromUtf8(c.Text), QLatin1String(c.Py),
                            QString::fromUtf8(c.Text).left(2), by, today});
        // Nine courses with six modules each, and the two local ones below, make 56 modules per
        // school.
        for (const char* xkm : kSeniorCourses) {
            // The course's name comes from the school's own list and is put before the module's:
            // 数学 and 必修1 become 数学必修1.
            const QString name = TextOf(db.Scalar(QStringLiteral("SELECT XKSM FROM MB_XK WHERE XXDM = ? AND XKM = ?"), {xxdm, QLatin1String(xkm)}));
            for (const DemoModule& m : kCourseModules)
                db.Run(module, {DemoGuid(QStringLiteral("KCMK:%1:%2:%3").arg(xxdm, QLatin1String(xkm), QLatin1String(m.Code))), xxdm,
                                QLatin1String(xkm), QLatin1String(m.Code), name + QString::fromUtf8(m.Name), QLatin1String(m.Type),
                                m.Credits, Yes(), by, today});
        }
        // A local course has the single module "001", of type "5" and two credits, named for
        // instance 地方课程模块1.
        for (const DemoCode& c : kLocalCourses)
            db.Run(module, {DemoGuid(QStringLiteral("KCMK:%1:%2:001").arg(xxdm, QLatin1String(c.Code))), xxdm, QLatin1String(c.Code),
                            QStringLiteral("001"), QString::fromUtf8(c.Text) + QStringLiteral("模块1"), QStringLiteral("5"), 2, Yes(),
                            by, today});
    }

    // Every general senior class opens one compulsory module of each course a term (the grade's
    // and term's own), this term and last; 数学 of 高二(1)班 is the demo teacher's.
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    // Kept as a list of rows, so a missing user shows as an empty list: the openings then keep the
    // placeholder teacher, and the teaching classes are left out.
    const QList<QVariantList> teacher = db.Rows(
        QStringLiteral("SELECT USER_ID, USER_FULL_NM FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
        {QLatin1String(demo::kSchool3User)});
    const QList<QVariantList> admin = db.Rows(
        QStringLiteral("SELECT USER_ID, USER_FULL_NM FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
        {QLatin1String(demo::kSchool3Admin)});
    // The module's code, name and type are copied from the school's own row by the SELECT. If the
    // school has no such module, the statement inserts nothing and reports no error. The bound
    // values follow the SELECT list first and then the WHERE clause, so school, course and module
    // come last.
    QSqlQuery opening = db.Prepare(QStringLiteral(
        "INSERT INTO XX_BJKC_MK (GUID_ID, XXDM, BJBH, NJM, BJLXM, XN, XQ, XKM, MKM, MKSM, KCLXM, RKJS_NM, RKJS_GUID, BS, ISSEND, LRR, "
        "LRRQ) SELECT ?, XXDM, ?, ?, ?, ?, ?, XKM, MKM, MKSM, KCLXM, ?, ?, '0', '0', ?, ? FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? "
        "AND MKM = ?"));
    const QString mathsClass = QStringLiteral("20233201");
    // Takes the classes of the current term only; last term's openings are worked out from them by
    // DemoTerms. The '3%' pattern survives arg(), which replaces only a percent sign followed by a
    // digit.
    const QList<QVariantList> classes = db.Rows(
        QStringLiteral("SELECT b.XXDM, b.BJBH, b.NJM, b.BJLXM FROM XX_BJ b JOIN %1 x ON x.XXDM = b.XXDM WHERE x.SFGZB = ? AND "
                       "b.XN = ? AND b.XQ = ? AND b.NJM LIKE '3%' AND b.BJLXM IN ('01', '02', '03') ORDER BY b.XXDM, b.BJBH")
            .arg(QLatin1String(core::kSchoolTable)),
        {Yes(), year, term});
    for (const QVariantList& c : classes) {
        const QString xxdm = c[0].toString(), bjbh = c[1].toString(), njm = c[2].toString(), bjlxm = c[3].toString();
        // Each entry has the year, the term and the grade the class was in then, so a class now in
        // its second year can have an opening dated to its first.
        for (const auto& [xn, xq, grade] : courses::DemoTerms(year, term, njm)) {
            // 高一上 the first compulsory module, then one a term; 高三 the elective IA.
            const int step = (grade.right(1).toInt() - 1) * 2 + (xq == QStringLiteral("上") ? 0 : 1);
            // Worked through: grade 31 上 gives step 0 and module 001, 32 下 gives (2 - 1) * 2 + 1 =
            // 3 and module 004, and 33 gives 4 or 5, both held at 101. Without the cap, 33 下 would
            // take 201, the module meant for teaching classes. The grade's last digit must be at
            // least 1, or the index turns negative.
            const DemoModule& m = kCourseModules[qMin(step, 4)];
            for (int k = 0; k < int(std::size(kSeniorCourses)); ++k) {
                const QString xkm = QLatin1String(kSeniorCourses[k]);
                // The id stays null for a placeholder, as 教师1 to 教师9 are names without a user
                // behind them.
                QVariant id, name = QStringLiteral("教师%1").arg(k + 1);
                // kElectiveCourse serves here simply as the code of 数学; these openings are of the
                // compulsory modules, not of the elective one.
                if (bjbh == mathsClass && xkm == QLatin1String(kElectiveCourse) && !teacher.isEmpty()) {
                    id = teacher[0][0];
                    name = teacher[0][1];
                }
                // The GUID's text leaves out the module, so it stays distinct only while a class
                // opens one module of a course per term.
                db.Run(opening, {DemoGuid(QStringLiteral("BJKCMK:%1:%2:%3:%4").arg(bjbh, xn, xq, xkm)), bjbh, grade, bjlxm, xn, xq, name, id, by,
                                 today, xxdm, xkm, QLatin1String(m.Code)});
            }
        }
    }

    // Must follow the openings, which it joins to find each credit's module, and stands before the
    // return below so that the records are seeded even when a demo user is missing.
    SeedModuleRecords(db, year, term);

    // Two teaching classes of the second year's 数学专题选修 in the first senior school, fifteen
    // students of 高二(1)班 and of 高二(2)班 in them.
    const QString school = QLatin1String(demo::kSchool3);
    // Guards teacher[0] and admin[0] below. The rights at the end are skipped as well, while
    // everything seeded so far stays.
    if (teacher.isEmpty() || admin.isEmpty())
        return;
    QSqlQuery teaching = db.Prepare(QStringLiteral("INSERT INTO XX_BJKC_JXB (GUID_ID, JXBMC, XXDM, XKM, MKM, NJM, USER_ID, XN, XQ, BS, "
                                                   "ISSEND, LRR, LRRQ) VALUES (?, ?, ?, ?, ?, '32', ?, ?, ?, '0', '0', ?, ?)"));
    QSqlQuery elective = db.Prepare(QStringLiteral(
        "INSERT INTO XS_XKC_XK (XH, XXDM, BJBH, XN, XQ, XKM, MKM, JXB_GUID, JXBMC, RKJS_GUID, BS, ISSEND, GUID_ID, LRR, LRRQ) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?, ?)"));
    const QString moduleName = TextOf(db.Scalar(QStringLiteral("SELECT MKSM FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ?"),
                                                {school, QLatin1String(kElectiveCourse), QLatin1String(kElectiveModule)}));
    // The first teaching class goes to the demo teacher with students of the first class, the
    // second to the school's administrator with students of the other.
    const QList<std::pair<QVariantList, QString>> groups{{teacher[0], mathsClass}, {admin[0], QStringLiteral("20233202")}};
    for (const auto& [who, bjbh] : groups) {
        // Built from the school and the teacher, so each of the two gets one teaching class. The
        // same value is written as the class's GUID_ID and as JXB_GUID in its registrations, which
        // ties them together without needing the server's ID.
        const QString guid = DemoGuid(QStringLiteral("JXB:%1:%2").arg(school, who[0].toString()));
        const QString jxbmc = moduleName + who[1].toString() + QStringLiteral("班");
        db.Run(teaching, {guid, jxbmc, school, QLatin1String(kElectiveCourse), QLatin1String(kElectiveModule), who[0], year, term, by,
                          today});
        // The fixed order makes the choice of students repeatable; a class with fewer than fifteen
        // of status '01' simply gives fewer registrations.
        for (const QVariantList& s : db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND XSZT = '01' "
                                                            "ORDER BY BNBH, XH LIMIT 15"),
                                             {school, bjbh}))
            db.Run(elective, {s[0], school, bjbh, year, term, QLatin1String(kElectiveCourse), QLatin1String(kElectiveModule), guid, jxbmc,
                              who[0], DemoGuid(QStringLiteral("XKCXK:%1:%2").arg(s[0].toString(), guid)), by, today});
    }

    // The demo teacher enters 高二(1)班's 数学; he holds the course setup and research learning there.
    const QString teacherId = teacher[0][0].toString();
    // The 201 here is a function's number and has nothing to do with the module code "201" in
    // kElectiveModule.
    rights::GrantFunctions(db, teacherId, true, {1299, 201});
    // Only function 201 is tied to the class; 1299 gets no class grant here.
    rights::GrantClass(db, teacherId, 201, mathsClass);
}

} // namespace server::procs
