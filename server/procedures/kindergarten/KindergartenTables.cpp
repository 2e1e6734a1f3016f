// The kindergarten's tables and its demo rows.
#include "server/procedures/kindergarten/Kindergarten.h"

#include "server/procedures/ProcSupport.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/Kindergarten.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QUuid>

namespace server::procs {

namespace {

using namespace ye;

// Turns a readable key into an id that is the same on each run: a version 5 UUID is a hash of its
// namespace and name, and the namespace here is the null UUID. Callers put a table prefix in the
// key, such as "YE_XX:" or "YE_JBXX:", so equal business keys in two tables still give different
// ids.
QString Guid(const QString& key)
{
    // Without braces the text is 36 characters, exactly the width of the GUID_ID columns; with
    // braces it would be 38.
    return QUuid::createUuidV5(QUuid(), key).toString(QUuid::WithoutBraces);
}

} // namespace

// Declares four tables. The references record and child are each finished with before the next
// AddTable call, so keep new columns for a table inside its own block. A column used by the
// inserts in SeedKindergartenDemo must be declared here too, since that SQL names its columns
// literally.
void AddKindergartenTables(Schema& schema)
{
    TableDef& record = schema.AddTable(QLatin1String(kRecord)).Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull);
    // Plain text columns given as name and width, without NotNull, so a row may leave them out.
    // XMJF takes its width from the protocol constant instead of a number, which keeps the column
    // and the protocol's limit in step.
    for (const auto& [name, size] : QList<QPair<const char*, int>>{
             {"JYJSXM", 6},   {"XXLXM", 2},     {"QTDM", 12},       {"PXH", 3},         {"XXMC", 60},       {"XXJC", 16},
             {"YEBYXZM", 1},  {"DQXZM", 1},     {"YEDJSM", 1},      {"YEDJDSM", 1},     {"YEBYXSM", 1},     {"ZBR", 60},
             {"FZRXM", 30},   {"FZRDH", 30},    {"FZRZW", 30},      {"YECQXZM", 1},     {"YSJL", 1000},     {"NBFZR", 30},
             {"YZXM", 30},    {"LXDH", 30},     {"XXDZ", 60},       {"YZBM", 6},        {"XXZY", 60},       {"DZYJ", 50},
             {"FAX", 30},     {"XJGLY_XM", 30}, {"XJGLY_LXFS", 60}, {"XJGLY_DZYJ", 50}, {"WLGLY_XM", 10},   {"WLGLY_LXFS", 60},
             {"WLGLY_DZYJ", 50}, {"SS_AQZK", 30}, {"SS_CGZK", 30},  {"SS_TFTJ", 30},     {"SS_QNSB", 30},    {"YEPBDJM", 1},
             {"JF_BZ", 200},  {"GZTYF", 30},    {"XMJF", protocol::kindergarten::kFundingTextSize},     {"BS", 1},          {"ISSEND", 1},      {"GUID_ID", 36}})
        record.Text(QLatin1String(name), size);
    // Yes/no columns hold the word itself, hence width 2, and start as No(). The 0 before it means
    // no flags. The demo insert leaves out SFXQB and SFSSMMXX and relies on this default.
    for (const char* flag : {"SFXQB", "SFYEB", "SFSSMMXX", "SS_WSD", "SS_WSHD", "SS_DWSYJ", "SS_ZZXYD"})
        record.Text(QLatin1String(flag), 2, 0, No());
    for (const char* count : {"SS_BJHDSS", "SS_DGNHDSS", "SS_ZYHDSS", "SS_GXSS", "SS_BGSS", "SS_CFS", "SS_BJSS", "SS_HWHDQXS",
                              "SS_TYYDQJS", "SS_GQS", "SS_FQS", "SS_DZQS", "SS_YETSS", "SS_YEZZ", "SS_YEYZ", "SS_WJJS", "SS_LYJS",
                              "SS_CBJS", "SS_DSS", "SS_DNS", "SS_BXS", "SS_XDGS", "SS_HDJS", "SS_XYJS", "SS_YSSBS"})
        record.Integer(QLatin1String(count));
    // These take fractions, unlike the counts above: the demo rows store 4200.5 in SS_ZJZMJ and
    // 150.5 in SS_ZYHDSMJ.
    for (const char* amount : {"SS_ZZDMJ", "SS_ZJZMJ", "SS_HWCDMJ", "SS_LHMJ", "SS_BJHDSMJ", "SS_DGNHDSMJ", "SS_ZYHDSMJ", "SS_GXSMJ",
                               "SS_BGSMJ", "SS_CFMJ", "SS_BJSMJ", "JF_HJ", "JF_BYF", "JF_GLF", "JF_ZF", "JF_JY3", "JF_JY2", "JF_JY1",
                               "JF_GY3", "JF_GY2", "JF_GY1", "JF_NSR3", "JF_NSR2", "JF_NSR1"})
        record.Float(QLatin1String(amount));
    // XXDM alone is the key, so a school has one record and not one per term. LRR and LRRQ, which
    // the demo inserts fill, are not declared by name for this table; they come with Audit().
    record.DateTime(QStringLiteral("CBRQ")).Memo(QStringLiteral("BZ")).Audit().Key({QStringLiteral("XXDM")}).AllowChangeSets();

