// Demo rows of the increases: their approval settings (the county bureau approves both kinds),
// the reasons' help list, other increases and transfers in from outside the province waiting and
// completed (each with a photo), ten students who left the county's roll and may come back, and
// two students of different schools who share an identity-card number.
#include "server/procedures/statuschange/StatusChange.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/roll/Roll.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/SessionContext.h"
#include "server/core/Store.h"

#include <QDate>

namespace server::procs::yd {

namespace {

// Seeds the store so that the increase pages have something to show. SeedIncreaseDemo is the entry
// point, and its steps pass data on mainly through the database: pupils are first made to leave,
// then SeedIncreases registers new pupils and brings some leavers back by their index in the
// returned list. FreeStudents picks pupils by what is already stored, so the order of the steps
// decides who is picked. The county in the System context feeds the made-up identity numbers and
// the registrations alike.
const QList<DemoCode> kIncreaseReasons{{"01", "随父母迁入", "SFMQR"}, {"02", "出国(境)返回", "CGJFH"}, {"03", "其他", "QT"}};

// Writes one row per school and grade that has a class, in each of the two settings tables. Of the
// three flags only SFJYJ is yes.
void SeedSettings(Store& db)
{
    const QString by = QStringLiteral("系统");
    const QVariant on = db.ToDb(ColumnType::Date, QDate::currentDate());
    const QString no = QStringLiteral("否");
    QSqlQuery kinds = db.Prepare(QStringLiteral("INSERT INTO SYS_YD_SP_FZX (XXDM, YDM, NJM, SFZXXX, SFJYJ, SFDSJYJ, LRR, LRRQ) VALUES (?, '52', ?, ?, ?, ?, ?, ?)"));
    QSqlQuery moves = db.Prepare(QStringLiteral("INSERT INTO SYS_YD_SP_ZX (XXDM, ZXLXM, NJM, SFZXXX, SFJYJ, SFDSJYJ, LRR, LRRQ) VALUES (?, '51', ?, ?, ?, ?, ?, ?)"));
    for (const QVariantList& g : db.Rows(QStringLiteral("SELECT DISTINCT XXDM, NJM FROM XX_BJ ORDER BY XXDM, NJM"))) {
        db.Run(kinds, {g[0], g[1], no, Yes(), no, by, on});
        db.Run(moves, {g[0], g[1], no, Yes(), no, by, on});
    }
}

// A valid identity-card number of the county for the birth date and sex ("0" male).
QString DemoNumber(const QString& county, const QDate& birth, int serial, const QString& sex)
{
    // The sequence is odd for a male and even for a female. Serial 700 with sex "1" gives 1400,
    // and serial 701 with sex "0" gives 1403.
    int sequence = serial * 2 + (sex == QLatin1String("0") ? 1 : 0);
    // Cutting to three digits keeps odd and even apart because 1000 is even: 1403 becomes 403. The
    // county must have six digits, so that six, eight and three make the 17 that the check
    // character is computed from.
    const QString first17 = county + birth.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(sequence % 1000, 3, 10, QLatin1Char('0'));
    return first17 + IdCardCheckChar(first17);
}

// Builds the acting user in memory for the seeding calls. Its SXM comes from the county setting,
// so that setting must be stored before the demo runs.
SessionContext System(Store& db)
{
    SessionContext s;
    s.FullName = QStringLiteral("系统");
    s.LoginName = QStringLiteral("system");
    s.UserKind = QStringLiteral("1");
    s.UserId = QStringLiteral("system");
    s.SXM = Setting(db, QLatin1String(core::kCfgCounty));
    return s;
}

// Fourteen primary pupils who left: drop-outs, other decreases and transfers out of the province,
// approved, in turn. Four of them come back (SeedIncreases), ten stay away.
QStringList SeedLeavers(Store& db, const SessionContext& system)
{
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    // The first grade fills indexes 0 to 6 and the second 7 to 13, provided seven free pupils are
    // found in each. The plan in SeedIncreases relies on these positions, so changing a count or
    // the order changes who comes back.
    QStringList leavers = FreeStudents(db, QLatin1String(demo::kSchool5), QStringLiteral("13"), 7);
    leavers += FreeStudents(db, QLatin1String(demo::kSchool5), QStringLiteral("14"), 7);
    // The kind follows from the index: 1 gives "51", 2 and 11 give "61", 12 gives "31". The
    // returning rows of the plan are chosen to match. KindOf's result is dereferenced unchecked,
    // so each code here must be one it knows.
    const char* const kinds[] = {"31", "51", "61"};
    for (int i = 0; i < leavers.size(); ++i) {
        const Kind& kind = *KindOf(QLatin1String(kinds[i % 3]));
        NewRegistration r;
        r.Xh = leavers[i];
        r.Xxdm = db.Scalar(QStringLiteral("SELECT XXDM FROM XS_JBXX WHERE XH = ?"), {r.Xh}).toString();
        r.Guid = DemoGuid(QStringLiteral("YDLEAVE:%1").arg(i));
        r.State = QLatin1String(kOneSidedComplete);
        r.Year = year;
        r.Term = term;
        // The first four characters of the school year must be a year. Fourteen leavers spread
        // over 8 to 21 October, so the day stays valid.
        r.Ydrq = db.ToDb(ColumnType::Date, QDate(year.left(4).toInt(), 10, 8 + i));
        const QString ydm = QLatin1String(kind.Ydm);
        if (ydm == QLatin1String("31")) {
            r.Reason = QStringLiteral("厌学");
            r.Columns = {"TXYYSM"};
            r.Values = {r.Reason};
        } else if (ydm == QLatin1String("51")) {
            r.Reason = QStringLiteral("出国(境)");
            r.Columns = {"QTJSSM"};
            r.Values = {r.Reason};
        } else {
            r.Reason = QStringLiteral("随父母外出务工");
            r.Columns = {"YDM", "ZXLXM", "YSXM", "XSXM", "XBJ", "ZXYY"};
            r.Values = {ydm, QLatin1String(kind.Zxlxm), system.SXM, QStringLiteral("110101"), QStringLiteral("北京市东城区史家胡同小学"), r.Reason};
            // The destination county equals the SourceCounty of the plan's two returning
            // transfers, so a pupil comes back from where he went.
            r.Xsxm = QStringLiteral("110101");
        }
        WriteRegistration(db, system, kind, r);
    }
    return leavers;
}

// One planned increase. Name, Sex, BirthYear and FromClass are used only for a new pupil; with a
// Leaver index they are replaced from the pupil's archive.
struct DemoIncrease {
    bool Other;
    const char* School;
    const char* Njm;
    const char* Name;
    const char* Sex;
    int BirthYear;
    const char* Reason;
    const char* FromClass;
    const char* SourceCounty; // a transfer in: the county it comes from
    int Leaver;               // the archive brought back (an index of the leavers, completed), or -1 (new, waiting)
};

void SeedIncreases(Store& db, const SessionContext& system, const QStringList& leavers)
{
    // The reasons of the other increases are taken from kIncreaseReasons; those of the transfers
    // in are free text.
    const DemoIncrease plan[] = {
        {true, demo::kSchool1, "13", "林晓雨", "1", 2016, "随父母迁入", "示范县希望小学三年级", "", -1},
        {true, demo::kSchool5, "14", "周子墨", "0", 2015, "出国(境)返回", "新加坡圣安德烈小学", "", -1},
        {true, demo::kSchool1, "14", "", "", 0, "其他", "", "", 12},  // a drop-out back
        {true, demo::kSchool5, "13", "", "", 0, "出国(境)返回", "", "", 1}, // an other decrease back
        {false, demo::kSchool1, "13", "何雨桐", "1", 2016, "随父母工作调动", "广州市荔湾区逢源路小学三(2)班", "440103", -1},
        {false, demo::kSchool5, "14", "马俊杰", "0", 2015, "回户籍地就读", "上海市黄浦区北京东路小学四(1)班", "310101", -1},
        {false, demo::kSchool1, "13", "", "", 0, "随父母工作调动", "", "110101", 2},
        {false, demo::kSchool5, "14", "", "", 0, "回户籍地就读", "", "110101", 11},
    };
    const QString county = system.SXM;
    int n = 0;
    for (const DemoIncrease& p : plan) {
        const QString xxdm = QLatin1String(p.School);
        const auto cls = db.Rows(QStringLiteral("SELECT BJBH FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"),
                                 {xxdm, QLatin1String(p.Njm), Setting(db, QLatin1String(core::kCfgSchoolYear)), Setting(db, QLatin1String(core::kCfgTerm))});
        // Without a class for the current year and term the row is dropped. n is not advanced
        // then, so it counts the increases written, not the plan's rows.
        if (cls.isEmpty())
            continue;
        // With n from 0 to 7 the month runs from March to October and the day from 10 to 17. The
        // year 0 of a returning pupil gives an invalid date, which the archive's date replaces
        // below.
        QDate birth(p.BirthYear, 3 + n, 10 + n);
        QString name = QString::fromUtf8(p.Name), xh, fromClass = QString::fromUtf8(p.FromClass);
        QVariantMap record{{"MZM", QStringLiteral("01")},
                           {"JTDZ", QStringLiteral("示范县城关镇育才路%1号").arg(10 + n)},
                           {"JHRGXSM", QStringLiteral("父亲")},
                           {"SFZS", QStringLiteral("否")},
                           {"SFXQJY", Yes()}};
        if (p.Leaver >= 0) {
            // The archive as the restore copies it into the page.
            xh = leavers.value(p.Leaver);
            // The columns are read by position below, so a change to this list must be carried
            // into the indexes.
            const auto a = db.Rows(QStringLiteral("SELECT XM, XBM, CSRQ, SFZ, HKSXM, FQ, JHR, RXNF, XXDM, BJMC FROM XS_JBXX WHERE XH = ?"), {xh});
            if (a.isEmpty())
                continue;
            name = a[0][0].toString();
            birth = db.FromDb(ColumnType::Date, a[0][2]).toDate();
            record.insert(QStringLiteral("XBM"), a[0][1].toString());
            record.insert(QStringLiteral("SFZ"), a[0][3].toString());
            record.insert(QStringLiteral("HKSXM"), a[0][4].toString());
            record.insert(QStringLiteral("FQ"), a[0][5].toString());
            record.insert(QStringLiteral("JHR"), a[0][6].toString());
            record.insert(QStringLiteral("RXNF"), a[0][7].toString());
            // The school's name can be fixed because SeedLeavers takes its pupils from this school
            // alone.
            fromClass = QString::fromUtf8(demo::kSchool5Name) + a[0][9].toString();
        } else {
            record.insert(QStringLiteral("XBM"), QLatin1String(p.Sex));
            record.insert(QStringLiteral("SFZ"), DemoNumber(county, birth, 700 + n, QLatin1String(p.Sex)));
            // A transfer in is still registered in the county it comes from, while another
            // increase already belongs to this one.
            record.insert(QStringLiteral("HKSXM"), p.Other ? county : QString::fromLatin1(p.SourceCounty));
            // The father takes the first character of the pupil's name as surname, and he is the
            // guardian too: 林晓雨 gives 林建国.
            record.insert(QStringLiteral("FQ"), QStringLiteral("%1建国").arg(name.left(1)));
            record.insert(QStringLiteral("JHR"), QStringLiteral("%1建国").arg(name.left(1)));
            // School entry is set at six years: born in 2016, entered in 2022.
            record.insert(QStringLiteral("RXNF"), QString::number(birth.year() + 6));
        }
        record.insert(QStringLiteral("CSRQ"), birth.toString(QStringLiteral("yyyy-MM-dd")));
        const QString guid = DemoGuid(QStringLiteral("YDZJ:%1").arg(n));
        ProcCall call{db, system, QString(), 1, IncreaseParams(p.Other, system, xxdm, cls[0][0].toString(), name, xh, fromClass, QString::fromUtf8(p.Reason),
                                                               QString::fromLatin1(p.SourceCounty), county, record, guid)};
        // The photo has an empty XH and is tied to its registration by the shared guid.
        db.Exec(QStringLiteral("INSERT INTO XS_YD_JBXX_ZP (XH, ZP, BS, NJM, LRR, LRRQ, GUID_ID, SFQTZJ, XXDM) VALUES ('', ?, '1', ?, ?, ?, ?, ?, ?)"),
                {roll::DemoPortrait(n), QLatin1String(p.Njm), system.FullName, db.ToDb(ColumnType::Date, QDate::currentDate()), guid,
                 p.Other ? Yes() : QStringLiteral("否"), xxdm});
        RegisterIncrease(call, p.Other);
        if (p.Leaver >= 0) {
            QString state = db.Scalar(QStringLiteral("SELECT SPLXM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}).toString();
            // Approves step by step until no position is left to decide. Each pass must take the
            // state ApplyDecision returns, or the loop would not end. New pupils skip this and
            // stay waiting.
            while (NextPosition(state) > 0)
                state = ApplyDecision(db, system, guid, state, NextPosition(state), 3, QStringLiteral("同意"));
        }
        ++n;
    }
}

// Two students of different schools with one number: what the duplicate dialog lists.
void SeedSharedNumber(Store& db)
{
    const QStringList a = FreeStudents(db, QLatin1String(demo::kSchool1), QStringLiteral("14"), 1);
    const QStringList b = FreeStudents(db, QLatin1String(demo::kSchool5), QStringLiteral("14"), 1);
    if (a.isEmpty() || b.isEmpty())
        return;
    // A number found here also proves that the pupil's row exists, which is why holder[0] can be
    // read once the empty check has passed.
    const QString sfz = db.Scalar(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {a[0]}).toString();
    const auto holder = db.Rows(QStringLiteral("SELECT XBM, CSRQ FROM XS_JBXX WHERE XH = ?"), {a[0]});
    if (sfz.isEmpty())
        return;
    // Sex and birth date are copied with the number because the number encodes both; otherwise the
    // second pupil's record would contradict it.
    db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET SFZ = ?, XBM = ?, CSRQ = ? WHERE XH = ?"), {sfz, holder[0][0], holder[0][1], b[0]});
}

} // namespace

// Returns up to count pupils of the grade with status '01' and no row in XS_YD_SP_TMP, highest XH
// first. The list may be shorter or empty, so callers must check its size.
QStringList FreeStudents(Store& db, const QString& xxdm, const QString& njm, int count)
{
    QStringList xhs;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX s WHERE XXDM = ? AND NJM = ? AND XSZT = '01' "
                                                        "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH) ORDER BY XH DESC"),
                                         {xxdm, njm}))
        if (xhs.size() < count)
            xhs.append(r[0].toString());
    return xhs;
}

void SeedIncreaseDemo(Store& db)
{
    AddDemoCodes(db, QStringLiteral("QTZJ"), QStringLiteral("增加原因"), kIncreaseReasons);
    SeedSettings(db);
    const SessionContext system = System(db);
    // SeedLeavers is evaluated as an argument, so the departures are stored before the first
    // increase is registered.
    SeedIncreases(db, system, SeedLeavers(db, system));
    // Runs last so that FreeStudents passes over pupils who by now have a registration.
    SeedSharedNumber(db);
}

} // namespace server::procs::yd
