/*
 * Fills an empty store with one of two demo counties, either by generating the rows or by copying
 * a prepared SQLite file. BuildDemoCounty generates: PlanOf describes the county and one
 * DemoRandom sequence supplies the varying values, so the order of draws decides the result.
 * SealPreparedDemo stamps a file with its schema, county and day; CopyPreparedDemo and
 * PreparedDemoCopy::Place accept a file only when that stamp matches, then move its dates to today
 * and deal with the password hashes. DemoRoll repeats the generator's walk without a store to list
 * the same students.
 */
#include "server/core/DemoData.h"

#include "server/core/CoreTables.h"
#include "server/core/Libpq.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/IdCardNumber.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>

#include <sqlite3.h>

#include <cstdio>
#include <cerrno>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace server {

namespace {

using namespace demo;

// Holds bare pointers to string literals in UTF-8, so rows cost nothing to copy and own nothing; U
// turns them into QString when they are written.
struct CodeRow {
    const char* Code;
    const char* Text;
    const char* Py;
};

const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");
const QString kSystem = QStringLiteral("系统");

// Decodes explicitly as UTF-8, because the tables below hold Chinese text that a Latin-1
// conversion would garble.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// A fixed-seed generator of its own: the demo must come out the same on every platform.
class DemoRandom {
public:
    // The seed must not be zero: shifts, xors and a multiplication keep a zero state at zero, and
    // every draw would then be 0.
    explicit DemoRandom(quint64 seed) : m_state(seed) {}
    // An xorshift step with a final multiplication; the upper 32 bits are returned because they
    // are the better mixed ones. Each call moves the state exactly once, so one extra or missing
    // call anywhere shifts everything drawn after it.
    quint32 Next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return quint32((m_state * 2685821657736338717ULL) >> 32);
    }
    // Gives 0 to n - 1 from a single draw. n must be above zero, so the lists whose size is passed
    // here may not be empty.
    int Below(int n) { return int(Next() % quint32(n)); }
    // Uses one draw per digit and allows leading zeros, so the text has exactly count characters.
    QString Digits(int count)
    {
        QString s;
        for (int i = 0; i < count; ++i)
            s.append(QChar(u'0' + Below(10)));
        return s;
    }
    // Takes exactly four draws. Each is padded to eight hex digits, since a small value would
    // otherwise shorten the text and shift the 8-4-4-4-12 cut. Walks without a store call this
    // too, just to move the generator on.
    QString Guid()
    {
        QString hex;
        for (int i = 0; i < 4; ++i)
            hex += QStringLiteral("%1").arg(Next(), 8, 16, QLatin1Char('0'));
        hex = hex.toUpper();
        return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20, 12);
    }

private:
    // The whole position in the sequence; two generators with the same state give the same values
    // from there on.
    quint64 m_state;
};

// Asks the schema the store was opened with, not the database, so a store with a smaller schema
// skips the tables it does not declare.
bool HasTable(Store& db, const QString& table)
{
    return db.GetSchema().Table(table) != nullptr;
}

// Names go into the statement text and values are bound, so table and columns must come from code.
// Columns A and B give "INSERT INTO T (A, B) VALUES (?, ?)"; values must have the same number and
// order.
void Insert(Store& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
}

// The same statement as Insert, but prepared once for many rows; the caller runs it through the
// store with one value list per row, in the order of columns.
QSqlQuery PrepareInsert(Store& db, const QString& table, const QStringList& columns)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    return db.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
}

// ---- Code tables

// Rows of a code table "MB_<code>" with its code, text and pinyin columns; extra columns by name.
void InsertCodes(Store& db, const QString& code, const QList<CodeRow>& rows, const QStringList& extraColumns = {},
                 const QList<QVariantList>& extraValues = {})
{
    const QString table = QStringLiteral("MB_") + code;
    if (!HasTable(db, table))
        return;
    // The column names follow from the code: "XB" gives XBM, XBSM and PY in table MB_XB. A code
    // table whose columns are named otherwise cannot be filled here.
    QStringList columns{code + u'M', code + QStringLiteral("SM"), QStringLiteral("PY")};
    columns += extraColumns;
    QSqlQuery q = PrepareInsert(db, table, columns);
    for (int i = 0; i < rows.size(); ++i) {
        QVariantList values{U(rows[i].Code), U(rows[i].Text), U(rows[i].Py)};
        // Extra values are matched to rows by index, and a missing entry yields an empty list.
        // When extraColumns is given, extraValues therefore needs one entry for each row, or too
        // few values are bound.
        values += extraValues.value(i);
        db.Run(q, values);
    }
}

// Keep the order and the 56 entries: student generation takes index 0 to be code "01" and draws
// the others as 1 + Below(55), that is index 1 to 55.
const QList<CodeRow>& Nationalities()
{
    static const QList<CodeRow> rows{
        {"01", "汉族", "HZ"},     {"02", "蒙古族", "MGZ"},   {"03", "回族", "HZ"},       {"04", "藏族", "ZZ"},
        {"05", "维吾尔族", "WWEZ"}, {"06", "苗族", "MZ"},     {"07", "彝族", "YZ"},       {"08", "壮族", "ZZ"},
        {"09", "布依族", "BYZ"},   {"10", "朝鲜族", "CXZ"},   {"11", "满族", "MZ"},       {"12", "侗族", "DZ"},
        {"13", "瑶族", "YZ"},     {"14", "白族", "BZ"},      {"15", "土家族", "TJZ"},    {"16", "哈尼族", "HNZ"},
        {"17", "哈萨克族", "HSKZ"}, {"18", "傣族", "DZ"},     {"19", "黎族", "LZ"},       {"20", "傈僳族", "LSZ"},
        {"21", "佤族", "WZ"},     {"22", "畲族", "SZ"},      {"23", "高山族", "GSZ"},    {"24", "拉祜族", "LHZ"},
        {"25", "水族", "SZ"},     {"26", "东乡族", "DXZ"},   {"27", "纳西族", "NXZ"},    {"28", "景颇族", "JPZ"},
        {"29", "柯尔克孜族", "KEKZZ"}, {"30", "土族", "TZ"},  {"31", "达斡尔族", "DWEZ"}, {"32", "仫佬族", "MLZ"},
        {"33", "羌族", "QZ"},     {"34", "布朗族", "BLZ"},   {"35", "撒拉族", "SLZ"},    {"36", "毛南族", "MNZ"},
        {"37", "仡佬族", "GLZ"},   {"38", "锡伯族", "XBZ"},   {"39", "阿昌族", "ACZ"},    {"40", "普米族", "PMZ"},
        {"41", "塔吉克族", "TJKZ"}, {"42", "怒族", "NZ"},     {"43", "乌孜别克族", "WZBKZ"}, {"44", "俄罗斯族", "ELSZ"},
        {"45", "鄂温克族", "EWKZ"}, {"46", "德昂族", "DAZ"},   {"47", "保安族", "BAZ"},    {"48", "裕固族", "YGZ"},
        {"49", "京族", "JZ"},     {"50", "塔塔尔族", "TTEZ"}, {"51", "独龙族", "DLZ"},    {"52", "鄂伦春族", "ELCZ"},
        {"53", "赫哲族", "HZZ"},   {"54", "门巴族", "MBZ"},   {"55", "珞巴族", "LBZ"},    {"56", "基诺族", "JNZ"},
    };
    return rows;
}

// Regions: the home province with its cities and counties, and a few of other provinces and
// beyond the mainland (codes from 710000) for household registrations. SXSM2: "1" province,
// "2" city, "0" county level.
struct Region {
    // Six digits read from the left: two for the province, two for the city, two for the county.
    // The generator compares these prefixes to tell how far away a household is.
    const char* Code;
    const char* Name;
    const char* Py;
    const char* Kind;
};

// "470102" and "470121" share the city prefix "4701", "470202" only the province prefix "47", and
// "110101" neither. Regions that the county plans name as other households are listed here too, so
// their codes have a text.
const QList<Region>& Regions()
{
    static const QList<Region> rows{
        {"470000", "示范省", "SFS", "1"},   {"470100", "示范市", "SFS", "2"},   {"470102", "示范县", "SFX", "0"},
        {"470103", "南湖区", "NHQ", "0"},   {"470104", "北山区", "BSQ", "0"},   {"470121", "青石县", "QSX", "0"},
        {"470122", "白河县", "BHX", "0"},   {"470200", "东川市", "DCS", "2"},   {"470202", "东川区", "DCQ", "0"},
        {"470221", "临江县", "LJX", "0"},   {"470222", "松原县", "SYX", "0"},   {"470300", "西岭市", "XLS", "2"},
        {"470302", "西岭区", "XLQ", "0"},   {"470321", "清水县", "QSX", "0"},   {"470322", "石门县", "SMX", "0"},
        {"110000", "北京市", "BJS", "1"},   {"110101", "东城区", "DCQ", "0"},   {"310000", "上海市", "SHS", "1"},
        {"310101", "黄浦区", "HPQ", "0"},   {"440000", "广东省", "GDS", "1"},   {"440100", "广州市", "GZS", "2"},
        {"440103", "荔湾区", "LWQ", "0"},   {"710000", "台湾省", "TWS", "1"},   {"810000", "香港特别行政区", "XGTBXZ", "1"},
        {"820000", "澳门特别行政区", "AMTBXZ", "1"},
    };
    return rows;
}

struct Town {
    const char* Code;
    const char* Name;
    const char* Py;
    // Each community code begins with its town's code, as "001002" under "001"; the town code is
    // also stored with the community when the table is written.
    QList<CodeRow> Communities;
};

// Students draw a town and then a community by list size, so adding, removing or moving an entry
// changes the generated addresses and, through them, the demo county.
const QList<Town>& Towns()
{
    static const QList<Town> rows{
        {"001", "城关镇", "CGZ", {{"001001", "城东社区", "CDSQ"}, {"001002", "城西社区", "CXSQ"}, {"001003", "新华村", "XHC"}}},
        {"002", "东风镇", "DFZ", {{"002001", "东风村", "DFC"}, {"002002", "红旗村", "HQC"}, {"002003", "前进社区", "QJSQ"}}},
        {"003", "南湖街道", "NHJD", {{"003001", "湖滨社区", "HBSQ"}, {"003002", "南苑社区", "NYSQ"}, {"003003", "桂园社区", "GYSQ"}}},
        {"004", "西山乡", "XSX", {{"004001", "西山村", "XSC"}, {"004002", "石桥村", "SQC"}, {"004003", "柳树村", "LSC"}}},
        {"005", "北岭镇", "BLZ", {{"005001", "北岭村", "BLC"}, {"005002", "向阳村", "XYC"}, {"005003", "团结社区", "TJSQ"}}},
    };
    return rows;
}