    // Classes per term; a class carried into the next term keeps its number.
    schema.AddTable(QLatin1String(kClasses))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("YENJM"), 2)
        .Text(QStringLiteral("BJBH"), 8, NotNull)
        .Text(QStringLiteral("BJMC"), 20)
        .Integer(QStringLiteral("XSS"), 0, 0)
        .Text(QStringLiteral("BZRM"), 30)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Text(QStringLiteral("SFBYB"), 2, 0, No())
        .Text(QStringLiteral("SFBY"), 2, 0, No())
        .Text(QStringLiteral("BZ"), 200)
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Audit()
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("XXDM"), QStringLiteral("XN"), QStringLiteral("XQ"), QStringLiteral("BJBH")});

    // The children: the student record's fields a kindergarten keeps, with its own grade and state.
    TableDef& child = schema.AddTable(QLatin1String(kChildren))
                          .Text(QStringLiteral("XH"), 21, NotNull)
                          .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
                          .Text(QStringLiteral("YENJM"), 2)
                          .Text(QStringLiteral("BJBH"), 8)
                          .Text(QStringLiteral("BJMC"), 20);
    // XM is the one column here that gets the SingleLine flag. qstrcmp compares the text;
    // comparing the two pointers with == would not be reliable.
    for (const auto& [name, size] : QList<QPair<const char*, int>>{
             {"SFZ", 18},  {"XM", 30},   {"XBM", 1},    {"HKSXM", 6},   {"XZSM", 20},  {"HKSZDSM", 60}, {"BNBH", 10},
             {"XJFH", 20}, {"MZM", 2},   {"FQ", 30},    {"FQDW", 60},   {"MQ", 30},    {"MQDW", 60},    {"JHR", 30},
             {"JHRSJ", 60}, {"JHRGXSM", 10}, {"JTDZ", 60}, {"JTYM", 6},  {"JTDH", 30},  {"GATQM", 1},    {"BZ2", 800},
             {"BZ", 800},  {"JYJSXM", 6}, {"YEJKZKSM", 20}, {"BS", 1},   {"ISSEND", 1}, {"GUID_ID", 36}})
        child.Text(QLatin1String(name), size, qstrcmp(name, "XM") == 0 ? unsigned(SingleLine) : 0u);
    // A child is identified by XH alone, across all schools. The SFZ index speeds up lookups but
    // is not unique, so the table itself does not refuse a second child with the same SFZ. A row
    // inserted without YEZT starts as "01".
    child.Date(QStringLiteral("CSRQ"))
        .Date(QStringLiteral("RYRQ"))
        .Text(QStringLiteral("YEZT"), 2, 0, QStringLiteral("01"))
        .Audit()
        .Key({QStringLiteral("XH")})
        .Index({QStringLiteral("XXDM"), QStringLiteral("BJBH")})
        .Index({QStringLiteral("SFZ")})
        .AllowChangeSets();

    // XH is the key here as well, so the same number cannot be entered twice. The table has no
    // Audit() and instead declares USER_ID and LRRQ itself.
    schema.AddTable(QLatin1String(kIssued))
        .Text(QStringLiteral("XH"), 21, NotNull)
        .Text(QStringLiteral("XJFH"), 20)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("BJBH"), 8)
        .Text(QStringLiteral("USER_ID"), 36)
        .DateTime(QStringLiteral("LRRQ"))
        .Key({QStringLiteral("XH")});
}

