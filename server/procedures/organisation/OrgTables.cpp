// The organisation's tables, its code tables and its demo rows.
#include "server/procedures/organisation/Organisation.h"

#include "server/procedures/ProcSupport.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "protocol/SchoolCode.h"

namespace server::procs {

namespace {

// One row of a code table. Both pointers refer to string literals, so nothing is owned or freed.
// Text holds Chinese and has to be read with QString::fromUtf8; Code is plain ASCII and goes
// through QLatin1String.
struct Code {
    const char* Code;
    const char* Text;
};

// A code table with its rows. Table is the bare code, from which the seeding builds both table and
// column names: BJLX stands for table MB_BJLX with columns BJLXM and BJLXSM. Name is the Chinese
// title the table is listed under.
struct CodeTable {
    const char* Table;
    const char* Name;
    // The two sizes become column widths when the schema is built, so they must hold the longest
    // entry of Rows: 2 for codes like "01", 1 for codes like "1".
    int CodeSize;
    int TextSize;
    QList<Code> Rows;
};

// The code tables the organisation's and the kindergarten's pages bind, with their rows (the
// stages "XD" come with the record areas' code tables).
const QList<CodeTable>& CodeTables()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The schema and the demo seeding both walk this list: an entry added here gets
    // its table from the one and its rows from the other.
    static const QList<CodeTable> tables{
        {"BJLX", "班级类型", 2, 20,
         {{"01", "普通班"}, {"02", "重点班"}, {"03", "实验班"}, {"04", "职业班"}, {"21", "盲生班"}, {"22", "聋哑班"},
          {"23", "弱智班"}, {"31", "工读班"}}},
        {"FSBLX", "复式班类型", 1, 20, {{"1", "二级复式"}, {"2", "三级复式"}, {"3", "四级复式"}}},
        {"DQXZ", "地区性质", 1, 20, {{"1", "城市"}, {"2", "县镇"}, {"3", "农村"}}},
        {"BXXZ", "办学类别", 1, 20, {{"1", "教育部门办"}, {"2", "其他部门办"}, {"3", "民办"}}},
        {"XXSZD", "所在地性质", 1, 20, {{"1", "城区"}, {"2", "镇区"}, {"3", "乡村"}, {"9", "其他"}}},
        {"YJNZ", "义务教育年制", 1, 20, {{"1", "六三制"}, {"2", "五四制"}}},
        {"ZDJB", "重点高中级别", 1, 20, {{"1", "一般高中"}, {"2", "省一级重点高中"}, {"3", "省二级重点高中"}, {"4", "省三级重点高中"}}},
        {"ZYKL", "专业科类", 2, 30,
         {{"01", "农林牧渔类"}, {"04", "土木水利类"}, {"05", "加工制造类"}, {"06", "交通运输类"}, {"07", "信息技术类"},
          {"08", "医药卫生类"}, {"10", "财经商贸类"}}},
        {"YENJ", "幼儿园年级", 2, 10, {{"01", "小班"}, {"02", "中班"}, {"03", "大班"}}},
        {"YEJKZK", "健康状况", 1, 20, {{"1", "健康"}, {"2", "良好"}, {"3", "一般"}, {"4", "较差"}}},
        {"YEBYXZ", "办园性质", 1, 20, {{"1", "教育部门办"}, {"2", "其他部门办"}, {"3", "集体办"}, {"4", "民办"}}},
        {"YEDJS", "幼儿园等级(省)", 1, 20, {{"1", "省一级"}, {"2", "省二级"}, {"3", "省三级"}, {"9", "未评级"}}},
        {"YEDJD", "幼儿园等级(市)", 1, 20, {{"1", "市一级"}, {"2", "市二级"}, {"3", "市三级"}, {"9", "未评级"}}},
        {"YEBYXS", "办园形式", 1, 20, {{"1", "全日制"}, {"2", "寄宿制"}, {"3", "半日制"}}},
        {"YECQXZ", "园所产权性质", 1, 20, {{"1", "公有"}, {"2", "租用"}, {"3", "自有"}}},
        {"YETJ", "园所条件", 1, 20, {{"1", "良好"}, {"2", "一般"}, {"3", "较差"}}},
        {"YEPBDJ", "玩教具配备等级", 1, 20, {{"1", "一类"}, {"2", "二类"}, {"3", "三类"}}},
    };
    return tables;
}

// A demo major. Code has six digits, the first two being its field class, the same rule
// CheckMajorRow applies to majors that users add.
struct Major {
    const char* Code;
    const char* Name;
    const char* Py;
};

const QList<Major>& DemoMajors()
{
    // The first two digits of each code name a row of ZYKL above; a major of another class would
    // need its class added there too. The codes the senior school teaches, further down in the
    // seeding, are taken from this list.
    static const QList<Major> majors{
        {"010101", "现代农艺技术", "XDNYJS"}, {"010201", "畜牧兽医", "XMSY"},     {"040101", "建筑工程施工", "JZGCSG"},
        {"050101", "机械加工技术", "JXJGJS"}, {"050201", "数控技术应用", "SKJSYY"}, {"060101", "汽车运用与维修", "QCYYYWX"},
        {"070101", "计算机应用", "JSJYY"},    {"070201", "电子商务", "DZSW"},       {"080101", "护理", "HL"},
        {"100101", "会计", "KJ"},
    };
    return majors;
}

// The GUID is computed from the key by name-based hashing, so the same key gives the same GUID in
// every seeded database. Callers put the table name in front of the key, which keeps equal codes
// in different tables apart.
QString DemoGuidOf(const QString& key)
{
    // Without braces the text is 36 characters long, the exact width of the GUID_ID columns; with
    // them it would be 38.
    return QUuid::createUuidV5(QUuid(), key).toString(QUuid::WithoutBraces);
}

} // namespace