// The reserved townships and communities for households outside the county.
const QList<CodeRow>& OutsideTowns()
{
    // Index 0 stands for another county of the same city, 1 for another city of the province and 2
    // for another province. OutsideCommunities must keep the same order and length, because both
    // lists are read with one index.
    static const QList<CodeRow> rows{{"997", "本市外县区", "BSWXQ"}, {"998", "本省外地市", "BSWDS"}, {"999", "外省", "WS"}};
    return rows;
}
const QList<CodeRow>& OutsideCommunities()
{
    static const QList<CodeRow> rows{{"999997", "本市外县区", "BSWXQ"}, {"999998", "本省外地市", "BSWDS"}, {"999999", "外省", "WS"}};
    return rows;
}

// Fills the code tables that the schema declares and skips the rest. It draws nothing from the
// generator, so its rows can change without moving the students.
void InsertCodeTables(Store& db)
{
    if (HasTable(db, QStringLiteral("MB_SX"))) {
        QSqlQuery q = PrepareInsert(db, QStringLiteral("MB_SX"),
                                    {QStringLiteral("SXM"), QStringLiteral("SXSM"), QStringLiteral("PY"), QStringLiteral("SXSM2")});
        for (const Region& r : Regions())
            db.Run(q, {U(r.Code), U(r.Name), U(r.Py), U(r.Kind)});
    }
    if (HasTable(db, QStringLiteral("MB_KVSX"))) {
        // The province's counties with the address of the record server that serves each.
        QSqlQuery q = PrepareInsert(db, QStringLiteral("MB_KVSX"),
                                    {QStringLiteral("SXM"), QStringLiteral("SXSM"), QStringLiteral("PY"), QStringLiteral("SXSM2"),
                                     QStringLiteral("SXM2"), QStringLiteral("IP"), QStringLiteral("HKIP"), QStringLiteral("APP_ID")});
        // Only county-level regions whose code starts with the province's two digits pass:
        // "470103" does, "470100" is a city and "110101" lies in another province.
        for (const Region& r : Regions()) {
            const QString code = U(r.Code);
            if (!code.startsWith(QLatin1String(kProvince).left(2)) || U(r.Kind) != QLatin1String("0"))
                continue;
            // Just the two demo counties have a record server to reach; the other counties are
            // listed with an empty string.
            const QString ip = code == QLatin1String(kCounty)          ? QStringLiteral("127.0.0.1")
                               : code == QLatin1String(kNeighbourCounty) ? QStringLiteral("127.0.0.2")
                                                                         : QString();
            // In this table SXSM2 repeats the name and SXM2 the code, whereas SXSM2 of MB_SX holds
            // the region kind.
            db.Run(q, {code, U(r.Name), U(r.Py), U(r.Name), code, ip, QString(), QStringLiteral("2")});
        }
        // The records keepers of the two demo counties, as the province's list names them.
        const TableDef* kvsx = db.GetSchema().Table(QStringLiteral("MB_KVSX"));
        // The keeper columns are optional in the schema, so they are filled by a separate update
        // instead of being part of the insert above.
        if (kvsx && kvsx->Column(QStringLiteral("XJGLY_XM"))) {
            QSqlQuery keeper = db.Prepare(QStringLiteral("UPDATE MB_KVSX SET XJGLY_XM = ?, XJGLY_LXFS = ?, XJGLY_DZYJ = ? WHERE SXM = ?"));
            db.Run(keeper, {U("吴静"), QStringLiteral("0471-6600010"), QStringLiteral("xj@jyj470102.example.cn"), QLatin1String(kCounty)});
            db.Run(keeper, {U("何丽娟"), QStringLiteral("0471-6700010"), QStringLiteral("xj@jyj470103.example.cn"),
                            QLatin1String(kNeighbourCounty)});
        }
    }
    // The student rows write these codes, "0" for male and "1" for female. The identity-card
    // number works the other way round, with an odd sequence number for male.
    InsertCodes(db, QStringLiteral("XB"), {{"0", "男", "N"}, {"1", "女", "N"}});
    InsertCodes(db, QStringLiteral("PD"), {{"1", "是", "S"}, {"0", "否", "F"}});
    InsertCodes(db, QStringLiteral("MZ"), Nationalities());
    InsertCodes(db, QStringLiteral("ZZMM"),
                {{"01", "中共党员", "ZGDY"}, {"02", "中共预备党员", "ZGYBDY"}, {"03", "共青团员", "GQTY"},
                 {"04", "少先队员", "SXDY"}, {"13", "群众", "QZ"}, {"98", "其他", "QT"}});
    // A grade code is stage times ten plus grade: 11 is the first primary grade, 23 the third
    // junior one, 33 the third senior one. InsertOrganisationAndStudents computes its codes by the
    // same formula.
    InsertCodes(db, QStringLiteral("NJ"),
                {{"11", "一年级", "YNJ"}, {"12", "二年级", "ENJ"}, {"13", "三年级", "SNJ"}, {"14", "四年级", "SNJ"},
                 {"15", "五年级", "WNJ"}, {"16", "六年级", "LNJ"}, {"21", "初一", "CY"}, {"22", "初二", "CE"},
                 {"23", "初三", "CS"}, {"31", "高一", "GY"}, {"32", "高二", "GE"}, {"33", "高三", "GS"}});
    InsertCodes(db, QStringLiteral("HKLB"), {{"1", "农业户口", "NYHK"}, {"2", "非农业户口", "FNYHK"}});
    InsertCodes(db, QStringLiteral("TJ"),
                {{"00", "普通学生", "PTXS"}, {"11", "视力残疾", "SLCJ"}, {"12", "听力语言残疾", "TLYYCJ"},
                 {"13", "智力残疾", "ZLCJ"}, {"14", "视力及听力语言残疾", "SLJTLY"}, {"15", "视力及智力残疾", "SLJZLC"},
                 {"16", "听力语言及智力残疾", "TLYYJZ"}, {"17", "多重残疾", "DCCJ"}, {"19", "其他残疾", "QTCJ"}});
    InsertCodes(db, QStringLiteral("GATQ"),
                {{"0", "非港澳台侨", "FGATQ"}, {"1", "香港同胞", "XGTB"}, {"2", "澳门同胞", "AMTB"},
                 {"3", "台湾同胞", "TWTB"}, {"4", "华侨", "HQ"}, {"5", "外籍人员", "WJRY"}});
    InsertCodes(db, QStringLiteral("JHRGX"),
                {{"01", "父亲", "FQ"}, {"02", "母亲", "MQ"}, {"03", "祖父", "ZF"}, {"04", "祖母", "ZM"},
                 {"05", "外祖父", "WZF"}, {"06", "外祖母", "WZM"}, {"07", "其他亲属", "QTQS"}, {"08", "其他", "QT"}});
    // Entry modes: XD says per stage (primary, junior, senior) whether the mode applies; CANM "0"
    // marks a system row that the code editors may not change.
    InsertCodes(db, QStringLiteral("RXFS"),
                {{"01", "施教区内", "SJQN"}, {"02", "施教区外", "SJQW"}, {"03", "统一招生", "TYZS"},
                 {"04", "推荐入学", "TJRX"}, {"05", "其他", "QT"}},
                {QStringLiteral("XD"), QStringLiteral("CANM")},
                {{QStringLiteral("111"), QStringLiteral("0")}, {QStringLiteral("110"), QStringLiteral("1")},
                 {QStringLiteral("011"), QStringLiteral("1")}, {QStringLiteral("011"), QStringLiteral("1")},
                 {QStringLiteral("111"), QStringLiteral("1")}});

    // Nested towns are flattened into parallel lists: entry i of an extras list belongs to row i
    // of its code list, so both must be appended together.
    QList<CodeRow> towns;
    QList<QVariantList> townExtras;
    QList<CodeRow> communities;
    QList<QVariantList> communityExtras;
    for (const Town& t : Towns()) {
        towns.append({t.Code, t.Name, t.Py});
        townExtras.append({QStringLiteral("1")});
        for (const CodeRow& c : t.Communities) {
            communities.append(c);
            // The community's extra values are the code of its town, which links the two tables,
            // and the mark that the editors may change it.
            communityExtras.append({U(t.Code), QStringLiteral("1")});
        }
    }
    // The reserved rows come last with CANM "0", which makes them system rows, unlike the county's
    // own towns and communities with "1".
    for (int i = 0; i < OutsideTowns().size(); ++i) {
        towns.append(OutsideTowns()[i]);
        townExtras.append({QStringLiteral("0")});
        communities.append(OutsideCommunities()[i]);
        communityExtras.append({U(OutsideTowns()[i].Code), QStringLiteral("0")});
    }
    InsertCodes(db, QStringLiteral("XZ"), towns, {QStringLiteral("CANM")}, townExtras);
    InsertCodes(db, QStringLiteral("HKSZD"), communities, {QStringLiteral("XZM"), QStringLiteral("CANM")}, communityExtras);
}

// The code-table list: each table's registered query gives code, text, pinyin, then the extra
// columns the client keeps hidden. Only tables the schema declares are listed.
void InsertCodeTableList(Store& db)
{
    struct Listed {
        const char* Code;
        const char* Name;
        const char* CanMan;
        const char* Sql;
    };
    static const QList<Listed> listed{
        {"SX", "行政区划", "0", "SELECT SXM, SXSM, PY, SXSM2 FROM MB_SX ORDER BY SXM"},
        {"KVSX", "县区服务器", "0", "SELECT SXM, SXSM, PY, SXSM2, SXM2, IP, HKIP, APP_ID FROM MB_KVSX ORDER BY SXM"},
        {"XB", "性别", "0", "SELECT XBM, XBSM, PY FROM MB_XB ORDER BY XBM"},
        {"MZ", "民族", "0", "SELECT MZM, MZSM, PY FROM MB_MZ ORDER BY MZM"},
        {"ZZMM", "政治面貌", "0", "SELECT ZZMMM, ZZMMSM, PY FROM MB_ZZMM ORDER BY ZZMMM"},
        {"NJ", "年级", "0", "SELECT NJM, NJSM, PY FROM MB_NJ ORDER BY NJM"},
        {"PD", "是否", "0", "SELECT PDM, PDSM, PY FROM MB_PD ORDER BY PDM"},
        {"HKLB", "户口类别", "0", "SELECT HKLBM, HKLBSM, PY FROM MB_HKLB ORDER BY HKLBM"},
        {"TJ", "学生类别", "0", "SELECT TJM, TJSM, PY FROM MB_TJ ORDER BY TJM"},
        {"GATQ", "港澳台侨", "0", "SELECT GATQM, GATQSM, PY FROM MB_GATQ ORDER BY GATQM"},
        {"JHRGX", "监护人关系", "0", "SELECT JHRGXM, JHRGXSM, PY FROM MB_JHRGX ORDER BY JHRGXM"},
        {"RXFS", "入学方式", "1", "SELECT RXFSM, RXFSSM, PY, XD, CANM FROM MB_RXFS ORDER BY RXFSM"},
        {"XZ", "乡镇街道", "1", "SELECT XZM, XZSM, PY, CANM FROM MB_XZ ORDER BY XZM"},
        {"HKSZD", "社区村居", "1", "SELECT HKSZDM, HKSZDSM, PY, XZM, CANM FROM MB_HKSZD ORDER BY HKSZDM"},
        {"XX", "学校", "1", "SELECT XXDM, XXMC, XXJC FROM XX_XX ORDER BY XXDM"},
    };
    // The list table itself is taken for granted: unlike the code tables it is not looked up in
    // the schema first.
    QSqlQuery q = PrepareInsert(db, QLatin1String(core::kCodeTableList),
                                {QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("MBSQL"),
                                 QStringLiteral("CANMAN"), QStringLiteral("Ver")});
    for (const Listed& t : listed) {
        const QString code = U(t.Code);
        // Schools are offered as a code table as well, but their rows live in the school table, so
        // code "XX" cannot follow the "MB_" rule.
        const QString table = code == QLatin1String("XX") ? QLatin1String(core::kSchoolTable) : QStringLiteral("MB_") + code;
        if (HasTable(db, table))
            db.Run(q, {code, U(t.Name), U(t.Sql), U(t.CanMan), 1});
    }
}