// Fills in one kindergarten, its classes for two terms and the children of the current ones. The
// tables and the county, school year and term settings must exist first, and the demo user too if
// the grant is to happen. The inserts are plain and their keys are fixed by the settings, so this
// is meant for a store that does not hold these rows yet.
void SeedKindergartenDemo(Store& db)
{
    const QString xxdm = QLatin1String(demo::kSchool4);
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    // Any other county gets no demo rows at all. The check comes before the first write, so
    // nothing is left half seeded.
    if (county != QLatin1String(demo::kCounty))
        return;
    const QVariant today = db.ToDb(ColumnType::Date, QDate::currentDate());
    // The seven bound values follow the order of the question marks, not of the full column list,
    // so a literal turned into a parameter needs its value at the matching place. XMJF packs a
    // small table into one text: rows stand between "|" and the three fields of a row are split by
    // "^". The figures agree with each other: JF_GLF 80 plus JF_BYF 220 gives JF_HJ 300.
    db.Exec(QStringLiteral(
                "INSERT INTO YE_XX (XXDM, JYJSXM, XXLXM, PXH, XXMC, XXJC, YEBYXZM, DQXZM, YEDJSM, YEDJDSM, YEBYXSM, ZBR, CBRQ, FZRXM, "
                "FZRDH, FZRZW, YECQXZM, SFYEB, YZXM, NBFZR, LXDH, XXDZ, YZBM, SS_ZZDMJ, SS_ZJZMJ, SS_HWCDMJ, SS_LHMJ, SS_BJHDSS, "
                "SS_BJHDSMJ, SS_GXSS, SS_BGSS, SS_CFS, SS_AQZK, SS_CGZK, SS_TFTJ, SS_QNSB, SS_WSD, SS_WSHD, SS_DWSYJ, SS_ZZXYD, "
                "SS_DSS, SS_DNS, YEPBDJM, JF_GLF, JF_BYF, JF_HJ, JF_JY3, JF_JY2, JF_JY1, JF_GY3, JF_GY2, JF_GY1, JF_NSR3, "
                "JF_NSR2, JF_NSR1, JF_ZF, GZTYF, XMJF, BS, GUID_ID, LRR, LRRQ) "
                "VALUES (?, ?, '11', '004', ?, '中心幼儿园', '1', '2', '1', '1', '1', '示范县教育局', ?, '陈丽华', '0471-6610004', "
                "'园长', '1', '是', '陈丽华', '刘芳', '0471-6610004', '示范县城关镇幼教路4号', '470100', 6800, 4200.5, 2600, "
                "1500, 6, 360, 6, 2, 1, '良好', '良好', '良好', '暖气', '是', '是', '否', '是', 3, 12, '1', 80, 220, 300, "
                "5200, 4900, 4600, 1800, 1700, 1600, 52000, 50000, 48000, 0, '按县财政统一标准执行', ?, '0', ?, '系统', ?)"),
            {xxdm, county, QString::fromUtf8(demo::kSchool4Name), db.ToDb(ColumnType::DateTime, QDateTime(QDate(1985, 9, 1), QTime())),
             QStringLiteral("|财政拨款^生均公用经费^120000|上级补助^玩教具购置^30000|社会捐赠^图书角^5000|"),
             Guid(QStringLiteral("YE_XX:") + xxdm), today});
    // The other premises figures, so that every edit of the premises sheet shows a value.
    db.Exec(QStringLiteral("UPDATE YE_XX SET SS_DGNHDSS = 2, SS_DGNHDSMJ = 180, SS_ZYHDSS = 3, SS_ZYHDSMJ = 150.5, SS_GXSMJ = 90, "
                           "SS_BGSMJ = 60, SS_CFMJ = 80, SS_BJSS = 1, SS_BJSMJ = 25, SS_HWHDQXS = 14, SS_TYYDQJS = 40, SS_GQS = 2, "
                           "SS_FQS = 1, SS_DZQS = 6, SS_YETSS = 2400, SS_YEZZ = 12, SS_YEYZ = 85, SS_WJJS = 320, SS_LYJS = 6, "
                           "SS_CBJS = 6, SS_BXS = 2, SS_XDGS = 3, SS_HDJS = 1, SS_XYJS = 2, SS_YSSBS = 8 WHERE XXDM = ?"),
            {xxdm});

    // The teacher sees the class list; adding, deleting and the class teacher stay the administrators'.
    const QString teacher = db.Scalar(QStringLiteral("SELECT USER_ID FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
                                      {QLatin1String(demo::kKindergartenUser)})
                                .toString();
    // The grant is skipped, and seeding goes on, when the demo user does not exist or the schema
    // was built without the rights table.
    if (!teacher.isEmpty() && db.GetSchema().Table(QLatin1String(rights::kRightFuncTable)))
        rights::GrantFunctions(db, teacher, true, {2020});

    const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString xq = Setting(db, QLatin1String(core::kCfgTerm));
    const auto [lastXn, lastXq] = PreviousTerm(xn, xq);
    // The school year text begins with its first calendar year, so "2024-2025" gives 2024. Entry
    // years, class numbers and birth dates below all count back from it; text that does not start
    // with a number would give 0.
    const int first = xn.left(4).toInt();
    // The literals are UTF-8 bytes, so each use goes through QString::fromUtf8. The index
    // arithmetic below has the lengths written in, % 10 for surnames and % 12 for given; change
    // both together.
    static const char* grades[] = {"小班", "中班", "大班"};
    static const char* surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
    static const char* given[] = {"可欣", "子涵", "浩宇", "一诺", "梓萱", "宇轩", "欣怡", "俊熙", "雨桐", "沐阳", "思远", "语嫣"};
    // Prepared once and run twelve times, for six classes in each of two terms. XSS is not listed
    // and keeps its default of 0.
    QSqlQuery cls = db.Prepare(QStringLiteral(
        "INSERT INTO YE_BJ (GUID_ID, XXDM, YENJM, BJBH, BJMC, BZRM, XN, XQ, SFBYB, SFBY, BS, LRR, LRRQ) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '否', '0', '系统', ?)"));
    QSqlQuery kid = db.Prepare(QStringLiteral(
        "INSERT INTO YE_JBXX (XH, XXDM, YENJM, BJBH, BJMC, SFZ, XM, XBM, CSRQ, HKSXM, XZSM, BNBH, XJFH, MZM, FQ, MQ, JHR, "
        "JHRGXSM, JHRSJ, JTDZ, GATQM, JYJSXM, YEJKZKSM, RYRQ, YEZT, BS, GUID_ID, LRR, LRRQ) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '城关镇', ?, ?, '01', ?, ?, ?, '父亲', ?, '示范县城关镇', '0', ?, '健康', ?, '01', "
        "'0', ?, '系统', ?)"));
    // Counts through all classes without a reset, from 1 to 150. The student number, the ID number
    // and the phone number are built from it, so resetting it per class would weaken their
    // uniqueness.
    int serial = 0;
    for (int g = 0; g < 3; ++g) {
        const QString yenjm = QStringLiteral("0%1").arg(g + 1);
        // Worked example for 2024, g = 1, n = 2: the number is "2023" + "01" + "02" = "20230102",
        // which fills the 8 characters of BJBH. The middle "01" is the grade at entry and stays
        // fixed, while yenjm is "02", the grade now.
        for (int n = 1; n <= 2; ++n) {
            // The class entered the kindergarten g years ago; its number keeps that year and grade.
            const QString bjbh = QStringLiteral("%1%2%3").arg(first - g).arg(QStringLiteral("01")).arg(n, 2, 10, QLatin1Char('0'));
            const QString bjmc = QStringLiteral("%1(%2)班").arg(QString::fromUtf8(grades[g])).arg(n);
            // Hides the outer teacher, which holds a user id; this one is a display name. The
            // index runs from 1 to 6 over the six classes, so each gets a different surname.
            const QString teacher = QString::fromUtf8(surnames[(g * 2 + n) % 10]) + QStringLiteral("老师");
            db.Run(cls, {Guid(QStringLiteral("YE_BJ:%1:%2").arg(bjbh, xn)), xxdm, yenjm, bjbh, bjmc, teacher, xn, xq,
                         g == 2 ? Yes() : No(), today});
            // Last year's classes: this year's middle and top classes one grade lower, and the
            // classes that left for primary school.
            const QString lastBjbh = g == 0 ? QStringLiteral("%1%2%3").arg(first - 3).arg(QStringLiteral("01")).arg(n, 2, 10, QLatin1Char('0'))
                                            : bjbh;
            // For g = 0 the loop has no earlier class of its own, so that pass writes a departed
            // top class, "03". For g = 1 and g = 2 the grade one lower is "01" and "02", which is
            // g itself.
            const QString lastGrade = g == 0 ? QStringLiteral("03") : QStringLiteral("0%1").arg(g);
            const QString lastName = QStringLiteral("%1(%2)班").arg(QString::fromUtf8(grades[g == 0 ? 2 : g - 1])).arg(n);
            // The leaving-class flag goes to g = 0 here, where the row above gives it to g = 2: in
            // each term it marks the top grade.
            db.Run(cls, {Guid(QStringLiteral("YE_BJ:%1:%2").arg(lastBjbh, lastXn)), xxdm, lastGrade, lastBjbh, lastName, teacher,
                         lastXn, lastXq, g == 0 ? Yes() : No(), today});
            // Children are added to the current classes and not to the departed ones: 25 seats in
            // 6 classes make 150. Odd seats are boys, so a class has 13 boys and 12 girls.
            for (int seat = 1; seat <= 25; ++seat) {
                ++serial;
                const bool male = seat % 2 == 1;
                // Born in the year before September of the class's entry year minus three.
                const QDate birth = QDate(first - g - 4, 9, 1).addDays((seat * 13 + n * 5) % 360);
                // County code, birth date and a three-digit sequence make the 17 characters before
                // the check character. The sequence is even before the last term, which makes it
                // odd for boys, as the ID card standard has it: serial 1, a boy, gives 600 + 2 + 1
                // = 603 and serial 2, a girl, gives 604. Up to serial 150 the values stay within
                // 600 to 899 without repeating; more children would start the cycle again.
                const QString first17 = QLatin1String(demo::kCounty) + birth.toString(QStringLiteral("yyyyMMdd"))
                                        + QStringLiteral("%1").arg(600 + serial * 2 % 300 + (male ? 1 : 0), 3, 10, QLatin1Char('0'));
                const QString sfz = first17 + IdCardCheckChar(first17);
                // Surname and given name step at different rates, so a full name first repeats
                // after 60 children. Names are therefore not unique in the demo; XH tells children
                // apart.
                const QString name = QString::fromUtf8(surnames[serial % 10]) + QString::fromUtf8(given[(serial * 7) % 12]);
                // School code, entry year and four-digit serial. For 2024 the first child of the
                // youngest grade ends in "20240001", and the first of the middle grade in
                // "20230051", because 50 children come before.
                const QString xh = xxdm + QString::number(first - g) + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
                // Values follow the question marks of the prepared insert. The father doubles as
                // guardian and shares the child's surname through the same index. The entry date
                // is 1 September of the class's entry year, when each child is already three,
                // given the birth range above.
                db.Run(kid, {xh, xxdm, yenjm, bjbh, bjmc, sfz, name, male ? QStringLiteral("0") : QStringLiteral("1"),
                             db.ToDb(ColumnType::Date, birth), QLatin1String(demo::kCounty),
                             QStringLiteral("%1").arg(seat, 2, 10, QLatin1Char('0')),
                             QStringLiteral("E%1%2004%3").arg(QLatin1String(demo::kCounty).mid(2, 4)).arg((first - g) % 100, 2, 10, QLatin1Char('0')).arg(serial, 3, 10, QLatin1Char('0')),
                             QString::fromUtf8(surnames[serial % 10]) + QStringLiteral("建军"), QStringLiteral("张丽"),
                             QString::fromUtf8(surnames[serial % 10]) + QStringLiteral("建军"),
                             QStringLiteral("139%1").arg(47010000 + serial), county,
                             db.ToDb(ColumnType::Date, QDate(first - g, 9, 1)), Guid(QStringLiteral("YE_JBXX:") + xh), today});
            }
        }
    }
}

} // namespace server::procs