// Besides adding tables, this extends the core's school table and XX_NJ, so both have to be in the
// schema before it runs.
void AddOrganisationTables(Schema& schema)
{
    using namespace org;
    // The school's own record beside the bureau's columns; the school keeps it on its page, the
    // bureau its code, type, numbers and attached classes.
    TableDef& school = *schema.MutableTable(QLatin1String(core::kSchoolTable));
    // Pairs of column name and width. DQXZM, BXXZM, XXSZDM and ZDJBM hold codes of the tables
    // DQXZ, BXXZ, XXSZD and ZDJB, so their width of 1 has to follow the code size given there.
    for (const auto& [name, size] : QList<QPair<const char*, int>>{
             {"DQXZM", 1},     {"BXXZM", 1},     {"XZSM", 20},      {"XXSZDM", 1},     {"XXDZ", 60},    {"YZBM", 6},
             {"LXDH", 30},     {"FAX", 30},      {"PY", 6},         {"DZYJ", 50},      {"XXZY", 60},    {"ZSQY", 30},
             {"XQR", 30},      {"BS", 1},        {"ISSEND", 1},     {"XZXM", 30},      {"XJFGXZ", 30},  {"JWZR", 30},
             {"NBFZR", 30},    {"XXRYCC", 100},  {"ZDJBM", 1},      {"XJGLY_XM", 30},  {"XJGLY_LXFS", 60},
             {"XJGLY_DZYJ", 50}, {"WLGLY_XM", 30}, {"WLGLY_LXFS", 60}, {"WLGLY_DZYJ", 50}, {"GUID_ID", 36}})
        school.Text(QLatin1String(name), size);
    // Yes/no columns start as No(), so a school row written without them still reads as a plain
    // no.
    for (const char* flag : {"SFSSMZXX", "SFJSZ", "SFSFXX", "SFSYXX", "SFLDRKXX"})
        school.Text(QLatin1String(flag), 2, 0, No());
    for (const char* number : {"JZGBZ", "BZZNXRS", "XXRXNL", "CZRXNL"})
        school.Integer(QLatin1String(number));
    school.Memo(QStringLiteral("BZ")).AllowChangeSets();

    // The bureau's own record, one row per county, beside the core's bureau row.
    TableDef& bureau = schema.AddTable(QLatin1String(kBureauRecord)).Text(QStringLiteral("SXM"), 6, NotNull);
    for (const auto& [name, size] : QList<QPair<const char*, int>>{
             {"DWDZ", 60},     {"YZBM", 6},       {"SXCODE", 10},    {"LXDH", 30},      {"FAX", 30},       {"JYJZY", 60},
             {"BZ", 200},      {"BS", 1},         {"ISSEND", 1},     {"JZ", 30},        {"XJFGJZ", 30},    {"XJFGKZ", 30},
             {"ZJFZR", 30},    {"NBFZR", 30},     {"APP_ID", 2},     {"XJGLY_XM", 30},  {"XJGLY_DZYJ", 50}, {"XJGLY_LXFS", 60},
             {"HKFZR_XM", 30}, {"HKFZR_DZYJ", 50}, {"HKFZR_LXFS", 60}, {"WLGLY_XM", 30}, {"WLGLY_DZYJ", 50}, {"WLGLY_LXFS", 60},
             {"GUID_ID", 36}})
        bureau.Text(QLatin1String(name), size);
    for (const char* flag : {"SFMZZZX", "SFBJX", "SFDS", "SFPKX_SJ", "SFPKX_GJJ"})
        bureau.Text(QLatin1String(flag), 2, 0, No());
    // The county code as key is what limits the table to one record per county; a second insert
    // for the same county is refused.
    bureau.Key({QStringLiteral("SXM")}).AllowChangeSets();

    // Grades: whether the compulsory-education card numbers of the grade were renumbered.
    schema.MutableTable(QStringLiteral("XX_NJ"))->Text(QStringLiteral("SFYJKHCB"), 2, 0, No()).AllowChangeSets();

    // The seeding writes its SQL by hand against what this creates: table MB_ plus the code, with
    // the columns code plus M, code plus SM, and PY.
    for (const CodeTable& t : CodeTables())
        AddCodeTable(schema, QLatin1String(t.Table), t.CodeSize, t.TextSize);

    // The province's majors. LRRID: the account that entered a major, who may delete it again.
    AddCodeTable(schema, QStringLiteral("ZY"), 6, 40, 12)
        .Text(QStringLiteral("ZYKLM"), 2)
        .Text(QStringLiteral("CANM"), 1, 0, QStringLiteral("1"))
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("GUID_ID"), 36)
        .Text(QStringLiteral("LRRID"), 36)
        .Audit()
        .AllowChangeSets();

    // The majors a school teaches.
    schema.AddTable(QLatin1String(kSchoolMajors))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("ZYM"), 6, NotNull)
        .Text(QStringLiteral("BS"), 1)
        .Audit()
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("XXDM"), QStringLiteral("ZYM")})
        .AllowChangeSets();
}