// ---- Schools, grades, classes, students

struct School {
    QString Code;
    QString Name;
    QString ShortName;
    QString Type;
    // Fills QTDM and becomes part of the student numbers of a senior school; the other schools
    // leave it empty.
    QString ExamCode;
    // Names of the flag columns to set to "是" in the school row; flags not listed here are left to
    // the column default.
    QStringList Stages;
};

// Students of the schools with classes: the school (index into the plan's schools), stage,
// grades, classes per grade, pupils per class, the school years a pupil of the first grade has
// already done, and what the class codes' sequence adds to the class number (class codes stay
// unique within the county, as the class grants and the head teacher's class expect).
struct StageLayout {
    // Position in CountyPlan::Schools, not the number in the school code. It also goes into the
    // student numbers as index plus one, so new schools are to be appended, not inserted between
    // others.
    int SchoolIndex;
    // 1 primary, 2 junior, 3 senior; it is the tens digit of the grade codes and chooses the form
    // of class names and student numbers.
    int Stage;
    int Grades;
    int Classes;
    int PerClass;
    // 0 for primary, 6 for junior and 9 for senior schools; birth dates and the primary entry year
    // are counted back from it.
    int YearsBefore;
    // With 10, the first class of grade 11 gets the sequence 1111 instead of the 1101 that the
    // first primary school already uses.
    int CodeOffset = 0;
    bool LastVocational = true; // a senior school's last class of each grade is a vocational one
};

// LoginName goes into the password digest as well as the account row. Kind is stored as USERLXM
// and Unit as XXDM, which is the bureau's school code for bureau accounts.
struct PlannedAccount {
    QString LoginName;
    QString FullName;
    QString Kind;
    QString Unit;
};

// One demo county: its bureau, schools, accounts and the students' layout. Accounts listed in
// Late are written after the students, so that a county's earlier rows stay as they were when
// the plan grew (the generator is one sequence).
struct CountyPlan {
    // Compared with the households' region codes, and its last three digits begin the school
    // codes.
    QString Code;
    QString Name;        // the region's name, the prefix of the schools' and bureau's names
    QString BureauName;
    quint64 Seed = 0;
    QString HeadTeacher; // kSchool1User's full name, head teacher of kHeadTeacherClass
    QList<School> Schools;
    // The order of the layouts is the order in which pupils are generated; a new one belongs at
    // the end if the earlier pupils are to stay as they were.
    QList<StageLayout> Layouts;
    QList<PlannedAccount> Accounts;
    QList<PlannedAccount> Late;
    // Must not be empty, because a household is drawn from it by its size.
    QStringList OtherCounties; // households of the pupils not from the county
};

// Builds the plan afresh from constants, with no draws. A code other than the home county gets the
// neighbour's names and layouts, so callers check IsDemoCounty before they come here.
CountyPlan PlanOf(const QString& county)
{
    CountyPlan p;
    p.Code = county;
    const bool home = county == QLatin1String(kCounty);
    const QString prefix = home ? QStringLiteral("示范县") : QStringLiteral("南湖区");
    const auto code = [&](int n) { return SchoolCode(county, n); };
    p.Name = prefix;
    p.BureauName = prefix + QStringLiteral("教育局");
    // Different seeds keep the two counties from having the same pupils in the same seats.
    p.Seed = home ? 20240901 : 20240902;
    p.HeadTeacher = home ? QStringLiteral("王晓梅") : QStringLiteral("李秀兰");
    // Both counties begin with the same three kinds of school at index 0 to 2, which the first
    // three layouts of each plan rely on.
    p.Schools = {{code(1), prefix + QStringLiteral("实验小学"), QStringLiteral("实验小学"), QStringLiteral("21"), QString(),
                  {QStringLiteral("SFXXB")}},
                 {code(2), prefix + QStringLiteral("第一初级中学"), QStringLiteral("一初中"), QStringLiteral("31"), QString(),
                  {QStringLiteral("SFCZB")}},
                 {code(3), prefix + QStringLiteral("第一高级中学"), QStringLiteral("一高中"), QStringLiteral("24"),
                  home ? QStringLiteral("470123") : QStringLiteral("470133"), {QStringLiteral("SFGZB"), QStringLiteral("SFZGB")}}};
    // Bureau accounts belong to no school and carry this reserved code as their unit.
    const QString unit = QLatin1String(core::kBureauSchoolCode);
    p.Accounts = {{QLatin1String(kBureauAdmin), prefix + QStringLiteral("教育局管理员"), QStringLiteral("1"), unit},
                  {QLatin1String(kBureauUser), prefix + QStringLiteral("教育局学籍科"), QStringLiteral("2"), unit},
                  {QLatin1String(kCentralSchoolAdmin), QStringLiteral("实验小学中心校管理员"), QStringLiteral("5"), code(1)},
                  {QLatin1String(kSchool1Admin), QStringLiteral("实验小学管理员"), QStringLiteral("3"), code(1)},
                  {QLatin1String(kSchool1User), p.HeadTeacher, QStringLiteral("4"), code(1)},
                  {QLatin1String(kSchool2Admin), QStringLiteral("第一初级中学管理员"), QStringLiteral("3"), code(2)},
                  {QLatin1String(kSchool2User), QStringLiteral("第一初级中学教务员"), QStringLiteral("4"), code(2)}};
    // The home county is larger; its further schools are appended, so the indexes of the three
    // common ones stay the same.
    if (home) {
        p.Schools.append({code(4), QString::fromUtf8(kSchool4Name), QStringLiteral("中心幼儿园"), QStringLiteral("11"), QString(),
                          {QStringLiteral("SFYEB")}});
        p.Schools.append({code(5), QString::fromUtf8(kSchool5Name), QStringLiteral("第二小学"), QStringLiteral("21"), QString(),
                          {QStringLiteral("SFXXB")}});
        // This school has number 7 in its code but index 5 in the list, and the layouts below mean
        // the index.
        p.Schools.append({code(7), QString::fromUtf8(kSchool7Name), QStringLiteral("二高中"), QStringLiteral("24"),
                          QStringLiteral("470124"), {QStringLiteral("SFGZB")}});
        // The home county comes to 540 + 480 + 480 + 120 + 120 = 1740 pupils; the first term is 6
        // grades of 3 classes of 30. Index 3, the kindergarten, has no layout and therefore no
        // classes or pupils.
        p.Layouts = {{0, 1, 6, 3, 30, 0}, {1, 2, 3, 4, 40, 6}, {2, 3, 3, 4, 40, 9}, {4, 1, 6, 1, 20, 0, 10},
                     {5, 3, 3, 1, 40, 9, 10, false}};
        p.Late = {{QLatin1String(kSchool5Admin), QStringLiteral("第二小学管理员"), QStringLiteral("3"), code(5)},
                  {QLatin1String(kKindergartenAdmin), QStringLiteral("中心幼儿园管理员"), QStringLiteral("3"), code(4)},
                  {QLatin1String(kKindergartenUser), QStringLiteral("中心幼儿园教师"), QStringLiteral("4"), code(4)},
                  {QLatin1String(kSchool3Admin), QStringLiteral("第一高级中学管理员"), QStringLiteral("3"), code(3)},
                  {QLatin1String(kSchool3User), QStringLiteral("第一高级中学教务员"), QStringLiteral("4"), code(3)},
                  {QLatin1String(kSchool7Admin), QStringLiteral("第二高级中学管理员"), QStringLiteral("3"), code(7)},
                  {QLatin1String(kSchool7User), QStringLiteral("第二高级中学教务员"), QStringLiteral("4"), code(7)}};
        // The four codes cover each kind of outside household: two counties of the same city, one
        // of another city and one of another province.
        p.OtherCounties = {QStringLiteral("470103"), QStringLiteral("470121"), QStringLiteral("470202"), QStringLiteral("110101")};
    } else {
        // 300 + 180 + 180 = 660 pupils, with no code offsets needed since there is one school per
        // stage.
        p.Layouts = {{0, 1, 6, 2, 25, 0}, {1, 2, 3, 2, 30, 6}, {2, 3, 3, 2, 30, 9}};
        p.OtherCounties = {QStringLiteral("470102"), QStringLiteral("470104"), QStringLiteral("470221"), QStringLiteral("440103")};
    }
    return p;
}

// Writes one row per planned school. The column list grows with the schema and with the school's
// flags, which is why each row is a statement of its own and not a shared prepared one.
void InsertSchools(Store& db, const CountyPlan& plan, const QVariant& today)
{
    // Each school's records keeper, whom the transfer pickers name for the other school to call.
    static const char* const keepers[] = {"周晓梅", "陈立新", "林海燕", "赵文静", "吴志强", "孙丽华", "郑国平", "黄雅琴"};
    const TableDef* schools = db.GetSchema().Table(QLatin1String(core::kSchoolTable));
    // The keeper columns exist only in some schemas; naming them where they are not declared would
    // make the insert fail.
    const bool keeperColumns = schools && schools->Column(QStringLiteral("XJGLY_XM"));
    int n = 0;
    for (const School& s : plan.Schools) {
        const int i = n++;
        QStringList columns{QStringLiteral("XXDM"), QStringLiteral("XXMC"), QStringLiteral("XXJC"), QStringLiteral("XXMC2"),
                            QStringLiteral("XXLXM"), QStringLiteral("JYJSXM"), QStringLiteral("SZSXM"), QStringLiteral("YJNZM"),
                            QStringLiteral("QTDM"), QStringLiteral("LRR"), QStringLiteral("LRRQ")};
        QVariantList values{s.Code, s.Name, s.ShortName, s.Name, s.Type, plan.Code, plan.Code, QStringLiteral("1"), s.ExamCode,
                            kSystem, today};
        if (keeperColumns) {
            columns << QStringLiteral("XJGLY_XM") << QStringLiteral("XJGLY_LXFS") << QStringLiteral("XJGLY_DZYJ");
            // The keeper is chosen by position and starts over after the eighth. The phone number
            // is spread the same way: the second school of a county whose code ends in 2 gets
            // 6120100 + 11 + 2000 = 6122111.
            values << U(keepers[i % int(std::size(keepers))])
                   << QStringLiteral("0471-%1").arg(6120100 + 11 * i + plan.Code.right(1).toInt() * 1000)
                   << QStringLiteral("xjgly%1@%2.edu.cn").arg(i + 1).arg(plan.Code);
        }
        // Column and value are appended as a pair so that the two lists stay aligned.
        for (const QString& stage : s.Stages) {
            columns.append(stage);
            values.append(kYes);
        }
        Insert(db, QLatin1String(core::kSchoolTable), columns, values);
    }
}

// One character of a name with its pinyin initial; MakeName joins both in step, so the initials
// always fit the name.
struct NamePart {
    const char* Text;
    char Initial;
};

// Draws use the size of this list, so even one more entry changes the names, and a different
// choice of name can no longer be undone later in the sequence.
const QList<NamePart>& Surnames()
{
    static const QList<NamePart> parts{
        {"王", 'W'}, {"李", 'L'}, {"张", 'Z'}, {"刘", 'L'}, {"陈", 'C'}, {"杨", 'Y'}, {"黄", 'H'}, {"赵", 'Z'},
        {"吴", 'W'}, {"周", 'Z'}, {"徐", 'X'}, {"孙", 'S'}, {"马", 'M'}, {"朱", 'Z'}, {"胡", 'H'}, {"郭", 'G'},
        {"何", 'H'}, {"高", 'G'}, {"林", 'L'}, {"罗", 'L'}, {"郑", 'Z'}, {"梁", 'L'}, {"谢", 'X'}, {"宋", 'S'},
        {"唐", 'T'}, {"许", 'X'}, {"韩", 'H'}, {"冯", 'F'}, {"邓", 'D'}, {"曹", 'C'},
    };
    return parts;
}

const QList<NamePart>& GivenParts()
{
    static const QList<NamePart> parts{
        {"子", 'Z'}, {"涵", 'H'}, {"浩", 'H'}, {"宇", 'Y'}, {"欣", 'X'}, {"怡", 'Y'}, {"梓", 'Z'}, {"轩", 'X'},
        {"博", 'B'}, {"文", 'W'}, {"佳", 'J'}, {"雨", 'Y'}, {"思", 'S'}, {"晨", 'C'}, {"泽", 'Z'}, {"一", 'Y'},
        {"诗", 'S'}, {"俊", 'J'}, {"嘉", 'J'}, {"明", 'M'}, {"睿", 'R'}, {"婷", 'T'}, {"琪", 'Q'}, {"鑫", 'X'},
        {"杰", 'J'}, {"雪", 'X'}, {"瑞", 'R'}, {"萱", 'X'}, {"航", 'H'}, {"然", 'R'}, {"建", 'J'}, {"国", 'G'},
    };
    return parts;
}

struct PersonName {
    QString Name;
    QString Py;
};

// Takes one draw per given character and none for the surname, which the caller passes as an index
// so that a child and the father can share it. Surname 0 with the given parts 0 and 1 yields the
// initials "WZH".
PersonName MakeName(DemoRandom& rnd, int surname, int givenLength)
{
    const NamePart& s = Surnames()[surname];
    PersonName n{U(s.Text), QString(QLatin1Char(s.Initial))};
    for (int i = 0; i < givenLength; ++i) {
        const NamePart& g = GivenParts()[rnd.Below(GivenParts().size())];
        n.Name += U(g.Text);
        n.Py += QLatin1Char(g.Initial);
    }
    return n;
}

// Index 0 is a filler so that a grade can be used as the index directly; grades run from 1 to 6.
const char* const kGradeNames[] = {"", "一", "二", "三", "四", "五", "六"};

// Class 2 of grade 1 is "一年级(2)班" in stage 1, "初一(2)班" in stage 2 and "高一(2)班" in any other stage.
QString ClassName(int stage, int grade, int number)
{
    const QString g = U(kGradeNames[grade]);
    const QString prefix = stage == 1 ? g + QStringLiteral("年级") : stage == 2 ? QStringLiteral("初") + g : QStringLiteral("高") + g;
    return prefix + QStringLiteral("(%1)班").arg(number);
}