// Fills a fresh database once: most rows are plain inserts, so a second run would collide with the
// first. The county setting, the bureau, the schools and the classes must be there already,
// because they are read or updated here. Within the function, the majors have to come before the
// vocational classes, which copy their names from MB_ZY.
void SeedOrganisationDemo(Store& db)
{
    using namespace org;
    for (const CodeTable& t : CodeTables()) {
        const QString code = QLatin1String(t.Table);
        // Table and column names cannot be bound, so they are put into the text, and arg replaces
        // every %1 at once: BXXZ gives INSERT INTO MB_BXXZ (BXXZM, BXXZSM). The statement is
        // therefore prepared anew for each table and reused for its rows.
        QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO MB_%1 (%1M, %1SM) VALUES (?, ?)").arg(code));
        for (const Code& c : t.Rows)
            db.Run(insert, {QLatin1String(c.Code), QString::fromUtf8(c.Text)});
        // Records the query that reads the table, for example SELECT YENJM, YENJSM, PY FROM
        // MB_YENJ ORDER BY YENJM.
        ListCodeTable(db, code, QString::fromUtf8(t.Name), false,
                      QStringLiteral("SELECT %1M, %1SM, PY FROM MB_%1 ORDER BY %1M").arg(code));
    }
    // The school types head the school trees already; the school pages show their names too.
    if (db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE CODE = 'XXLX'").arg(QLatin1String(core::kCodeTableList))).isNull())
        ListCodeTable(db, QStringLiteral("XXLX"), QStringLiteral("学校类型"), false,
                      QStringLiteral("SELECT XXLXM, XXLXSM, PY FROM MB_XXLX ORDER BY XXLXM"));
    // Read once, so the majors and the senior school's list carry the same entry date.
    const QVariant today = Today(db);
    // CANM is written as '0', against the column's default of '1'. LRRID is left out, so no school
    // account counts as the one that entered these majors and DeleteMajor leaves them to bureau
    // accounts.
    QSqlQuery major = db.Prepare(QStringLiteral(
        "INSERT INTO MB_ZY (ZYM, ZYSM, PY, ZYKLM, CANM, BS, GUID_ID, LRR, LRRQ) VALUES (?, ?, ?, ?, '0', '1', ?, ?, ?)"));
    // The field class is cut from the code: 050201 is stored with ZYKLM 05 and a GUID made from
    // "MB_ZY:050201".
    for (const Major& m : DemoMajors())
        db.Run(major, {QLatin1String(m.Code), QString::fromUtf8(m.Name), QLatin1String(m.Py), QLatin1String(m.Code).left(2),
                       DemoGuidOf(QStringLiteral("MB_ZY:") + QLatin1String(m.Code)), QStringLiteral("系统"), today});
    // "ZY" must stay the key that CheckMajorRow and DeleteMajor pass to BumpCodeTableVersion, so
    // that their changes count for this entry.
    ListCodeTable(db, QStringLiteral("ZY"), QStringLiteral("专业"), true,
                  QStringLiteral("SELECT ZYM, ZYSM, PY, ZYKLM, CANM FROM MB_ZY ORDER BY ZYM"));

    // The county decides both which bureau record is written and which schools are filled in
    // below.
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    // Without a bureau row the name is an empty string, and the address below is then just the
    // street.
    const QString bureauName =
        db.Scalar(QStringLiteral("SELECT JYJMC FROM %1 WHERE SXM = ?").arg(QLatin1String(core::kBureauTable)), {county}).toString();
    // The table is named literally here but created through kBureauRecord, so the two have to
    // change together. The five placeholders are, in order, SXM, DWDZ, SXCODE, SFDS and GUID_ID.
    db.Exec(QStringLiteral("INSERT INTO SYS_XIANZB (SXM, DWDZ, YZBM, SXCODE, LXDH, FAX, JYJZY, JZ, XJFGJZ, XJFGKZ, ZJFZR, NBFZR, "
                           "APP_ID, XJGLY_XM, XJGLY_LXFS, XJGLY_DZYJ, WLGLY_XM, WLGLY_LXFS, HKFZR_XM, HKFZR_LXFS, SFDS, GUID_ID) "
                           "VALUES (?, ?, '470100', ?, '0471-6600001', '0471-6600002', 'http://jyj.example.cn', '赵建国', '钱文华', "
                           "'孙立新', '李红', '周明', '2', '吴静', '0471-6600010', 'xj@jyj.example.cn', '郑凯', '0471-6600011', "
                           "'冯涛', '0471-6600012', ?, ?)"),
            {county, bureauName + QStringLiteral("，人民路1号"), county + QStringLiteral("0"), No(),
             DemoGuidOf(QStringLiteral("SYS_XIANZB:") + county)});

    // The schools' records: sort numbers in code order, and what their pages check.
    const QList<QVariantList> schools = db.Rows(
        QStringLiteral("SELECT XXDM, XXMC, SFXXB, SFCZB FROM %1 WHERE JYJSXM = ? ORDER BY XXDM").arg(QLatin1String(core::kSchoolTable)),
        {county});
    // The rows come sorted by school code, so i gives each school the same number on every
    // seeding.
    for (int i = 0; i < schools.size(); ++i) {
        const QString xxdm = schools[i][0].toString();
        // The two flags are independent: a school with both SFXXB and SFCZB gets 6 in XXRXNL and
        // 12 in CZRXNL, and a missing stage leaves its column NULL.
        const bool primary = schools[i][2].toString() == Yes();
        const bool junior = schools[i][3].toString() == Yes();
        // The second school, i = 1, gets sort number 002, phone 0471-6610002, 50 in JZGBZ and 25
        // in BZZNXRS. The zero padding keeps PXH in numeric order when it is sorted as text.
        db.Exec(QStringLiteral("UPDATE %1 SET PXH = ?, DQXZM = '2', BXXZM = '1', XXSZDM = '2', XZSM = ?, XXDZ = ?, YZBM = ?, "
                               "LXDH = ?, XZXM = ?, XXRXNL = ?, CZRXNL = ?, JZGBZ = ?, BZZNXRS = ?, GUID_ID = ? WHERE XXDM = ?")
                    .arg(QLatin1String(core::kSchoolTable)),
                {QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')), QStringLiteral("城关镇"),
                 schools[i][1].toString() + QStringLiteral("，学府路%1号").arg(i + 1), QStringLiteral("470100"),
                 QStringLiteral("0471-66100%1").arg(i + 1, 2, 10, QLatin1Char('0')), QStringLiteral("校长%1").arg(i + 1),
                 primary ? QVariant(6) : QVariant(), junior ? QVariant(12) : QVariant(), 40 + 10 * i, 20 + 5 * i,
                 DemoGuidOf(QStringLiteral("XX_XX:") + xxdm), xxdm});
    }
    // The senior schools are key schools of two levels, and the second primary school is run
    // privately: the statistics count them apart.
    db.Exec(QStringLiteral("UPDATE %1 SET ZDJBM = CASE XXDM WHEN ? THEN '2' ELSE '3' END WHERE XXDM IN (?, ?)")
                .arg(QLatin1String(core::kSchoolTable)),
            {QLatin1String(demo::kSchool3), QLatin1String(demo::kSchool3), QLatin1String(demo::kSchool7)});
    // Has to follow the loop, which sets BXXZM to '1' for each school of the county and would
    // overwrite this. '3' is 民办 in the BXXZ table.
    db.Exec(QStringLiteral("UPDATE %1 SET BXXZM = '3' WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)),
            {QLatin1String(demo::kSchool5)});
    // The sort numbers can still be changed and locked by the bureau.
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE CONFIG_KEY IN (?, ?)").arg(QLatin1String(core::kConfigTable)),
            {protocol::KeyOf(protocol::SystemSetting::SortNumbersLocked), protocol::KeyOf(protocol::SystemSetting::ExamCodesLocked)});
    // Both keys were deleted just before, so this insert works whether or not the settings already
    // existed.
    db.Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?), (?, ?)").arg(QLatin1String(core::kConfigTable)),
            {protocol::KeyOf(protocol::SystemSetting::SortNumbersLocked), No(), protocol::KeyOf(protocol::SystemSetting::ExamCodesLocked), No()});

    // The senior school teaches three of the majors; its vocational classes carry them.
    const QString senior = QLatin1String(demo::kSchool3);
    QSqlQuery taught = db.Prepare(QStringLiteral(
        "INSERT INTO XX_ZY (GUID_ID, XXDM, ZYM, BS, LRR, LRRQ) VALUES (?, ?, ?, '1', '系统', ?)"));
    // Each code must be one of DemoMajors: SchoolMajors joins MB_ZY and would drop an unknown one,
    // and the classes below would get no major name.
    const QStringList seniorMajors{QStringLiteral("050201"), QStringLiteral("070101"), QStringLiteral("100101")};
    // School and major together make the GUID key, so another school teaching the same major would
    // get a different GUID.
    for (const QString& zym : seniorMajors)
        db.Run(taught, {DemoGuidOf(QStringLiteral("XX_ZY:") + senior + zym), senior, zym, today});
    // Types 01 to 03 are left out; a class without a type is left out as well, since NOT IN is not
    // true for NULL. The order by class number makes the sharing out below repeatable.
    const QList<QVariantList> vocational = db.Rows(
        QStringLiteral("SELECT GUID_ID FROM XX_BJ WHERE XXDM = ? AND BJLXM NOT IN ('01', '02', '03') ORDER BY BJBH"), {senior});
    for (int i = 0; i < vocational.size(); ++i) {
        // The majors are dealt out in turn: classes 0, 1 and 2 get 050201, 070101 and 100101, and
        // class 3 starts again with 050201.
        const QString zym = seniorMajors[i % seniorMajors.size()];
        // The name is copied into the class row, where Classes falls back on it if the major is
        // gone from MB_ZY. The row is found by GUID_ID because a class number is unique just
        // within its school and term.
        db.Exec(QStringLiteral("UPDATE XX_BJ SET ZYM = ?, ZYSM = (SELECT ZYSM FROM MB_ZY WHERE ZYM = ?), SFZYB = ?, XZ = 3 "
                               "WHERE GUID_ID = ?"),
                {zym, zym, Yes(), vocational[i][0]});
    }
}

} // namespace server::procs