// Writes the plan's grades, classes and students. Without a store it only walks the generator as a
// full server schema would, to learn the identity-card numbers a county gives out; idNumbers
// collects them and a number already in it is never given again.
// roll, when given, collects the students as they are generated.
void InsertOrganisationAndStudents(Store* db, const CountyPlan& plan, DemoRandom& rnd, const QVariant& today,
                                   QSet<QString>& idNumbers, QList<DemoStudent>* roll = nullptr)
{
    // Without a store the three tables count as present, so a dry walk makes the same draws as a
    // store with the full schema. A store that lacks one of them skips the draws of that table and
    // comes out with different pupils.
    const bool grades = !db || HasTable(*db, QStringLiteral("XX_NJ"));
    const bool classes = !db || HasTable(*db, QStringLiteral("XX_BJ"));
    const bool students = !db || HasTable(*db, QStringLiteral("XS_JBXX"));
    if (!grades && !classes && !students)
        return;

    const QString xn = U(kSchoolYear);
    const QString xq = U(kTerm);
    // The school year is written like "2024/2025"; its first four characters are the year in which
    // the first grades entered.
    const int firstYear = xn.left(4).toInt();
    const QString county = plan.Code;
    const QStringList& otherCounties = plan.OtherCounties;

    // The queries stay empty unless there is a store that declares the table, and the runs below
    // are guarded by the same conditions.
    QSqlQuery gradeInsert;
    if (db && grades)
        gradeInsert = PrepareInsert(*db, QStringLiteral("XX_NJ"),
                                    {QStringLiteral("GUID_ID"), QStringLiteral("XXDM"), QStringLiteral("XN"), QStringLiteral("XQ"),
                                     QStringLiteral("XDM"), QStringLiteral("NJM"), QStringLiteral("SFFHCB"), QStringLiteral("BS"),
                                     QStringLiteral("ISSEND"), QStringLiteral("LRR"), QStringLiteral("LRRQ")});
    QSqlQuery classInsert;
    if (db && classes)
        classInsert = PrepareInsert(
            *db, QStringLiteral("XX_BJ"),
            {QStringLiteral("GUID_ID"), QStringLiteral("XXDM"), QStringLiteral("BJBH"), QStringLiteral("BJMC"), QStringLiteral("NJM"),
             QStringLiteral("BJLXM"), QStringLiteral("XSS"), QStringLiteral("XZ"), QStringLiteral("BZRM"), QStringLiteral("SFBYB"),
             QStringLiteral("SFBY"), QStringLiteral("SFFSB"), QStringLiteral("SFZYB"), QStringLiteral("XN"), QStringLiteral("XQ"),
             QStringLiteral("BS"), QStringLiteral("ISSEND"), QStringLiteral("LRR"), QStringLiteral("LRRQ")});
    QSqlQuery studentInsert;
    if (db && students)
        studentInsert = PrepareInsert(
            *db, QStringLiteral("XS_JBXX"),
            {QStringLiteral("XH"), QStringLiteral("XM"), QStringLiteral("PY"), QStringLiteral("XBM"), QStringLiteral("CSRQ"),
             QStringLiteral("SFZ"), QStringLiteral("MZM"), QStringLiteral("ZZMMM"), QStringLiteral("HKLBM"), QStringLiteral("HKSXM"),
             QStringLiteral("XZSM"), QStringLiteral("HKSZDSM"), QStringLiteral("SXM"), QStringLiteral("GATQM"), QStringLiteral("TJM"),
             QStringLiteral("RXFSSM"), QStringLiteral("FQ"), QStringLiteral("MQ"), QStringLiteral("JHR"), QStringLiteral("JHRGXSM"),
             QStringLiteral("JHRSJ"), QStringLiteral("JTDZ"), QStringLiteral("JTYM"), QStringLiteral("SFZS"), QStringLiteral("SFXQJY"),
             QStringLiteral("XXDM"), QStringLiteral("NJM"), QStringLiteral("BJBH"), QStringLiteral("BJMC"), QStringLiteral("BNBH"),
             QStringLiteral("XJFH"), QStringLiteral("XNBH"), QStringLiteral("RXNF"), QStringLiteral("JYJSXM"), QStringLiteral("XSZT"),
             QStringLiteral("SFZR"), QStringLiteral("BS"), QStringLiteral("ISSEND"), QStringLiteral("GUID_ID"), QStringLiteral("LRR"),
             QStringLiteral("LRRQ")});

    for (const StageLayout& layout : plan.Layouts) {
        const School& school = plan.Schools[layout.SchoolIndex];
        const QString xxdm = school.Code;
        // Index 4 becomes "005"; it keeps the student numbers of different schools in a county
        // apart.
        const QString sortNo = QStringLiteral("%1").arg(layout.SchoolIndex + 1, 3, 10, QLatin1Char('0'));
        // Declared per layout and keyed by entry year, so numbering starts again with each school
        // and grade but runs on through the classes: with 30 pupils per class, the second class
        // begins at 31.
        QMap<int, int> serials; // per entry year
        for (int grade = 1; grade <= layout.Grades; ++grade) {
            const int njm = layout.Stage * 10 + grade;
            // With 2024 as the first year, the third grade of a school entered it in 2024 - 3 + 1
            // = 2022.
            const int entryYear = firstYear - grade + 1;                 // into this school
            // For the second junior grade, which has 6 years before it, this is 2024 - (6 + 2 - 1)
            // = 2017. For primary schools it equals entryYear.
            const int primaryEntry = firstYear - (layout.YearsBefore + grade - 1); // into primary school
            if (grades) {
                // Drawn before the check for a store, because the dry walk has to use up the same
                // four draws.
                const QString guid = rnd.Guid();
                if (db)
                    db->Run(gradeInsert, {guid, xxdm, xn, xq, QString::number(layout.Stage), QString::number(njm), kNo,
                                          QStringLiteral("0"), QStringLiteral("0"), kSystem, today});
            }
            for (int number = 1; number <= layout.Classes; ++number) {
                // Entry year and a four-digit sequence: 2024, grade code 11, class 2 and offset 0
                // give "20241102". Class number plus offset must stay below 100, or it would run
                // into the grade code.
                const QString bjbh = QString::number(entryYear) + QString::number(njm * 100 + number + layout.CodeOffset);
                const QString bjmc = ClassName(layout.Stage, grade, number);
                // A vocational class gets its own class type and the flag SFZYB below; the name
                // and the number of pupils do not depend on it.
                const bool vocational = layout.Stage == 3 && layout.LastVocational && number == layout.Classes;
                // A teacher is drawn for each class, including the one whose teacher is replaced
                // next, so that the replacement does not shift the sequence.
                QString teacher = MakeName(rnd, rnd.Below(Surnames().size()), 2).Name;
                // Both the school and the class code are checked, so only the first school's class
                // gets the head teacher whose account the plan creates.
                if (layout.SchoolIndex == 0 && bjbh == QLatin1String(kHeadTeacherClass))
                    teacher = plan.HeadTeacher;
                const QString classGuid = classes ? rnd.Guid() : QString();
                if (db && classes)
                    db->Run(classInsert,
                           {classGuid, xxdm, bjbh, bjmc, QString::number(njm),
                            vocational ? QStringLiteral("31") : QStringLiteral("01"), layout.PerClass,
                            layout.Stage == 1 ? 6 : 3, teacher, grade == layout.Grades ? kYes : kNo, kNo, kNo,
                            vocational ? kYes : kNo, xn, xq, QStringLiteral("0"), QStringLiteral("0"), kSystem, today});
                // Nothing is drawn for pupils when the store has no student table; the loop still
                // goes on to the next class.
                if (!students)
                    continue;
                for (int seat = 1; seat <= layout.PerClass; ++seat) {
                    // From here to the roll entry the statements draw in a fixed order, and moving
                    // one of them changes each pupil that follows.
                    const bool male = rnd.Below(2) == 0;
                    const int surname = rnd.Below(Surnames().size());
                    const PersonName name = MakeName(rnd, surname, 1 + rnd.Below(2));
                    // The father takes the child's surname index while the mother draws her own;
                    // parents always have two given characters, the child one or two.
                    const PersonName father = MakeName(rnd, surname, 2);
                    const PersonName mother = MakeName(rnd, rnd.Below(Surnames().size()), 2);
                    // Born in the twelve months before September of the year six before primary entry.
                    const QDate birth = QDate(primaryEntry - 7, 9, 1).addDays(rnd.Below(365));
                    // About 85 of 100 pupils have their household in the county. The others use
                    // one more draw to choose among the plan's other counties.
                    const bool local = rnd.Below(100) < 85;
                    const QString household = local ? county : otherCounties[rnd.Below(otherCounties.size())];
                    QString sfz;
                    // Builds region, birth date and a three-digit number, then appends the check
                    // character. Below(500) * 2 is even and a boy adds 1, so 123 becomes 247 for a
                    // boy and 246 for a girl. A number already given is drawn again, which moves
                    // the generator: a repeated walk needs the same set of earlier numbers to come
                    // out the same.
                    do {
                        const QString first17 = household + birth.toString(QStringLiteral("yyyyMMdd"))
                                                + QStringLiteral("%1").arg(rnd.Below(500) * 2 + (male ? 1 : 0), 3, 10, QLatin1Char('0'));
                        sfz = first17 + IdCardCheckChar(first17);
                    } while (idNumbers.contains(sfz));
                    // Recorded at once, so that later pupils of this county and of a county walked
                    // after it avoid the number.
                    idNumbers.insert(sfz);

                    QString town;
                    QString community;
                    // Only local households draw a town and a community; the reserved names for
                    // the others follow from the region code without a draw.
                    if (local) {
                        const Town& t = Towns()[rnd.Below(Towns().size())];
                        town = U(t.Name);
                        community = U(t.Communities[rnd.Below(t.Communities.size())].Text);
                    } else {
                        // Seen from county 470102, a household in 470121 shares "4701" and gives
                        // 0, one in 470202 shares "47" and gives 1, and one in 110101 gives 2. The
                        // longer prefix has to be tested first, since it implies the shorter one.
                        const int outside = household.startsWith(county.left(4)) ? 0
                                            : household.startsWith(county.left(2)) ? 1
                                                                                     : 2;
                        town = U(OutsideTowns()[outside].Text);
                        community = U(OutsideCommunities()[outside].Text);
                    }
                    const int serial = ++serials[entryYear];
                    // School code, entry year and four-digit serial: "102001", "2024" and 31 make
                    // "10200120240031".
                    const QString xh = xxdm + QString::number(entryYear) + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
                    QString xjfh;
                    QString xnbh;
                    // Primary and junior pupils are numbered by the year they entered primary
                    // school. County 470102, entry 2024, school index 0 and serial 31 give
                    // "X010224001031". The serial has three digits here, which suffices for the
                    // largest grade of 160 pupils.
                    if (layout.Stage < 3) {
                        xjfh = QStringLiteral("X") + county.mid(2, 4) + QStringLiteral("%1").arg(primaryEntry % 100, 2, 10, QLatin1Char('0'))
                               + sortNo + QStringLiteral("%1").arg(serial, 3, 10, QLatin1Char('0'));
                        // The same number with another leading letter; senior pupils keep this
                        // field empty.
                        xnbh = QStringLiteral("Y") + xjfh.mid(1);
                    } else {
                        // Senior pupils are numbered by entry into this school: 2024, exam code
                        // "470123" and serial 31 give "244701230031". A senior school in the plan
                        // therefore needs its ExamCode.
                        xjfh = QStringLiteral("%1").arg(entryYear % 100, 2, 10, QLatin1Char('0')) + school.ExamCode
                               + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
                    }
                    // The first two primary grades get "98", the rest of primary and the first
                    // junior grade "04", and the older pupils "03".
                    const QString zzmm = (njm == 11 || njm == 12) ? QStringLiteral("98")
                                         : (layout.Stage == 1 || njm == 21) ? QStringLiteral("04")
                                                                            : QStringLiteral("03");
                    // Nine in ten get "01" with a single draw; the others draw a second time among
                    // the remaining 55 entries.
                    const QString nation = rnd.Below(10) < 9 ? QStringLiteral("01") : U(Nationalities()[1 + rnd.Below(55)].Code);
                    // Drawn in the order the row has always drawn them, so every county stays as it was.
                    const bool farming = rnd.Below(2) == 0;
                    // Two fixed digits and nine drawn ones make an eleven-digit number.
                    const QString phone = QStringLiteral("13") + rnd.Digits(9);
                    const int houseNo = 1 + rnd.Below(200);
                    // Drawn although a dry walk does not store it, since the next pupil's draws
                    // start after these four.
                    const QString studentGuid = rnd.Guid();
                    const QString bnbh = QStringLiteral("%1").arg(seat, 2, 10, QLatin1Char('0'));
                    // Filled before the check for a store, so that DemoRoll gets its students from
                    // a walk that writes nothing.
                    if (roll)
                        roll->append({xh, name.Name, sfz, xxdm, school.Name, QString::number(njm), bjbh, bjmc, xjfh, bnbh, household});
                    // All draws for this pupil are done by now. Nothing below may use the
                    // generator, or a walk without a store would no longer match a real build.
                    if (!db)
                        continue;
                    // The values follow the column order of studentInsert. The household's region
                    // is written twice, as HKSXM and SXM, and the father also serves as guardian
                    // with his name and the relation "父亲".
                    db->Run(studentInsert,
                           {xh, name.Name, name.Py, male ? QStringLiteral("0") : QStringLiteral("1"),
                            db->ToDb(ColumnType::Date, birth), sfz, nation, zzmm,
                            farming ? QStringLiteral("1") : QStringLiteral("2"), household, town, community, household,
                            QStringLiteral("0"), QStringLiteral("00"),
                            // A compulsory-stage pupil of another county's household enters from outside
                            // the school's area, as the register's own rule asks, so that every seeded
                            // pupil can be saved as he stands.
                            local || layout.Stage > 2 ? QStringLiteral("施教区内") : QStringLiteral("施教区外"), father.Name,
                            mother.Name,
                            father.Name, QStringLiteral("父亲"), phone,
                            plan.Name + town + QStringLiteral("%1号").arg(houseNo), QStringLiteral("471000"),
                            kNo, kYes, xxdm, QString::number(njm), bjbh, bjmc, bnbh,
                            xjfh, xnbh, QString::number(entryYear), county, QStringLiteral("01"), kNo, QStringLiteral("0"),
                            QStringLiteral("0"), studentGuid, kSystem, today});
                }
            }
        }
    }
}

// Each login's hash of its digest with the password, the logins spread over the machine's cores.
QStringList HashPasswords(const QStringList& logins, const QString& password)
{
    QStringList hashes;
    // Sized before the threads start, so each worker writes to an element of its own and the list
    // is never reallocated under them; the results need no lock.
    hashes.resize(logins.size());
    // Hands out the next login index atomically. A thread that finishes early simply takes
    // another, and no index is given twice.
    std::atomic<int> next{0};
    // An exception that left a thread's function would end the process, so it is kept here and
    // thrown again in the calling thread. If several occur, the last one stored is reported.
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto work = [&]() {
        for (int i = next++; i < logins.size(); i = next++) {
            try {
                hashes[i] = HashPasswordDigest(LoginDigest(logins[i], password));
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                failure = std::current_exception();
            }
        }
    };
    // hardware_concurrency may answer 0 when the count is unknown, and the lower bound turns that
    // into one. There are no more threads than logins, as more would find no work.
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, int(logins.size()));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does its share through work() below; with one thread
    // the pool stays empty.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    // Joined before any exception is thrown again: destroying a thread that is still joinable ends
    // the process, and the workers use locals of this function.
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    return hashes;
}

// What a prepared file must have been made for: the schema's tables, columns, keys and indexes and
// the county, as a 31-bit number (SQLite's user_version).
int PreparedStamp(const Schema& schema, const QString& county)
{
    // SHA-1 serves only as a fingerprint here. Just the schema and the county go in, not the rows,
    // so changed demo rows leave the stamp as it was.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(county.toUtf8());
    for (const TableDef& t : schema.Tables()) {
        QString text = QLatin1Char('\n') + t.Name;
        // Type, size, null rule and default all count, as does the column order, so even a longer
        // text column makes existing prepared files unusable until they are made again.
        for (const ColumnDef& c : t.Columns)
            text += QStringLiteral("|%1:%2:%3:%4:%5").arg(c.Name).arg(int(c.Type)).arg(c.Size).arg(c.NotNull).arg(c.Default.toString());
        text += u'|' + t.PrimaryKey.join(u',');
        for (const QStringList& u : t.UniqueKeys)
            text += QStringLiteral("|U") + u.join(u',');
        for (const QStringList& x : t.Indexes)
            text += QStringLiteral("|X") + x.join(u',');
        for (const QStringList& x : t.PrefixIndexes)
            text += QStringLiteral("|P") + x.join(u',');
        for (const auto& [name, expression] : t.ExpressionIndexes)
            text += QStringLiteral("|E") + name + u'=' + expression;
        hash.addData(text.toUtf8());
    }
    const QByteArray digest = hash.result();
    return int((quint32(quint8(digest[0])) << 24 | quint32(quint8(digest[1])) << 16 | quint32(quint8(digest[2])) << 8
                | quint32(quint8(digest[3])))
               & 0x7fffffffU);
}

sqlite3* SqliteOf(Store& db)
{
    // Qt hands out the driver's native handle as a variant, and its type name has to be checked
    // before the cast. Null tells the callers that the store runs on another engine. The handle
    // still belongs to the connection and must not be closed here.
    const QVariant handle = db.Connection().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// One integer pragma of an open SQLite file.
int PragmaValue(sqlite3* db, const char* pragma)
{
    sqlite3_stmt* stmt = nullptr;
    // Stays -1 when the statement cannot be prepared or gives no row; callers need no separate
    // error path, since no stamp has that value.
    int value = -1;
    if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int(stmt, 0);
    // Also right after a failed prepare, which leaves stmt null: finalizing null does nothing.
    sqlite3_finalize(stmt);
    return value;
}

// True when no table of the store holds a row.
bool AllTablesEmpty(Store& db)
{
    QStringList tables;
    // SQLite is asked for its real tables, including ones the schema does not know, because the
    // page copy replaces the whole database. Their names are quoted, as they may be anything.
    if (db.Engine() == DbEngine::SQLite) {
        for (const QVariantList& t :
             db.Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")))
            tables.append(QLatin1Char('"') + t.value(0).toString() + QLatin1Char('"'));
    } else {
        // On other engines only the schema's tables are written, so only those that already exist
        // are checked.
        for (const TableDef& t : db.GetSchema().Tables()) {
            if (db.TableExists(t.Name))
                tables.append(t.Name);
        }
    }
    for (const QString& t : tables) {
        // One row is enough to decide, so nothing is counted.
        if (db.Rows(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(t)).size() > 0)
            return false;
    }
    return true;
}

// One column of a prepared file's row as the value the store binds.
QVariant SqliteValue(sqlite3_stmt* stmt, int column)
{
    // Goes by the type of the stored value, not of the declared column, as SQLite may hold
    // different types in one column. A null becomes an invalid QVariant.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)), sqlite3_column_bytes(stmt, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column));
    default: return QVariant();
    }
}

// One table's rows as multi-row INSERTs through the store.
bool InsertTableRows(sqlite3_stmt* stmt, Store& db, const TableDef& t, const QStringList& columns, const QString& list)
{
    // The placeholders of one row, repeated for each row of a statement. Three columns give
    // "(?,?,?)", and a table with 40 columns gets 2000 / 40 = 50 rows per statement.
    const QString row = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    // Bound values per statement stay well under the engine's limit of 65,535.
    const int perStatement = qMax(1, 2000 / int(columns.size()));
    QVariantList binds;
    int rows = 0;
    // Sends the collected rows and starts over. It returns early with no rows, because VALUES with
    // an empty list is not valid SQL; this happens for an empty table or when the last statement
    // was exactly full.
    const auto flush = [&] {
        if (rows == 0)
            return;
        db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(t.Name, list, QStringList(rows, row).join(QLatin1Char(','))),
                binds);
        binds.clear();
        rows = 0;
    };
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < columns.size(); ++i)
            binds.append(SqliteValue(stmt, i));
        if (++rows == perStatement)
            flush();
    }
    // The loop also ends when reading fails, and only SQLITE_DONE means that the table was read to
    // its end. The caller then gives up before its commit.
    if (step != SQLITE_DONE) {
        qWarning("demo: the prepared database could not be read: %s", sqlite3_errmsg(sqlite3_db_handle(stmt)));
        return false;
    }
    // Writes the remaining rows that did not fill a whole statement.
    flush();
    return true;
}

// The PostgreSQL connection behind the store's connection of this thread, or null.
PGconn* PostgresOf(Store& db)
{
    return PostgresConnection(db.Connection());
}

// One value of a row in COPY's text format: \N for null, bytes as bytea's hex, texts with COPY's
// own escapes for the backslash and the line and field separators.
void AppendCopyValue(QByteArray& line, sqlite3_stmt* stmt, int column, ColumnType type)
{
    const int kind = sqlite3_column_type(stmt, column);
    // Tested first, so that a null in a blob column is written as null and not as an empty byte
    // string.
    if (kind == SQLITE_NULL) {
        line += "\\N";
        return;
    }
    if (type == ColumnType::Blob) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        // Writes two backslashes and an x: COPY reduces the pair to one, and the bytea input then
        // sees its hex prefix. The bytes 01 ff are sent as \\x01ff.
        line += "\\\\x";
        line += QByteArray::fromRawData(bytes, sqlite3_column_bytes(stmt, column)).toHex();
        return;
    }
    if (kind == SQLITE_FLOAT) {
        // Seventeen significant digits are enough to read back exactly the same double.
        line += QByteArray::number(sqlite3_column_double(stmt, column), 'g', 17);
        return;
    }
    // Integers pass through here as well, since SQLite converts them to text on request. An empty
    // text adds nothing to the line and so stays different from a null.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    for (int i = 0; i < size; ++i) {
        // An unescaped tab or line break inside a value would be read as the end of the field or
        // row. The bytes of other UTF-8 characters never equal these four and pass unchanged.
        switch (text[i]) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += text[i];
        }
    }
}

// One table's rows into PostgreSQL with COPY on the store's own connection, inside its open
// transaction. Multi-row INSERTs of the same rows spent most of their time in the server's parsing
// of every literal; COPY streams them.
bool CopyTableRowsIn(PGconn* pg, sqlite3_stmt* stmt, const TableDef& t, const QString& list)
{
    const Libpq& pq = *LoadedLibpq();
    const QByteArray command = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(t.Name, list).toUtf8();
    // Once this is accepted the connection is in copy mode and takes no other command until the
    // copy is ended and its results are read.
    PGresult* started = pq.Exec(pg, command.constData());
    const bool copying = pq.ResultStatus(started) == PGRES_COPY_IN;
    pq.Clear(started);
    if (!copying) {
        qWarning("demo: COPY into %s refused: %s", qPrintable(t.Name), pq.ErrorMessage(pg));
        return false;
    }
    QByteArray buffer;
    bool sent = true;
    int step = SQLITE_ROW;
    // sent is tested first, so a failed send stops the reading. step then still says SQLITE_ROW,
    // and the copy counts as incomplete below.
    while (sent && (step = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < int(t.Columns.size()); ++i) {
            if (i > 0)
                buffer += '\t';
            AppendCopyValue(buffer, stmt, i, t.Columns.at(i).Type);
        }
        buffer += '\n';
        // Rows are collected to about one mebibyte (1 << 20 bytes) before they are sent, so that a
        // large table is neither sent row by row nor held in memory whole.
        if (buffer.size() >= (1 << 20)) {
            sent = pq.PutCopyData(pg, buffer.constData(), int(buffer.size())) == 1;
            buffer.clear();
        }
    }
    // The last, partly filled buffer; an empty table has none to send.
    if (sent && !buffer.isEmpty())
        sent = pq.PutCopyData(pg, buffer.constData(), int(buffer.size())) == 1;
    const bool read = step == SQLITE_DONE;
    // A row that could not be read ends the copy with an error, so that nothing half is kept.
    pq.PutCopyEnd(pg, sent && read ? nullptr : "the prepared rows could not be read");
    bool ok = sent && read;
    // Reads results until there are no more, even after an error, because the connection accepts
    // no new command before that. The server reports here whether it took the rows, so a
    // constraint failure shows up only now.
    while (PGresult* r = pq.GetResult(pg)) {
        if (pq.ResultStatus(r) != PGRES_COMMAND_OK) {
            qWarning("demo: COPY into %s failed: %s", qPrintable(t.Name), pq.ResultErrorMessage(r));
            ok = false;
        }
        pq.Clear(r);
    }
    return ok;
}

// Another engine cannot take the file's pages: it takes its rows, table by table, in one
// transaction (the file's dates are ISO text, which the engine reads as dates): PostgreSQL through
// COPY, any other many rows to a statement. Identity columns then continue after the copied keys.
bool CopyPreparedRows(sqlite3* source, Store& db)
try {
    // The tables have to exist before rows can be copied; only the copying itself runs inside the
    // transaction below.
    CreateSchema(db, db.GetSchema());
    Transaction tx(db);
    PGconn* pg = PostgresOf(db);
    for (const TableDef& t : db.GetSchema().Tables()) {
        QStringList columns;
        for (const ColumnDef& c : t.Columns)
            columns.append(c.Name);
        // The columns are named in schema order for both reading and writing, so the physical
        // column order of the file does not matter.
        const QString list = columns.join(QStringLiteral(", "));
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(source, QStringLiteral("SELECT %1 FROM %2").arg(list, t.Name).toUtf8().constData(), -1, &stmt,
                               nullptr)
            != SQLITE_OK) {
            qWarning("demo: the prepared database lacks %s: %s", qPrintable(t.Name), sqlite3_errmsg(source));
            return false;
        }
        // Bound to the loop body, so the statement is finalized after each table and on the early
        // returns as well.
        const auto finish = qScopeGuard([stmt] { sqlite3_finalize(stmt); });
        if (pg) {
            if (!CopyTableRowsIn(pg, stmt, t, list))
                return false;
        } else if (!InsertTableRows(stmt, db, t, columns, list)) {
            return false;
        }
        // With false as third argument the sequence gives out the set value itself next: a largest
        // key of 41 leads to 42, and an empty table starts at 1. The names are lowered because
        // PostgreSQL folds unquoted names that way.
        if (const ColumnDef* identity = t.IdentityColumn())
            db.Rows(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), COALESCE(MAX(%2), 0) + 1, false) FROM %1")
                        .arg(t.Name.toLower(), identity->Name.toLower()));
    }
    // Reached only when each table was copied completely; the failing paths return before it.
    tx.Commit();
    return true;
} catch (const AppError& e) {
    qWarning("demo: the prepared rows were not copied: %s", qPrintable(e.message()));
    return false;
}


// What a copy of a prepared file needs before it is a county of today: the generator stamps rows
// with the day it runs, so a file made on another day says today, as a county generated now would;
// the accounts get the password (Later: no hash, the file's are of the build's password).
void FinishPreparedCopy(Store& db, const QDate& madeOn, const QString& password, DemoPasswords passwords)
{
    const QDate today = QDate::currentDate();
    // Nothing moves for a file made today or when the stored day is not a valid date.
    if (madeOn.isValid() && madeOn != today) {
        Transaction tx(db);
        const QVariant from = db.ToDb(ColumnType::Date, madeOn);
        const QVariant to = db.ToDb(ColumnType::Date, today);
        for (const TableDef& t : db.GetSchema().Tables()) {
            for (const ColumnDef& c : t.Columns) {
                // Only date columns that hold exactly the day of making are changed, so birth
                // dates and other fixed days keep their values.
                if (c.Type == ColumnType::Date)
                    db.Exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(t.Name, c.Name), {to, from});
            }
        }
        // Settings that hold a day (the exam's periods around the day the county was made) move
        // by as many days.
        const QString settings = QLatin1String(core::kConfigTable);
        const QString form = QStringLiteral("yyyy/MM/dd");
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT CONFIG_KEY, CONFIG_VALUE FROM %1").arg(settings))) {
            const QDate day = QDate::fromString(r.value(1).toString(), form);
            // Settings that are no full date in this form are left alone, the school year
            // "2024/2025" among them. With three days between making and today, "2025/03/10"
            // becomes "2025/03/13".
            if (day.isValid())
                db.Exec(QStringLiteral("UPDATE %1 SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?").arg(settings),
                        {day.addDays(madeOn.daysTo(today)).toString(form), r.value(0)});
        }
        tx.Commit();
    }
    // Runs after the dates are committed, since SetDemoPasswords opens a transaction of its own.
    // With a value that is neither Now nor Later the file's hashes stay as they are.
    if (passwords == DemoPasswords::Now)
        SetDemoPasswords(db, password);
    else if (passwords == DemoPasswords::Later)
        // the file's hashes are of the build's password: none may sign in until SetDemoPasswords
        db.Exec(QStringLiteral("UPDATE %1 SET USER_PWD_HASH = '' WHERE USER_PWD_HASH <> ''").arg(QLatin1String(core::kUserTable)));
}

} // namespace

// Returns an SQL condition, not rows. JSBH exists only in some schemas, and without it each
// account qualifies. COALESCE makes a null count as empty, so that the condition and its negation
// in SetDemoPasswords together cover all accounts.
QString DemoSignInAccounts(Store& db)
{
    const TableDef* users = db.GetSchema().Table(QLatin1String(core::kUserTable));
    return users && users->Column(QStringLiteral("JSBH")) ? QStringLiteral("COALESCE(JSBH, '') = ''") : QStringLiteral("1 = 1");
}

void SetDemoPasswords(Store& db, const QString& password)
{
    if (password.isEmpty())
        throw AppError(QStringLiteral("演示数据的密码不能为空"));
    // The position in this list ties account, login and hash together through the rest of the
    // function.
    const QList<QVariantList> accounts =
        db.Rows(QStringLiteral("SELECT USER_ID, USER_NM FROM %1 WHERE %2 ORDER BY USER_ID").arg(QLatin1String(core::kUserTable), DemoSignInAccounts(db)));
    QStringList logins;
    for (const QVariantList& a : accounts)
        logins.append(a.value(1).toString());
    // Done before the transaction begins, because hashing is slow and would hold the write lock
    // all that time.
    const QStringList hashes = HashPasswords(logins, password);
    Transaction tx(db);
    QSqlQuery update =
        db.Prepare(QStringLiteral("UPDATE %1 SET USER_PWD_HASH = ? WHERE USER_ID = ?").arg(QLatin1String(core::kUserTable)));
    for (int i = 0; i < accounts.size(); ++i)
        db.Run(update, {hashes[i], accounts[i].value(0)});
    // No other account keeps a hash of another password (a copied file's).
    db.Exec(QStringLiteral("UPDATE %1 SET USER_PWD_HASH = '' WHERE NOT (%2)").arg(QLatin1String(core::kUserTable), DemoSignInAccounts(db)));
    tx.Commit();
}

// Returns the path of the first prepared file found, or an empty string. The callers that copy
// take an empty path to mean that there is nothing to copy.
QString PreparedDemoFile(const QString& county)
{
    if (!IsDemoCounty(county))
        return QString();
    const QString name = QStringLiteral("/demo/%1.db").arg(county);
    QStringList folders;
    // The program's folder is known only once a QCoreApplication exists. It is searched before the
    // build folder, so an installed file wins.
    if (QCoreApplication::instance())
        folders.append(QCoreApplication::applicationDirPath());
#ifdef TEQA_BUILD_DIR
    folders.append(QString::fromUtf8(TEQA_BUILD_DIR));
#endif
    for (const QString& folder : folders) {
        if (QFileInfo(folder + name).isFile())
            return folder + name;
    }
    return QString();
}

// Moves the write-ahead log into the database file and cuts the log to zero length, so the file
// alone holds the data. On other engines it does nothing. Call it after the commit, not inside a
// transaction.
void CheckpointDatabase(Store& db)
{
    if (db.Engine() == DbEngine::SQLite)
        db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void SealPreparedDemo(Store& db, const QString& county)
{
    if (db.Engine() != DbEngine::SQLite)
        throw AppError(QStringLiteral("只有SQLite数据库可以作为演示数据的模板"));
    // The stamp that both ways of copying compare with their own schema and county before they use
    // the file.
    db.Exec(QStringLiteral("PRAGMA user_version = %1").arg(PreparedStamp(db.GetSchema(), county)));
    // The day of making is stored as a Julian day number, which fits the 32-bit field: 1 January
    // 2000 is 2451545. FinishPreparedCopy uses it to find the dates to move.
    db.Exec(QStringLiteral("PRAGMA application_id = %1").arg(QDate::currentDate().toJulianDay()));
    CheckpointDatabase(db);
    // A copy is one file: readers of the template need no WAL or shared-memory file beside it.
    db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

bool CopyPreparedDemo(Store& db, const QString& file, const QString& county, const QString& password,
                      DemoPasswords passwords)
{
    // An empty password is an error of the caller and throws, while a file that is missing or does
    // not fit returns false, so that the caller can generate the county instead.
    if (password.isEmpty())
        throw AppError(QStringLiteral("演示数据的密码不能为空"));
    if (file.isEmpty() || !IsDemoCounty(county))
        return false;
    sqlite3* target = SqliteOf(db);
    // A SQLite store without a native handle cannot take pages, and the copy would replace
    // whatever the store holds, so it must be empty.
    if ((db.Engine() == DbEngine::SQLite && !target) || !AllTablesEmpty(db))
        return false;
    sqlite3* source = nullptr;
    // Captured by reference, since the handle is set only by the next call. SQLite may return a
    // handle even when opening fails, and that one has to be closed too.
    const auto closeSource = qScopeGuard([&source] { sqlite3_close(source); });
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
    if (PragmaValue(source, "PRAGMA user_version") != PreparedStamp(db.GetSchema(), county))
        return false; // made for another schema or county: generate instead
    // Read from the source before anything is copied; the copy's own field is reset further down.
    const QDate madeOn = QDate::fromJulianDay(PragmaValue(source, "PRAGMA application_id"));

    // No SQLite handle means another engine, which gets the rows table by table instead of the
    // pages.
    if (!target) {
        if (!CopyPreparedRows(source, db))
            return false;
    } else {
        // The copy goes straight into the file under a rollback journal (of the empty database's few
        // pages): through the WAL every page would be written twice, the second time by a checkpoint.
        // With another connection open the mode stays WAL, and the copy is as safe, only slower.
        sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        // Runs on each way out of this branch, so WAL mode is back before FinishPreparedCopy
        // changes the rows.
        const auto backToWal = qScopeGuard([target] { sqlite3_exec(target, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr); });
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        if (!backup)
            return false;
        // -1 copies all remaining pages in a single step, so there is no loop and no moment at
        // which others could write in between.
        const int stepped = sqlite3_backup_step(backup, -1);
        // Must be called whatever the step returned, as it releases the backup object. Both
        // results are checked below.
        const int finished = sqlite3_backup_finish(backup);
        if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
            qWarning("demo: the prepared database %s was not copied: %s", qPrintable(file), sqlite3_errmsg(target));
            return false;
        }
        // The page copy brought the template's stamp along. It is reset so that the filled
        // database does not pass for a template itself.
        db.Exec(QStringLiteral("PRAGMA user_version = 0"));
        db.Exec(QStringLiteral("PRAGMA application_id = 0"));
    }

    // The copy is complete by now; what is left is the same adjustment that Place makes to its
    // file.
    FinishPreparedCopy(db, madeOn, password, passwords);
    CheckpointDatabase(db);
    return true;
}

namespace {

// The bytes of one file into a new one, in the kernel, unsynced: the caller syncs the copy once it
// has changed it. The copy's writeback is started before it returns, so that the disk writes it
// while the caller changes it and the sync waits for less.
bool CopyFileUnsynced(const QString& from, const QString& to)
{
    // On failure a partly written target may remain; the constructor that calls this then removes
    // it through Discard.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const auto closeIn = qScopeGuard([in] { ::close(in); });
    // O_EXCL refuses a file that already exists, so the copy never mixes with older contents.
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        return false;
    // The guard works on failing paths as well; starting the writeback does not wait for the disk.
    const auto closeOut = qScopeGuard([out] {
        ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(out);
    });
    // The prepared file may be installed read-only; the copy is written.
    if (::fchmod(out, 0644) != 0)
        return false;
    for (;;) {
        // With null offsets the kernel reads and moves the positions of both files. If it stops
        // half-way, the buffer loop below goes on from the same place instead of starting again.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These codes mean that the kernel or this pair of file systems cannot do the copy, and
        // lead to the plain loop. Any other error is a real failure.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break; // a file system that cannot: through a buffer
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take less than asked: if 40000 of 65536 bytes are taken, the next round offers
        // the other 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                return false;
            // An interrupted write returns -1, which is counted as no progress and tried again.
            done += std::max<ssize_t>(w, 0);
        }
    }
}

// The flags let it open a directory as well as a file. A read-only descriptor is enough, since
// fsync writes out the file's pending data whoever wrote it.
bool SyncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void RemoveWithJournals(const QString& path)
{
    // The empty suffix is the database file itself. Removing a name that does not exist merely
    // returns false, which is ignored.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

// Only makes the copy; checking, changing and publishing it is the work of Place. When there is
// nothing to copy, the target exists or copying fails, m_part stays or becomes empty, and Place
// then returns false.
PreparedDemoCopy::PreparedDemoCopy(const QString& target, const QString& file) : m_target(target)
{
    if (file.isEmpty() || QFileInfo::exists(target))
        return;
    // Made whole beside the target under a name of this process, then renamed into place: an
    // interrupted start leaves no file a second start would take for a filled county. Until then no
    // one else opens it, so its changes need no journal on disk, and the copy and the changes are
    // synced once, together.
    m_part = QStringLiteral("%1.%2.part").arg(target).arg(QCoreApplication::applicationPid());
    RemoveWithJournals(m_part); // left by an earlier start of this process id
    if (!CopyFileUnsynced(file, m_part))
        Discard();
}

// Removes a copy that was never placed; after a successful Place there is nothing left to remove.
PreparedDemoCopy::~PreparedDemoCopy()
{
    Discard();
}

// May be called repeatedly: clearing m_part marks that this object no longer has a file.
void PreparedDemoCopy::Discard()
{
    if (!m_part.isEmpty())
        RemoveWithJournals(m_part);
    m_part.clear();
}

bool PreparedDemoCopy::Place(SchemaPtr schema, const QString& county, const std::function<void(Store&)>& alsoMake)
{
    if (m_part.isEmpty() || !IsDemoCounty(county))
        return false;
    // Each return below drops the part file, so a second Place on the same object finds nothing.
    // After the rename m_part is empty and the guard does nothing.
    const auto discard = qScopeGuard([this] { Discard(); });
    {
        // The inner block ends the store's life before the file is synced and renamed; no
        // connection may still have it open under the old name.
        StoreOptions unpublished;
        unpublished.Unpublished = true;
        const std::unique_ptr<Store> db = Store::Open(m_part, schema, unpublished);
        // The copy's stamp is the prepared file's: made for another schema or county, it is not placed.
        if (db->Scalar(QStringLiteral("PRAGMA user_version")).toInt() != PreparedStamp(*schema, county))
            return false;
        // Has to be read before application_id is set to 0 below.
        const QDate madeOn = QDate::fromJulianDay(db->Scalar(QStringLiteral("PRAGMA application_id")).toLongLong());
        // The password is empty because Later never uses it: the accounts end up without a hash,
        // and SetDemoPasswords has to be called before anyone can sign in.
        FinishPreparedCopy(*db, madeOn, QString(), DemoPasswords::Later);
        db->Exec(QStringLiteral("PRAGMA user_version = 0"));
        db->Exec(QStringLiteral("PRAGMA application_id = 0"));
        // Runs on the unpublished copy, so whatever it adds appears together with the target file
        // or not at all.
        if (alsoMake)
            alsoMake(*db);
        // Every later opening is in WAL mode; switched here it costs no journal and no sync.
        db->Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    // The contents must be on disk before the name is: after a crash a renamed but unsynced file
    // could be found incomplete under the target name.
    if (!SyncPath(m_part, O_RDONLY))
        return false;
    // Never over a database another start placed meanwhile.
    if (::renameat2(AT_FDCWD, QFile::encodeName(m_part).constData(), AT_FDCWD, QFile::encodeName(m_target).constData(),
                    RENAME_NOREPLACE)
        != 0)
        return false;
    // The file now belongs to the target name, so the guard and the destructor must not touch it
    // any more.
    m_part.clear();
    // The name as durable as the file.
    SyncPath(QFileInfo(m_target).absolutePath(), O_RDONLY | O_DIRECTORY);
    // The result of syncing the folder is not checked, because the database is in place already.
    return true;
}

bool PlacePreparedDemo(const QString& target, const QString& file, SchemaPtr schema, const QString& county,
                       const std::function<void(Store&)>& alsoMake)
{
    // The temporary object lives until the end of this statement, so a copy that could not be
    // placed is removed before the function returns.
    return PreparedDemoCopy(target, file).Place(std::move(schema), county, alsoMake);
}

QList<DemoStudent> DemoRoll(const QString& county)
{
    if (!IsDemoCounty(county))
        return {};
    // The walks of BuildDemoCounty: the home county's first, whose identity-card numbers the
    // neighbour never gives again; each county's accounts take their GUIDs before the students.
    QSet<QString> idNumbers;
    QList<DemoStudent> roll;
    const auto walk = [&](const QString& code, QList<DemoStudent>* into) {
        const CountyPlan plan = PlanOf(code);
        DemoRandom rnd(plan.Seed);
        // Skips the GUIDs of the accounts written before the students. Those in Late come after
        // them in the sequence and do not matter here.
        for (int i = 0; i < plan.Accounts.size(); ++i)
            rnd.Guid();
        InsertOrganisationAndStudents(nullptr, plan, rnd, QVariant(), idNumbers, into);
    };
    // The home walk runs in either case, since it fills idNumbers; its pupils are collected only
    // when they are the ones asked for.
    walk(QLatin1String(kCounty), county == QLatin1String(kCounty) ? &roll : nullptr);
    if (county != QLatin1String(kCounty))
        walk(county, &roll);
    return roll;
}

QString demo::SchoolCode(const QString& county, int n)
{
    // The last three digits of the county and the school's number: county 470102 and number 7 give
    // "102007". The number must stay below 1000 to keep six characters.
    return county.right(3) + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

bool IsDemoCounty(const QString& county)
{
    return county == QLatin1String(kCounty) || county == QLatin1String(kNeighbourCounty);
}

// Returns true when it has filled the store and false when the store already has accounts or a
// bureau; a wrong county or an empty password throws. Rows are written in one transaction.
bool BuildDemoCounty(Store& db, const QString& password, const DemoSeeder& seed, const QString& county,
                     DemoPasswords passwords)
{
    if (password.isEmpty())
        throw AppError(QStringLiteral("演示数据的密码不能为空"));
    if (!IsDemoCounty(county))
        throw AppError(QStringLiteral("没有县区%1的演示数据").arg(county));
    // Comes before the first count, which needs the tables to exist.
    CreateSchema(db, db.GetSchema());
    const auto filled = [&db]() {
        const auto count = [&db](const char* table) {
            return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
        };
        return count(core::kUserTable) > 0 || count(core::kBureauTable) > 0;
    };
    // A cheap early exit that spares the slow hashing; the decisive check is repeated inside the
    // transaction.
    if (filled())
        return false;

    const CountyPlan plan = PlanOf(county);
    // Hash before the write transaction, each account once: Argon2id is slow on purpose.
    QStringList logins;
    // Both account lists are hashed in one run. The order, Accounts before Late, is what the split
    // below depends on.
    for (const PlannedAccount& a : plan.Accounts + plan.Late)
        logins.append(a.LoginName);
    // For Later each login gets an empty hash, so the lists keep their length and the accounts are
    // written the same way.
    const QStringList allHashes =
        passwords == DemoPasswords::Later ? QStringList(logins.size(), QString()) : HashPasswords(logins, password);
    // The home county has seven accounts in each list, so the first seven hashes belong to
    // Accounts and the rest to Late.
    const QStringList hashes = allHashes.mid(0, plan.Accounts.size());
    const QStringList lateHashes = allHashes.mid(plan.Accounts.size());

    // The identity-card numbers of the counties built before this one are never given again: the
    // neighbour county walks the home county's generator first.
    QSet<QString> idNumbers;
    if (county != QLatin1String(kCounty)) {
        const CountyPlan home = PlanOf(QLatin1String(kCounty));
        // A generator of its own, so that this walk does not disturb the county's sequence. It
        // skips the accounts' GUIDs first, exactly as a real build of the home county uses them.
        DemoRandom walk(home.Seed);
        for (int i = 0; i < home.Accounts.size(); ++i)
            walk.Guid();
        InsertOrganisationAndStudents(nullptr, home, walk, QVariant(), idNumbers);
    }

    DemoRandom rnd(plan.Seed);
    // Stamped into the rows as the day of entry. FinishPreparedCopy later looks for this value to
    // turn a copied file's day into the current one.
    const QVariant today = db.ToDb(ColumnType::Date, QDate::currentDate());
    Transaction tx(db);
    // Checked again because hashing took time, in which another process may have filled the same
    // database.
    if (filled())
        return false; // filled by someone else meanwhile

    InsertCodeTables(db);
    Insert(db, QLatin1String(core::kBureauTable),
           {QStringLiteral("SXM"), QStringLiteral("JYJMC"), QStringLiteral("SJSXM"), QStringLiteral("LRR"), QStringLiteral("LRRQ")},
           {county, plan.BureauName, QLatin1String(kCity), kSystem, today});
    InsertSchools(db, plan, today);

    const QList<QPair<const char*, QString>> settings{
        {core::kCfgSchoolYear, U(kSchoolYear)},    {core::kCfgTerm, U(kTerm)},
        {core::kCfgProvince, QLatin1String(kProvince)}, {core::kCfgCounty, county},
        {core::kCfgSelectRegion, kNo},            {core::kCfgSameCity, kNo},
    };
    // The settings go in as text, with the county being built as the one this server serves.
    for (const auto& s : settings)
        Insert(db, QLatin1String(core::kConfigTable), {QStringLiteral("CONFIG_KEY"), QStringLiteral("CONFIG_VALUE")},
               {QLatin1String(s.first), s.second});
    InsertCodeTableList(db);

    QSqlQuery userInsert = PrepareInsert(db, QLatin1String(core::kUserTable),
                                         {QStringLiteral("USER_ID"), QStringLiteral("USER_NM"), QStringLiteral("USER_FULL_NM"),
                                          QStringLiteral("USERLXM"), QStringLiteral("XXDM"), QStringLiteral("SXM"),
                                          QStringLiteral("SFUSE"), QStringLiteral("USER_PWD_HASH")});
    const auto insertAccounts = [&](const QList<PlannedAccount>& accounts, const QStringList& accountHashes) {
        for (int i = 0; i < accounts.size(); ++i) {
            const PlannedAccount& a = accounts[i];
            // The GUID is the only draw per account, four steps of the generator. DemoRoll and the
            // home walk above repeat just this, so another draw here would have to be added there
            // too.
            db.Run(userInsert, {rnd.Guid(), a.LoginName, a.FullName, a.Kind, a.Unit, county, kYes, accountHashes[i]});
        }
    };
    // The order of these three calls fixes the sequence: accounts, then students, then the late
    // accounts, whose GUIDs therefore cannot change any pupil.
    insertAccounts(plan.Accounts, hashes);
    InsertOrganisationAndStudents(&db, plan, rnd, today, idNumbers);
    insertAccounts(plan.Late, lateHashes);
    // The caller's own rows join the same transaction; an exception from there leaves before the
    // commit.
    if (seed)
        seed(db);
    tx.Commit();
    // Runs after the commit, when the log can be moved into the database file.
    CheckpointDatabase(db);
    return true;
}

} // namespace server
