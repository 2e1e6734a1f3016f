// The school organisation and the kindergarten on the server: what their procedures do and
// refuse, what their change sets may not change, the checks that change nothing, the deletion of
// a school with everything recorded about it, the carrying over of a kindergarten's classes, and
// the initial password of a new school's administrator.
#include "server/tests/procs_fixture.h"
#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/rights/Rights.h"
#include "protocol/Kindergarten.h"
#include "protocol/Organisation.h"
#include "protocol/SchoolCode.h"
#include "protocol/TextRules.h"
#include "server/tests/demo_names.h"

#include <QCryptographicHash>

#include <tuple>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace organisation_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kNewSchool = demo::SchoolCode(QLatin1String(demo::kCounty), 6);

class OrganisationTest : public ProcsTest {
protected:
    SessionContext Bureau() { return Session(QLatin1String(demo::kBureauAdmin)); }
    SessionContext BureauUser() { return Session(QLatin1String(demo::kBureauUser)); }
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool1Admin)); }
    SessionContext YeAdmin() { return Session(QLatin1String(demo::kKindergartenAdmin)); }
    void Set(const QString& key, const QString& value)
    {
        if (Db().ExecCount(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?"), {value, key}) == 0)
            Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"), {key, value});
    }
    // Every row of the tables as text: what a check must leave as it was.
    QString Snapshot(const QStringList& tables)
    {
        QString text;
        for (const QString& t : tables)
            for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(t)))
                for (const QVariant& v : r)
                    text += v.toString() + u'|';
        return text;
    }

    // One row of an answer sent back as modified with the changes, under the table's name.
    TRowOutcome ModifyRow(const SessionContext& s, const QString& table, const Answer& page, const QVariantMap& changes)
    {
        return Apply(s, table, RowModified(page.Fields, page.Rows.value(0), changes));
    }
    // The school's row as the school-record page holds it.
    Answer SchoolRow(const SessionContext& s, const QString& xxdm)
    {
        return Open(s, QStringLiteral("open_xx_xx"), Std(s, 2, {xxdm, QString(), QString()}));
    }
    // "open_xx_xx_insertedit" with the school's values, the flags given, the rest "否".
    QVariantList SchoolValues(const SessionContext& s, int op, const QString& xxdm, const QString& pxh,
                              const QStringList& flags = {})
    {
        QVariantList v{xxdm, QStringLiteral("21"), QStringLiteral("示范县第三小学"), pxh, QString()};
        for (const char* f : {"SFXQB", "SFYEB", "SFXXB", "SFCZB", "SFGZB", "SFZCB", "SFZGB", "SFMRB", "SFLYB", "SFRZB"})
            v.append(flags.contains(QLatin1String(f)) ? kYes : kNo);
        v.append(op == 1 ? LoginDigest(xxdm, xxdm) : QString());
        return Std(s, op, v);
    }
    // A call's refusal, or "" when it ran.
    QString Outcome(const SessionContext& s, const QString& name, const QVariantList& params)
    {
        try {
            Call(s, name, params);
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    }
};

TEST_F(OrganisationTest, SchoolRowChangeSetsPastThePagesAreRefused)
{
    struct Case {
        const char* Login;
        const char* School;
        const char* Field;
        const char* Value;
        bool LockSortNumbers;
        bool Applied;
    };
    const Case cases[] = {
        {demo::kSchool1Admin, demo::kSchool1, "XXJC", "实小", false, true},
        {demo::kSchool1Admin, demo::kSchool1, "PXH", "099", false, false},  // the bureau's number
        {demo::kSchool1Admin, demo::kSchool1, "SFCZB", "是", false, false}, // the bureau's flag
        {demo::kSchool1Admin, demo::kSchool1, "XXLXM", "31", false, false},
        {demo::kSchool1Admin, demo::kSchool2, "XXJC", "一中", false, false}, // another school
        {demo::kBureauAdmin, demo::kSchool2, "PXH", "099", false, true},
        {demo::kBureauAdmin, demo::kSchool2, "PXH", "098", true, false},   // locked
        {demo::kBureauAdmin, demo::kSchool2, "XXDM", "999999", false, false},
        {demo::kBureauAdmin, demo::kSchool1, "SFXXB", "否", false, false}, // its classes remain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(c.Login), QLatin1String(c.Field), QString::fromUtf8(c.Value)).toStdString());
        Set(QStringLiteral("SF_LOCK_PXH"), c.LockSortNumbers ? kYes : kNo);
        const Answer row = SchoolRow(Bureau(), QLatin1String(c.School));
        ASSERT_EQ(row.Count(), 1);
        const TRowOutcome out = ModifyRow(Session(QLatin1String(c.Login)), QStringLiteral("XX_XX"), row,
                                          {{QLatin1String(c.Field), QString::fromUtf8(c.Value)}});
        EXPECT_EQ(out.Applied, c.Applied) << out.Message.toStdString();
    }
    // Schools come and go through their procedures only.
    EXPECT_FALSE(SendRow(Bureau(), QStringLiteral("XX_XX"), ukDelete, {{"XXDM", S2}}).Applied);
    EXPECT_FALSE(SendRow(Bureau(), QStringLiteral("XX_XX"), ukInsert, {{"XXDM", kNewSchool}, {"XXMC", "新学校"}}).Applied);
}

// The school record page's rules, held for a change set sent directly (an empty refusal: applied).
TEST_F(OrganisationTest, TheSchoolRecordKeepsItsSiteEntryAgesAndPostcode)
{
    struct Case {
        QVariantMap Changes;
        const char* Refusal;
    };
    const QList<Case> cases{
        {{{"DQXZM", "2"}, {"XXSZDM", "9"}}, "县镇学校所在地性质不能为其它!"},
        {{{"DQXZM", "1"}, {"XXSZDM", "1"}}, "非县镇学校所在地性质只能为其它!"},
        {{{"XXRXNL", "5"}}, "小学入学年龄必须在6-9周岁之内"},
        {{{"XXRXNL", "10"}}, "小学入学年龄必须在6-9周岁之内"},
        {{{"YZBM", "31000"}}, "邮政编码长度应为6位"},
        {{{"YZBM", "47100A"}}, "邮编只能填写数字"},
        {{{"DQXZM", "2"}, {"XXSZDM", "2"}}, ""},
        {{{"XXRXNL", "7"}, {"YZBM", "310000"}, {"XJGLY_DZYJ", "xj@school.edu.cn"}}, ""},
    };
    for (const Case& c : cases) {
        const TRowOutcome out = ModifyRow(Admin(), QStringLiteral("XX_XX"), SchoolRow(Bureau(), S1), c.Changes);
        SCOPED_TRACE(QStringList(c.Changes.keys()).join(',').toStdString() + ": " + out.Message.toStdString());
        EXPECT_EQ(out.Applied, !*c.Refusal);
        if (*c.Refusal) {
            EXPECT_EQ(out.Message, QString::fromUtf8(c.Refusal));
        }
    }
    // The bureau's own record: its postcode too.
    const auto bureauRow = [&] { return Open(Bureau(), QStringLiteral("open_sys_xianzb"), Std(Bureau(), 1, {QStringLiteral("2")})); };
    EXPECT_EQ(ModifyRow(Bureau(), QStringLiteral("SYS_XIANZB"), bureauRow(), {{"YZBM", "3100"}}).Message, QStringLiteral("邮政编码长度应为6位"));
    EXPECT_TRUE(ModifyRow(Bureau(), QStringLiteral("SYS_XIANZB"), bureauRow(), {{"YZBM", "310000"}}).Applied);
}

// The record page's ticks and choices its school's type, kinds of class and region allow, held for a
// change set sent directly (the first school runs primary classes only; an empty refusal: applied).
TEST_F(OrganisationTest, TheSchoolRecordsTicksAndChoicesFollowItsTypeAndRegion)
{
    Db().Exec(QStringLiteral("UPDATE %1 SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?").arg(QLatin1String(core::kConfigTable)),
              {kNo, QLatin1String(core::kCfgSelectRegion)});
    struct Case {
        SessionContext Who;
        QVariantMap Changes;
        const char* Refusal;
    };
    const QList<Case> cases{
        {Admin(), {{"SFJSZ", kYes}}, "寄宿制学校不能在学校信息中修改"},
        {Bureau(), {{"SFLDRKXX", kYes}}, "流动人口学校不能在学校信息中修改"},
        {Admin(), {{"SFMK", kYes}}, "会考免考学校只能由教育局设置"},
        {Bureau(), {{"SFMK", kYes}}, "本校不能设为会考免考学校"},
        {Admin(), {{"SFZHGZ", kYes}}, "本校不能设为综合高中"},
        {Admin(), {{"ZDJBM", "2"}}, "本校不能设置重点高中级别2"},
        {Admin(), {{"ZDJBM", "8"}}, "重点高中级别的值“8”不是代码表中的值"},
        {Admin(), {{"DQXZM", "8"}}, "地区性质的值“8”不是代码表中的值"},
        {Admin(), {{"SZSXM", "470103"}}, "所在省县470103不在本县区"},
        {Admin(), {{"XZSM", QStringLiteral("无此镇")}}, "所在乡镇街道的值“无此镇”不是代码表中的值"},
        {Admin(), {{"SFZXXX", kYes}, {"XZSM", QStringLiteral("城关镇")}, {"SZSXM", "470102"}}, ""},
    };
    for (const Case& c : cases) {
        const TRowOutcome out = ModifyRow(c.Who, QStringLiteral("XX_XX"), SchoolRow(Bureau(), S1), c.Changes);
        SCOPED_TRACE(QStringList(c.Changes.keys()).join(',').toStdString() + ": " + out.Message.toStdString());
        EXPECT_EQ(out.Applied, !*c.Refusal);
        if (*c.Refusal) {
            EXPECT_EQ(out.Message, QString::fromUtf8(c.Refusal));
        }
    }
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT SFZXXX FROM XX_XX WHERE XXDM = ?"), {S1}).toString(), kYes);
}

// The key sets and lengths the bureau's and the school's record pages give their edits, held for a
// change set sent directly: each refusal names its field, the rightful value beside it is stored.
TEST_F(OrganisationTest, TheRecordsFieldsOfDigitsAndTelephonesHoldTheirCharacters)
{
    const QString phone = QStringLiteral("有非法字符! 只能填数字，区号之间请用\"-\"分隔，多个号码用\",\"分隔!");
    struct Case {
        const char* Field;
        const char* Bad;
        QString Refusal;
        const char* Good;
    };
    const auto run = [&](const SessionContext& s, const QString& table, const std::function<Answer()>& row, const QList<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Field) + "=" + c.Bad);
            EXPECT_EQ(ModifyRow(s, table, row(), {{QLatin1String(c.Field), QString::fromUtf8(c.Bad)}}).Message, c.Refusal);
            EXPECT_TRUE(ModifyRow(s, table, row(), {{QLatin1String(c.Field), QString::fromUtf8(c.Good)}}).Applied);
            EXPECT_EQ(Text(QStringLiteral("SELECT CAST(%1 AS VARCHAR(60)) FROM %2 WHERE %3 = ?")
                               .arg(QLatin1String(c.Field), table, table == QLatin1String("XX_XX") ? QStringLiteral("XXDM") : QStringLiteral("SXM")),
                           {table == QLatin1String("XX_XX") ? S1 : s.SXM}),
                      QString::fromUtf8(c.Good));
        }
    };
    run(Bureau(), QStringLiteral("SYS_XIANZB"), [&] { return Open(Bureau(), QStringLiteral("open_sys_xianzb"), Std(Bureau(), 1, {QStringLiteral("2")})); },
        {{"SXCODE", "A1", QStringLiteral("年报属性代码只能填写数字"), "1"},
         {"YZBM", "47010A", QStringLiteral("邮政编码只能填写数字"), "470101"},
         {"LXDH", "0471-66x", QStringLiteral("局办公室电话") + phone, "0471-6610000"},
         {"FAX", "fax", QStringLiteral("传真") + phone, "0471-6610001"},
         {"XJGLY_LXFS", "139 转 1", QStringLiteral("学籍管理员联系方式") + phone, "13900000000"},
         {"WLGLY_LXFS", "net", QStringLiteral("网络管理员联系方式") + phone, "13900000001"},
         {"HKFZR_LXFS", "exam", QStringLiteral("会考负责人联系方式") + phone, "13900000002"}});
    run(Admin(), QStringLiteral("XX_XX"), [&] { return SchoolRow(Bureau(), S1); },
        {{"JZGBZ", "12345", QStringLiteral("教职工编制数最多4位"), "1234"},
         {"JZGBZ", "-5", QStringLiteral("教职工编制数只能填写数字"), "60"},
         {"BZZNXRS", "12345", QStringLiteral("编制中女性数最多4位"), "40"},
         {"XXRXNL", "106", QStringLiteral("小学入学年龄最多2位"), "7"},
         {"LXDH", "tel", QStringLiteral("联系电话") + phone, "0471-6610002"},
         {"FAX", "fax", QStringLiteral("传真") + phone, "0471-6610003"},
         {"XJGLY_LXFS", "x", QStringLiteral("学籍管理员联系方式") + phone, "13900000003"},
         {"WLGLY_LXFS", "x", QStringLiteral("网络管理员联系方式") + phone, "13900000004"}});
}

// A part of the staff establishment is no larger than the whole, and the school record's e-mail
// addresses are plain texts of one line (no shape asked), whoever sends the change set.
TEST_F(OrganisationTest, TheSchoolRecordKeepsItsStaffWithinItsEstablishmentAndItsAddressesOnOneLine)
{
    const QString twoLines = QStringLiteral("office@school.edu.cn\r\nnet@school.edu.cn");
    const auto oneLine = [](const char* field) {
        return QStringLiteral("字段%1：%2").arg(QLatin1String(field), protocol::OneLineMessage(QStringLiteral("内容")));
    };
    const struct {
        QVariantMap Changes;
        QString Refusal; // empty: applied
    } cases[] = {
        {{{"JZGBZ", "50"}, {"BZZNXRS", "999"}}, QStringLiteral("编制中女性数999不能大于教职工编制数50")},
        {{{"JZGBZ", "50"}, {"BZZNXRS", "30"}}, QString()},
        {{{"BZZNXRS", "51"}}, QStringLiteral("编制中女性数51不能大于教职工编制数50")}, // against the stored establishment
        {{{"JZGBZ", "29"}}, QStringLiteral("编制中女性数30不能大于教职工编制数29")},
        {{{"DZYJ", "office"}}, QString()},
        {{{"XJGLY_DZYJ", "a@b"}}, QString()},
        {{{"WLGLY_DZYJ", QStringLiteral("网管 王老师")}}, QString()},
        {{{"DZYJ", twoLines}}, oneLine("DZYJ")},
        {{{"XJGLY_DZYJ", twoLines}}, oneLine("XJGLY_DZYJ")},
        {{{"WLGLY_DZYJ", twoLines}}, oneLine("WLGLY_DZYJ")},
    };
    for (const auto& c : cases) {
        const TRowOutcome out = ModifyRow(Admin(), QStringLiteral("XX_XX"), SchoolRow(Bureau(), S1), c.Changes);
        SCOPED_TRACE(QStringList(c.Changes.keys()).join(',').toStdString() + ": " + out.Message.toStdString());
        EXPECT_EQ(out.Message, c.Refusal);
        EXPECT_EQ(out.Applied, c.Refusal.isEmpty());
    }
    EXPECT_EQ(Text(QStringLiteral("SELECT DZYJ FROM XX_XX WHERE XXDM = ?"), {S1}), QStringLiteral("office"));
    EXPECT_EQ(Text(QStringLiteral("SELECT XJGLY_DZYJ FROM XX_XX WHERE XXDM = ?"), {S1}), QStringLiteral("a@b"));
    EXPECT_EQ(Text(QStringLiteral("SELECT WLGLY_DZYJ FROM XX_XX WHERE XXDM = ?"), {S1}), QStringLiteral("网管 王老师"));
}

TEST_F(OrganisationTest, BureauRecordKeepsItsOneRowAndItsRegion)
{
    const Answer row = Open(Bureau(), QStringLiteral("open_sys_xianzb"), Std(Bureau(), 1, {QStringLiteral("2")}));
    ASSERT_EQ(row.Count(), 1);
    EXPECT_TRUE(ModifyRow(Bureau(), QStringLiteral("SYS_XIANZB"), row, {{"JZ", QStringLiteral("新局长")}}).Applied);
    const Answer again = Open(Bureau(), QStringLiteral("open_sys_xianzb"), Std(Bureau(), 1, {QStringLiteral("2")}));
    EXPECT_FALSE(ModifyRow(Bureau(), QStringLiteral("SYS_XIANZB"), again, {{"SFDS", kYes}}).Applied);
    EXPECT_FALSE(ModifyRow(Bureau(), QStringLiteral("SYS_XIANZB"), again, {{"APP_ID", "3"}}).Applied);
    EXPECT_FALSE(SendRow(Bureau(), QStringLiteral("SYS_XIANZB"), ukDelete, {{"SXM", Bureau().SXM}}).Applied);
    EXPECT_FALSE(SendRow(Bureau(), QStringLiteral("SYS_XIANZB"), ukInsert, {{"SXM", "470199"}}).Applied);
    // A school's account does not hold the bureau's function.
    EXPECT_FALSE(Refusal(Admin(), QStringLiteral("open_sys_xianzb"), Std(Admin(), 1, {QStringLiteral("2")})).isEmpty());
}

TEST_F(OrganisationTest, ChecksBeforeAQuestionChangeNothingWhateverTheyAnswer)
{
    const QStringList tables{QStringLiteral("XX_XX"), QStringLiteral("XX_NJ"), QStringLiteral("XX_BJ"), QStringLiteral("XS_JBXX")};
    const QString before = Snapshot(tables);
    // A flag with classes behind it, and one without.
    EXPECT_FALSE(Refusal(Bureau(), QStringLiteral("open_xx_xx"), Std(Bureau(), 21, {S1, QString(), QStringLiteral("SFXXB")})).isEmpty());
    Open(Bureau(), QStringLiteral("open_xx_xx"), Std(Bureau(), 21, {S1, QString(), QStringLiteral("SFMRB")}));
    // A grade with classes, and one the school does not have.
    const auto grade = [&](const QString& njm) { return Std(Admin(), 2, {S1, njm, QStringLiteral("2024/2025"), QStringLiteral("上")}); };
    EXPECT_FALSE(Refusal(Admin(), QStringLiteral("open_xx_nj"), grade(QStringLiteral("11"))).isEmpty());
    Open(Admin(), QStringLiteral("open_xx_nj"), grade(QStringLiteral("21")));
    EXPECT_EQ(Snapshot(tables), before);
    // A school user may not ask the bureau's question at all.
    EXPECT_FALSE(Refusal(Admin(), QStringLiteral("open_xx_xx"), Std(Admin(), 21, {S1, QString(), QStringLiteral("SFMRB")})).isEmpty());
}

TEST_F(OrganisationTest, AGradeWithClassesCannotBeDeletedThroughItsChangeSet)
{
    const Answer grades = Open(Admin(), QStringLiteral("open_xx_nj"), Std(Admin(), 1, {S1, QString(), QStringLiteral("2024/2025"), QStringLiteral("上")}));
    ASSERT_GT(grades.Count(), 0);
    QVariantMap first;
    for (int i = 0; i < grades.Fields.size(); ++i)
        first.insert(grades.Fields[i], grades.Rows[0][i]);
    EXPECT_FALSE(SendRow(Admin(), QStringLiteral("XX_NJ"), ukDelete, first).Applied);
    // A second row of the same grade and term is refused by the key.
    first.insert(QStringLiteral("GUID_ID"), QStringLiteral("11111111-2222-3333-4444-555555555555"));
    EXPECT_FALSE(SendRow(Admin(), QStringLiteral("XX_NJ"), ukInsert, first).Applied);
    // A grade outside its stage, as the page refuses it; the same grade in its stage is stored.
    QVariantMap next = first;
    next.insert(QStringLiteral("NJM"), QStringLiteral("16"));
    next.insert(QStringLiteral("XN"), QStringLiteral("2030/2031"));
    next.insert(QStringLiteral("XDM"), QStringLiteral("2"));
    next.insert(QStringLiteral("GUID_ID"), QStringLiteral("11111111-2222-3333-4444-555555555556"));
    const TRowOutcome wrong = SendRow(Admin(), QStringLiteral("XX_NJ"), ukInsert, next);
    EXPECT_EQ(wrong.Message, QStringLiteral("年级与学段不对应！请重新设置年级"));
    next.insert(QStringLiteral("XDM"), QStringLiteral("1"));
    const TRowOutcome right = SendRow(Admin(), QStringLiteral("XX_NJ"), ukInsert, next);
    EXPECT_TRUE(right.Applied) << right.Message.toStdString();
}

// The kinds of class a school's type asks for, held by the school-code procedure and by a change
// of the record's type or kinds (an empty refusal: stored).
TEST_F(OrganisationTest, ASchoolsTypeGetsTheKindsOfClassItAsksFor)
{
    struct Case {
        const char* Type;
        QStringList Flags;
        const char* Refusal;
    };
    const QList<Case> cases{
        {"71", {}, "特教学校必须有附设小学班或初中班或高中班!"},
        {"81", {}, "工读学校必须有附设小学班、初中班、高中班或职业班!"},
        {"99", {}, "其他办学机构至少必须附设有一类基础教育类型!"},
        {"74", {"SFMRB"}, "其他特教学校必须有两类以上的特教班!"},
        {"74", {"SFMRB", "SFLYB"}, ""},
    };
    // A type the county's code table lacks is refused before its kinds of class are asked.
    EXPECT_EQ(Refusal(Bureau(), QStringLiteral("open_xx_xx_insertedit"), [&] {
                  QVariantList params = SchoolValues(Bureau(), 1, kNewSchool, QStringLiteral("006"), {"SFMRB"});
                  params[5] = QStringLiteral("71");
                  return params;
              }()),
              QStringLiteral("学校类型的值“71”不是代码表中的值"));
    for (const char* type : {"71", "74", "81", "99"})
        Db().Exec(QStringLiteral("INSERT INTO MB_XXLX (XXLXM, XXLXSM) VALUES (?, ?)"), {QLatin1String(type), QLatin1String(type)});
    for (const Case& c : cases) {
        QVariantList params = SchoolValues(Bureau(), 1, kNewSchool, QStringLiteral("006"), c.Flags);
        params[5] = QLatin1String(c.Type);
        QString refusal;
        try {
            Call(Bureau(), QStringLiteral("open_xx_xx_insertedit"), params);
        } catch (const AppError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, QString::fromUtf8(c.Refusal)) << c.Type;
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE XXDM = ? AND XXLXM = '74'"), {kNewSchool}), 1);
    // The record's own change set: the first school, another special school with primary classes
    // only, given one special class.
    Db().Exec(QStringLiteral("UPDATE XX_XX SET XXLXM = '74' WHERE XXDM = ?"), {S1});
    EXPECT_EQ(ModifyRow(Bureau(), QStringLiteral("XX_XX"), SchoolRow(Bureau(), S1), {{"SFMRB", kYes}}).Message,
              QStringLiteral("其他特教学校必须有两类以上的特教班!"));
}

// A school ticks only the kinds of class its type offers, a kind stored before stays, its type is
// fixed once it is added and type 98 is never given, whoever calls, on both engines: the
// school-code procedure and the record's change set alike.
TEST_F(OrganisationTest, ASchoolTicksTheKindsItsTypeOffersAndKeepsItsType)
{
    OnBothEngines([&](Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver) {
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        db.Exec(QStringLiteral("INSERT INTO MB_XXLX (XXLXM, XXLXSM) VALUES ('98', '其他')"));
        // "open_xx_xx_insertedit" as the page sends it: type 21 unless another is given.
        const auto save = [&](int op, const QStringList& flags, const char* type = "21") {
            QVariantList params = SchoolValues(bureau, op, kNewSchool, QStringLiteral("006"), flags);
            params[5] = QLatin1String(type);
            try {
                registry.Call(db, bureau, QStringLiteral("open_xx_xx_insertedit"), params);
            } catch (const AppError& e) {
                return e.message();
            }
            return QString();
        };
        const auto stored = [&](const char* column) {
            return db.Scalar(QStringLiteral("SELECT %1 FROM XX_XX WHERE XXDM = ?").arg(QLatin1String(column)), {kNewSchool}).toString();
        };
        EXPECT_EQ(save(1, {"SFXXB"}, "98"), QStringLiteral("学校类型“98”不能选择"));
        EXPECT_EQ(save(1, {"SFXXB", "SFYEB"}), QStringLiteral("该学校类型不能附设幼儿班!"));
        EXPECT_EQ(save(1, {"SFXXB"}), QString());
        // An edit: the type stays, a kind newly ticked is one the type offers.
        EXPECT_EQ(save(2, {"SFXXB"}, "31"), QStringLiteral("学校类型只能在增加学校时设置"));
        EXPECT_EQ(save(2, {"SFXXB", "SFCZB"}), QStringLiteral("该学校类型不能附设初中班!"));
        EXPECT_EQ(save(2, {"SFXXB", "SFZCB"}), QString());
        EXPECT_EQ(stored("XXLXM") + stored("SFCZB") + stored("SFZCB"), QStringLiteral("21") + kNo + kYes);
        // A kind stored before its type stopped offering it stays while the school is saved.
        db.Exec(QStringLiteral("UPDATE XX_XX SET SFCZB = ? WHERE XXDM = ?"), {kYes, kNewSchool});
        EXPECT_EQ(save(2, {"SFXXB", "SFZCB", "SFCZB"}), QString());
        EXPECT_EQ(stored("SFCZB"), kYes);

        // The record's change set, sent by the bureau.
        const auto modify = [&](const QVariantMap& changes) {
            const Answer page = Decode(registry.Call(db, bureau, QStringLiteral("open_xx_xx"), Std(bureau, 2, {S1, QString(), QString()})).Data);
            try {
                const TRowOutcome o = resolver.Apply(bureau, QStringLiteral("XX_XX"), RowModified(page.Fields, page.Rows.value(0), changes), true)
                                          .Rows.value(0);
                return o.Applied ? QString() : o.Message;
            } catch (const AppError& e) {
                return e.message();
            }
        };
        EXPECT_EQ(modify({{"XXLXM", "31"}}), QStringLiteral("学校类型只能在增加学校时设置"));
        EXPECT_EQ(modify({{"SFYEB", kYes}}), QStringLiteral("该学校类型不能附设幼儿班!"));
        EXPECT_EQ(modify({{"SFMRB", kYes}}), QString());
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT XXLXM || COALESCE(SFYEB, '否') || SFMRB FROM XX_XX WHERE XXDM = ?"), {S1}).toString(),
                  QStringLiteral("21") + kNo + kYes);
    });
}

TEST_F(OrganisationTest, ANewSchoolGetsAnAdministratorWhoMustChangeTheInitialPasswordFirst)
{
    Set(QStringLiteral("SF_LOCK_PXH"), kYes);
    // Locked sort numbers still let a new school have one.
    Exec(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 1, kNewSchool, QStringLiteral("016"), {"SFXXB"}));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE XXDM = ? AND PXH = '016' AND JYJSXM = ?"), {kNewSchool, Bureau().SXM}), 1);
    const QString hash = Db().Scalar(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USER WHERE USER_NM = ? AND USERLXM = '3'"), {kNewSchool}).toString();
    EXPECT_TRUE(VerifyPasswordDigest(hash, LoginDigest(kNewSchool, kNewSchool)));
    // Taken codes, and sort numbers of an existing school while they are locked.
    EXPECT_FALSE(Refusal(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 1, kNewSchool, QStringLiteral("007"))).isEmpty());
    EXPECT_FALSE(Refusal(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 2, kNewSchool, QStringLiteral("007"), {"SFXXB"})).isEmpty());
    Exec(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 2, kNewSchool, QStringLiteral("016"), {"SFXXB", "SFZCB"}));
    // A school of an ordinary type may be kept with no kind of class ticked.
    Exec(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 2, kNewSchool, QStringLiteral("016"), {}));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE XXDM = ? AND SFXXB = ? AND SFZCB = ?"), {kNewSchool, kNo, kNo}), 1);
    Exec(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 2, kNewSchool, QStringLiteral("016"), {"SFXXB", "SFZCB"}));
    // Only the bureau's accounts keep the school list.
    EXPECT_FALSE(Refusal(Admin(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Admin(), 1, demo::SchoolCode(QLatin1String(demo::kCounty), 8), QString())).isEmpty());

    const SessionContext fresh = Session(kNewSchool);
    const QString refusal = Refusal(fresh, QStringLiteral("open_xx_xx"), Std(fresh, 2, {kNewSchool, QString(), QString()}));
    EXPECT_EQ(refusal, QString::fromUtf8(rights::kInitialPassword));
    EXPECT_FALSE(SendRow(fresh, QStringLiteral("XX_NJ"), ukInsert, {{"XXDM", kNewSchool}}).Applied);
    const QString initial = LoginDigest(kNewSchool, kNewSchool);
    EXPECT_FALSE(Refusal(fresh, QStringLiteral("pub_save_password"), Std(fresh, 0, {kNewSchool, initial, initial, kNewSchool})).isEmpty());
    EXPECT_EQ(Refusal(fresh, QStringLiteral("pub_save_password"), Std(fresh, 0, {kNewSchool, initial, LoginDigest(kNewSchool, QStringLiteral("abc")), QStringLiteral("abc")})),
              QStringLiteral("新密码至少需要8个字符!"));
    Exec(fresh, QStringLiteral("pub_save_password"),
         Std(fresh, 0, {kNewSchool, initial, LoginDigest(kNewSchool, QStringLiteral("new-secret")), QStringLiteral("new-secret")}));
    EXPECT_EQ(SchoolRow(fresh, kNewSchool).Count(), 1);
}

// A new school's code is six digits whoever sends it: one digit short or over, a letter or none
// is refused before any row or account is made.
TEST_F(OrganisationTest, ANewSchoolTakesOnlyASixDigitCode)
{
    const QString wrongWidth = QStringLiteral("学校代码必须为%1位数字！").arg(protocol::kSchoolCodeWidth);
    const struct {
        QString Code;
        QString Refusal;
    } cases[] = {
        {kNewSchool.left(protocol::kSchoolCodeWidth - 1), wrongWidth},
        {kNewSchool + QStringLiteral("7"), wrongWidth},
        {kNewSchool.left(protocol::kSchoolCodeWidth - 1) + QStringLiteral("a"), wrongWidth},
        {QString(), QStringLiteral("学校代码不能为空！")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 1, c.Code, QStringLiteral("006"), {"SFXXB"})),
                  c.Refusal)
            << c.Code.toStdString();
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE XXDM = ?"), {c.Code}), 0);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE USER_NM = ?"), {c.Code}), 0);
    }
    EXPECT_EQ(Outcome(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 1, kNewSchool, QStringLiteral("006"), {"SFXXB"})),
              QString());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE XXDM = ?"), {kNewSchool}), 1);
}

// While the sort numbers are locked, a new school keeps the list as the lock found it: its own
// 3-digit number, none of another school's.
TEST_F(OrganisationTest, ASchoolInsertedWhileSortNumbersAreLockedBringsItsOwnNumber)
{
    Set(QStringLiteral("SF_LOCK_PXH"), kYes);
    const QString taken = Text(QStringLiteral("SELECT PXH FROM XX_XX WHERE XXDM = ?"), {S2});
    ASSERT_EQ(taken.size(), 3);
    const struct {
        QString Pxh;
        QString Refusal;
    } cases[] = {
        {QString(), QStringLiteral("排序号不能为空！")},
        {QStringLiteral("  "), QStringLiteral("排序号不能为空！")},
        {QStringLiteral("12"), QStringLiteral("排序号必须为3位数字！")},
        {taken, QStringLiteral("存在相同的排序号(%1)!").arg(taken)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Refusal(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 1, kNewSchool, c.Pxh, {"SFXXB"})), c.Refusal)
            << c.Pxh.toStdString();
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE XXDM = ?"), {kNewSchool}), 0);
    Exec(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 1, kNewSchool, QStringLiteral("099"), {"SFXXB"}));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE XXDM = ?"), {kNewSchool}), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE USER_NM = ?"), {kNewSchool}), 1);
    // Unlocked, the number may still be left for later.
    Set(QStringLiteral("SF_LOCK_PXH"), kNo);
    Exec(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 1, demo::SchoolCode(QLatin1String(demo::kCounty), 97), QString(), {"SFXXB"}));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE XXDM = ? AND (PXH IS NULL OR PXH = '')"),
                    {demo::SchoolCode(QLatin1String(demo::kCounty), 97)}),
              1);
    // Unlocked, a number of fewer digits is kept until the lock asks for three; letters never are.
    const QString short96 = demo::SchoolCode(QLatin1String(demo::kCounty), 96);
    EXPECT_EQ(Refusal(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 1, short96, QStringLiteral("1a"), {"SFXXB"})),
              QStringLiteral("排序号只能是3位以内的数字"));
    Exec(Bureau(), QStringLiteral("open_xx_xx_insertedit"), SchoolValues(Bureau(), 1, short96, QStringLiteral("12"), {"SFXXB"}));
    EXPECT_EQ(Text(QStringLiteral("SELECT PXH FROM XX_XX WHERE XXDM = ?"), {short96}), QStringLiteral("12"));
}

// A lock sent directly is refused while the stored list breaks what the lock needs, and keeps
// the numbers it freezes.
TEST_F(OrganisationTest, LockingSortNumbersOrExamCodesNeedsACompleteListOfOwnNumbers)
{
    const QString name3 = Text(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {S3});
    struct Case {
        const char* Key;
        QString Fault; // the stored list's change; empty: none
        QString Refusal; // empty: locked
    };
    const QList<Case> cases{
        {"SF_LOCK_PXH", QStringLiteral("UPDATE XX_XX SET PXH = NULL WHERE XXDM = '%1'").arg(S2), QStringLiteral("排序号不能为空！")},
        {"SF_LOCK_PXH", QStringLiteral("UPDATE XX_XX SET PXH = '12' WHERE XXDM = '%1'").arg(S2), QStringLiteral("排序号必须为3位数字！")},
        {"SF_LOCK_PXH", QStringLiteral("UPDATE XX_XX SET PXH = '0a1' WHERE XXDM = '%1'").arg(S2), QStringLiteral("排序号必须为3位数字！")},
        {"SF_LOCK_PXH", QStringLiteral("UPDATE XX_XX SET PXH = '001' WHERE XXDM = '%1'").arg(S2), QStringLiteral("存在相同的排序号(001)!")},
        {"SF_LOCK_PXH", QString(), QString()},
        {"SF_LOCK_QTDM", QStringLiteral("UPDATE XX_XX SET QTDM = NULL WHERE XXDM = '%1'").arg(S3),
         QStringLiteral("%1有普高班，会考学校代码不能为空！").arg(name3)},
        {"SF_LOCK_QTDM", QStringLiteral("UPDATE XX_XX SET QTDM = '47010' WHERE XXDM = '%1'").arg(S3),
         QStringLiteral("会考学校代码必须为6位数字(%1)！").arg(name3)},
        {"SF_LOCK_QTDM", QStringLiteral("UPDATE XX_XX SET SFGZB = '是', QTDM = '470003' WHERE XXDM = '%1'").arg(S1),
         QStringLiteral("存在相同的会考学校代码(470003)!")},
        // Schools without senior classes are neither examined nor compared.
        {"SF_LOCK_QTDM", QStringLiteral("UPDATE XX_XX SET QTDM = '47' WHERE SFGZB <> '是' OR SFGZB IS NULL"), QString()},
    };
    for (const Case& c : cases) {
        const QString key = QLatin1String(c.Key);
        SCOPED_TRACE((key + u' ' + c.Fault).toStdString());
        Set(key, kNo);
        // A list that may be locked: own 3-digit sort numbers, own 6-digit exam codes of the senior schools.
        Db().Exec(QStringLiteral("UPDATE XX_XX SET PXH = SUBSTR(XXDM, 4, 3), QTDM = NULL"));
        Db().Exec(QStringLiteral("UPDATE XX_XX SET QTDM = '470' || SUBSTR(XXDM, 4, 3) WHERE SFGZB = ?"), {kYes});
        if (!c.Fault.isEmpty())
            Db().Exec(c.Fault);
        if (c.Refusal.isEmpty()) {
            Call(Bureau(), QStringLiteral("pub_save_sys_Config"), {key, kYes});
        } else {
            EXPECT_EQ(Refusal(Bureau(), QStringLiteral("pub_save_sys_Config"), {key, kYes}), c.Refusal);
        }
        EXPECT_EQ(Text(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {key}), c.Refusal.isEmpty() ? kYes : kNo);
    }
    // Locked, the senior school's exam code stays; unlocking is never refused.
    QVariantList values = SchoolValues(Bureau(), 2, S3, QStringLiteral("003"), {"SFGZB", "SFZGB"});
    values[8] = QStringLiteral("470099"); // QTDM after the four standard elements
    values[5] = QStringLiteral("24");
    EXPECT_EQ(Refusal(Bureau(), QStringLiteral("open_xx_xx_insertedit"), values), QStringLiteral("会考学校代码已锁定，不能修改"));
    Db().Exec(QStringLiteral("UPDATE XX_XX SET QTDM = NULL"));
    Call(Bureau(), QStringLiteral("pub_save_sys_Config"), {QStringLiteral("SF_LOCK_QTDM"), kNo});
}

TEST_F(OrganisationTest, DeletingASchoolTakesEverythingOfItAndNothingElse)
{
    const auto of = [&](const QString& xxdm) {
        return QList<int>{
            Count(QStringLiteral("SELECT COUNT(*) FROM XX_NJ WHERE XXDM = ?"), {xxdm}),
            Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE XXDM = ?"), {xxdm}),
            Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ?"), {xxdm}),
            Count(QStringLiteral("SELECT COUNT(*) FROM XS_GRJL WHERE XH IN (SELECT XH FROM XS_JBXX WHERE XXDM = ?)"), {xxdm}),
            Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE XXDM = ?"), {xxdm}),
            Count(QStringLiteral("SELECT COUNT(*) FROM SYS_GROUP WHERE XXDM = ?"), {xxdm}),
            Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE XXDM = ?"), {xxdm}),
        };
    };
    const QList<int> otherBefore = of(S3);
    const int history = Count(QStringLiteral("SELECT COUNT(*) FROM XS_GRJL"));
    const int schoolHistory = of(S2)[3];
    ASSERT_GT(of(S2)[2], 0);
    // A bureau user without the school list is refused; granted it, he deletes as the page lets him.
    const QVariantList params = Std(BureauUser(), 11, {S2, QString(), QString()});
    EXPECT_EQ(Refusal(BureauUser(), QStringLiteral("open_xx_xx"), params), QString::fromUtf8(rights::kNoFunctionRight));
    rights::GrantFunctions(Db(), BureauUser().UserId, true, {11});
    Open(BureauUser(), QStringLiteral("open_xx_xx"), params);
    EXPECT_EQ(of(S2), QList<int>({0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(of(S3), otherBefore);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_GRJL")), history - schoolHistory);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_GROUP_USER WHERE USER_ID NOT IN (SELECT USER_ID FROM SYS_USER)")), 0);
}

// The class page's rule, held for a direct call: each case changes the first grade's class in one
// way (an empty refusal: saved).
TEST_F(OrganisationTest, AClassNamesItsCompositeKindAndAVocationalClassItsMajorAndLength)
{
    const QString major = Text(QStringLiteral("SELECT MIN(ZYM) FROM MB_ZY"));
    ASSERT_FALSE(major.isEmpty());
    struct Case {
        QVariantMap Changes;
        const char* Refusal;
    };
    const QList<Case> cases{
        {{{"SFFSB", kYes}}, "复式班类型不能为空"},
        {{{"BJLXM", "04"}}, "职业班专业不能为空"},
        {{{"BJLXM", "04"}, {"ZYM", major}, {"XZ", ""}}, "职业班学制不能为空"},
        {{{"BJLXM", "04"}, {"ZYM", major}, {"XZ", "0"}}, "学制不能小于当前年级"},
        {{{"SFFSB", kYes}, {"FSBLXM", "1"}}, ""},
    };
    for (const Case& c : cases) {
        QVariantMap values{{"XXDM", S1}, {"NJM", "11"}, {"XN", "2024/2025"}, {"XQ", QStringLiteral("上")},
                           {"BJBH", QLatin1String(demo::kHeadTeacherClass)}, {"BJMC", QStringLiteral("一年级(一)班")},
                           {"BJLXM", "01"}, {"SFZYB", kNo}, {"XZ", "6"}, {"SFFSB", kNo}};
        for (auto it = c.Changes.cbegin(); it != c.Changes.cend(); ++it)
            values.insert(it.key(), it.value());
        QVariantList params;
        for (const char* name : protocol::open_xx_bj_insertedit::Proc.Values)
            params.append(values.value(QLatin1String(name), QString()));
        QString refusal;
        try {
            Call(Admin(), QStringLiteral("open_xx_bj_insertedit"), Std(Admin(), 2, params));
        } catch (const AppError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, QString::fromUtf8(c.Refusal)) << QStringList(c.Changes.keys()).join(',').toStdString();
    }
}

// The grade and class pages' choices hold for a direct call: a class type the school's type and
// kinds of class offer, no grade its year system leaves out, and neither while the school's
// record lacks the year system (or a senior school its exam code).
TEST_F(OrganisationTest, GradesAndClassesHoldTheSchoolRecordsChoices)
{
    const auto saveClass = [&](const QString& bjlxm) {
        return Outcome(Admin(), QStringLiteral("open_xx_bj_insertedit"),
                       Std(Admin(), 2,
                           protocol::open_xx_bj_insertedit::Values{{"XXDM", S1}, {"NJM", QStringLiteral("11")}, {"XN", QStringLiteral("2024/2025")},
                                                                   {"XQ", QStringLiteral("上")}, {"BJBH", QLatin1String(demo::kHeadTeacherClass)},
                                                                   {"BJMC", QStringLiteral("一年级(一)班")}, {"BJLXM", bjlxm},
                                                                   {"SFZYB", kNo}, {"XZ", QStringLiteral("6")}, {"SFFSB", kNo}}));
    };
    const Answer grades = Open(Admin(), QStringLiteral("open_xx_nj"), Std(Admin(), 1, {S1, QString(), QStringLiteral("2024/2025"), QStringLiteral("上")}));
    ASSERT_GT(grades.Count(), 0);
    QVariantMap grade;
    for (int i = 0; i < grades.Fields.size(); ++i)
        grade.insert(grades.Fields[i], grades.Rows[0][i]);
    grade.insert(QStringLiteral("XN"), QStringLiteral("2030/2031"));
    grade.insert(QStringLiteral("XDM"), QStringLiteral("1"));
    const auto addGrade = [&](const char* njm, const char* guid) {
        QVariantMap row = grade;
        row.insert(QStringLiteral("NJM"), QLatin1String(njm));
        row.insert(QStringLiteral("GUID_ID"), QLatin1String(guid));
        const TRowOutcome o = SendRow(Admin(), QStringLiteral("XX_NJ"), ukInsert, row);
        return o.Applied ? QString() : o.Message;
    };
    const QString missing = QStringLiteral("学校信息不全(义务教育年制未设置)。\r\n\r\n请先在[学校信息管理]中登记相应信息");

    EXPECT_EQ(saveClass(QStringLiteral("02")), QStringLiteral("本校的该年级不能开设类型为02的班级"));
    EXPECT_EQ(saveClass(QString()), QStringLiteral("本校的该年级不能开设类型为的班级"));
    EXPECT_EQ(saveClass(QStringLiteral("01")), QString());
    // A special school without special classes offers every class type of the code table.
    Db().Exec(QStringLiteral("UPDATE XX_XX SET XXLXM = '72', SFMRB = ?, SFLYB = ?, SFRZB = ? WHERE XXDM = ?"), {kNo, kNo, kNo, S1});
    EXPECT_EQ(saveClass(QStringLiteral("02")), QString());
    EXPECT_EQ(saveClass(QStringLiteral("99")), QStringLiteral("本校的该年级不能开设类型为99的班级"));
    Db().Exec(QStringLiteral("UPDATE XX_XX SET SFLYB = ? WHERE XXDM = ?"), {kYes, S1});
    EXPECT_EQ(saveClass(QStringLiteral("02")), QStringLiteral("本校的该年级不能开设类型为02的班级"));
    EXPECT_EQ(saveClass(QStringLiteral("22")), QString());
    Db().Exec(QStringLiteral("UPDATE XX_XX SET XXLXM = '21', SFLYB = ? WHERE XXDM = ?"), {kNo, S1});
    EXPECT_EQ(saveClass(QStringLiteral("01")), QString());
    // Under five years of primary school there is no sixth grade.
    Db().Exec(QStringLiteral("UPDATE XX_XX SET YJNZM = '2' WHERE XXDM = ?"), {S1});
    EXPECT_EQ(addGrade("16", "11111111-2222-3333-4444-555555555561"), QStringLiteral("本校的学制没有年级16"));
    EXPECT_EQ(addGrade("15", "11111111-2222-3333-4444-555555555562"), QString());
    // A grade's remark is a memo of several lines.
    grade.insert(QStringLiteral("BZ"), QStringLiteral("第一行\r\n第二行"));
    EXPECT_EQ(addGrade("13", "11111111-2222-3333-4444-555555555564"), QString());
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT BZ FROM XX_NJ WHERE GUID_ID = ?"), {QStringLiteral("11111111-2222-3333-4444-555555555564")}).toString(),
              QStringLiteral("第一行\r\n第二行"));
    grade.remove(QStringLiteral("BZ"));
    Db().Exec(QStringLiteral("UPDATE XX_XX SET YJNZM = '' WHERE XXDM = ?"), {S1});
    EXPECT_EQ(addGrade("14", "11111111-2222-3333-4444-555555555563"), missing);
    EXPECT_EQ(saveClass(QStringLiteral("01")), missing);
}

// A grade is of a stage whose kinds of class the school runs, as the page offers the stages,
// whoever sends the change set, on both engines; a grade kept from before the school gave up the
// kind stays editable.
TEST_F(OrganisationTest, AGradeIsOfAStageTheSchoolRunsClassesOf)
{
    OnBothEngines([&](Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const Answer grades = Decode(registry.Call(db, admin, QStringLiteral("open_xx_nj"),
                                                   Std(admin, 1, {S1, QString(), QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm)}))
                                         .Data);
        ASSERT_GT(grades.Count(), 0);
        const auto send = [&](TUpdateKind kind, const QVariantMap& values, const QVariantMap& changes = {}) {
            try {
                const TDeltaPacket delta = kind == ukInsert ? ChangeSet({{ukInsert, {}, values}})
                                                            : RowModified(grades.Fields, grades.Rows[0], changes);
                const TRowOutcome o = resolver.Apply(admin, QStringLiteral("XX_NJ"), delta, true).Rows.value(0);
                return o.Applied ? QString() : o.Message;
            } catch (const AppError& e) {
                return e.message();
            }
        };
        const auto grade = [&](const char* njm) {
            QVariantMap row;
            for (int i = 0; i < grades.Fields.size(); ++i)
                row.insert(grades.Fields[i], grades.Rows[0][i]);
            row.insert(QStringLiteral("XN"), QStringLiteral("2030/2031"));
            row.insert(QStringLiteral("NJM"), QLatin1String(njm));
            row.insert(QStringLiteral("XDM"), QLatin1String(njm).left(1));
            row.insert(QStringLiteral("GUID_ID"), NewGuid());
            return row;
        };
        // The primary school sets up no senior grade; its own stage's grade is stored.
        EXPECT_EQ(send(ukInsert, grade("31")), QStringLiteral("本校没有附设高中班或职高班，不能设置该学段的年级"));
        EXPECT_EQ(send(ukInsert, grade("12")), QString());
        // Without any kind of class, no grade at all; the grades it has keep their remarks.
        db.Exec(QStringLiteral("UPDATE XX_XX SET SFXXB = ? WHERE XXDM = ?"), {kNo, S1});
        EXPECT_EQ(send(ukInsert, grade("13")), protocol::school::NoClassKindsText());
        EXPECT_EQ(send(ukModify, {}, {{"BZ", QStringLiteral("保留")}}), QString());
    });
}

// The class page's choices are judged from the school's stored record on PostgreSQL as on SQLite.
TEST_F(OrganisationTest, OnPostgreSQLTheSchoolRecordsChoicesHoldAlike)
{
    const auto saveClass = [&](Store& db, ProcedureRegistry& registry, const QString& bjlxm) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        try {
            registry.Call(db, admin, QStringLiteral("open_xx_bj_insertedit"),
                          Std(admin, 2,
                              protocol::open_xx_bj_insertedit::Values{{"XXDM", S1}, {"NJM", QStringLiteral("11")}, {"XN", QStringLiteral("2024/2025")},
                                                                      {"XQ", QStringLiteral("上")}, {"BJBH", QLatin1String(demo::kHeadTeacherClass)},
                                                                      {"BJMC", QStringLiteral("一年级(一)班")}, {"BJLXM", bjlxm},
                                                                      {"SFZYB", kNo}, {"XZ", QStringLiteral("6")}, {"SFFSB", kNo}}));
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    const QString missing = QStringLiteral("学校信息不全(义务教育年制未设置)。\r\n\r\n请先在[学校信息管理]中登记相应信息");
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        EXPECT_EQ(saveClass(db, registry, QStringLiteral("02")), QStringLiteral("本校的该年级不能开设类型为02的班级"));
        EXPECT_EQ(saveClass(db, registry, QStringLiteral("01")), QString());
        db.Exec(QStringLiteral("UPDATE XX_XX SET YJNZM = '' WHERE XXDM = ?"), {S1});
        EXPECT_EQ(saveClass(db, registry, QStringLiteral("01")), missing);
    });
}

// What the class page sets on an ordinary class holds for a direct call, from the school's stored
// year system on both engines: a first-year class sent with a length of one year is no graduating
// class, and a major or multi-grade type it does not use is not kept; a vocational class keeps its own.
TEST_F(OrganisationTest, AnOrdinaryClassIsKeptWithItsStagesLengthWhateverIsSent)
{
    const QString major = Text(QStringLiteral("SELECT MIN(ZYM) FROM MB_ZY"));
    const QString bjbh = QLatin1String(demo::kHeadTeacherClass);
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const auto save = [&](const char* njm, const char* bjlxm, const QString& xz, const QString& sffsb,
                              const QString& fsblxm, const QString& zym) {
            db.Exec(QStringLiteral("UPDATE XX_BJ SET NJM = ? WHERE BJBH = ?"), {QLatin1String(njm), bjbh});
            registry.Call(db, admin, QStringLiteral("open_xx_bj_insertedit"),
                          Std(admin, 2,
                              protocol::open_xx_bj_insertedit::Values{
                                  {"XXDM", S1}, {"NJM", QLatin1String(njm)}, {"XN", QStringLiteral("2024/2025")}, {"XQ", QStringLiteral("上")},
                                  {"BJBH", bjbh}, {"BJMC", QStringLiteral("一年级(一)班")}, {"BJLXM", QLatin1String(bjlxm)},
                                  {"SFZYB", kYes}, {"XZ", xz}, {"SFFSB", sffsb}, {"FSBLXM", fsblxm}, {"ZYM", zym}}));
            return procs::TextOf(db.Scalar(QStringLiteral("SELECT CAST(XZ AS VARCHAR(4)) || '|' || SFBYB || '|' || COALESCE(ZYM, '') || '|' || "
                                                          "COALESCE(FSBLXM, '') || '|' || SFZYB FROM XX_BJ WHERE BJBH = ?"),
                                           {bjbh}));
        };
        db.Exec(QStringLiteral("UPDATE XX_XX SET YJNZM = '1', SFZCB = '是' WHERE XXDM = ?"), {S1});
        EXPECT_EQ(save("11", "01", QStringLiteral("1"), kNo, QStringLiteral("1"), major), QStringLiteral("6|否|||否"));
        EXPECT_EQ(save("16", "01", QStringLiteral("9"), kYes, QStringLiteral("1"), QString()), QStringLiteral("6|是||1|否"));
        EXPECT_EQ(save("23", "01", QString(), kNo, QString(), QString()), QStringLiteral("3|是|||否"));
        // A vocational junior class keeps its major and the length its school's system allows.
        EXPECT_EQ(save("21", "04", QStringLiteral("3"), kNo, QString(), major), QStringLiteral("3|否|") + major + QStringLiteral("||是"));
    });
}

// Two classes of a grade never share a name, and a schooling length is one digit, whoever calls,
// on both engines: a new class or a renamed one refused, a name of another grade or the class's
// own kept.
TEST_F(OrganisationTest, AGradesClassesKeepTheirOwnNamesAndOneDigitLengths)
{
    const QString xn = QString::fromUtf8(demo::kSchoolYear), xq = QString::fromUtf8(demo::kTerm);
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        // The first class's name of a grade.
        const auto name = [&](const char* njm) {
            return procs::TextOf(db.Scalar(QStringLiteral("SELECT BJMC FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"),
                                           {S1, QLatin1String(njm), xn, xq}));
        };
        const QString first11 = name("11"), first12 = name("12");
        const QString second11 = procs::TextOf(db.Scalar(
            QStringLiteral("SELECT BJMC FROM XX_BJ WHERE XXDM = ? AND NJM = '11' AND XN = ? AND XQ = ? AND BJBH <> ? ORDER BY BJBH"),
            {S1, xn, xq, QLatin1String(demo::kHeadTeacherClass)}));
        const auto save = [&](int op, const QString& bjbh, const QString& bjmc, const QString& xz,
                              const char* bjlxm = "01") -> QString {
            try {
                registry.Call(db, admin, QStringLiteral("open_xx_bj_insertedit"),
                              Std(admin, op,
                                  protocol::open_xx_bj_insertedit::Values{{"XXDM", S1}, {"NJM", QStringLiteral("11")}, {"XN", xn}, {"XQ", xq},
                                                                          {"BJBH", bjbh}, {"BJMC", bjmc}, {"BJLXM", QLatin1String(bjlxm)},
                                                                          {"SFZYB", kNo}, {"XZ", xz}, {"SFFSB", kNo}}));
            } catch (const AppError& e) {
                return e.message();
            }
            return QString();
        };
        const QString fresh = QStringLiteral("20241109");
        EXPECT_EQ(save(1, fresh, first11, QStringLiteral("6")), QStringLiteral("班级名称%1已存在").arg(first11));
        EXPECT_EQ(save(2, QLatin1String(demo::kHeadTeacherClass), second11, QStringLiteral("6")), QStringLiteral("班级名称%1已存在").arg(second11));
        // Full-width brackets read as the half-width ones in every list.
        QString wide = first11;
        wide.replace(u'(', u'（').replace(u')', u'）');
        ASSERT_NE(wide, first11);
        EXPECT_EQ(save(1, fresh, wide, QStringLiteral("6")), QStringLiteral("班级名称%1已存在").arg(wide));
        EXPECT_EQ(save(1, fresh, first12, QStringLiteral("6")), QString()) << "another grade's name";
        EXPECT_EQ(save(2, QLatin1String(demo::kHeadTeacherClass), first11, QStringLiteral("6")), QString()) << "the class's own name";
        EXPECT_EQ(save(2, fresh, QStringLiteral("一年级(9)班"), QStringLiteral("12"), "04"), QStringLiteral("学制只能填写一位数字"));
    });
}

TEST_F(OrganisationTest, ClassNumbersStayUniqueAndTheNinetyNinthIsGivenOnce)
{
    const QString xn = QStringLiteral("2024/2025");
    const QString xq = QStringLiteral("上");
    const auto save = [&](int op, const QString& bjbh, const QString& name) {
        return Std(Admin(), op,
                   protocol::open_xx_bj_insertedit::Values{{"XXDM", S1}, {"NJM", QStringLiteral("11")}, {"XN", xn}, {"XQ", xq},
                                                           {"BJBH", bjbh}, {"BJMC", name}, {"BJLXM", QStringLiteral("01")},
                                                           {"SFZYB", kNo}, {"XZ", QStringLiteral("6")}, {"SFFSB", kNo}});
    };
    const QString taken = QLatin1String(demo::kHeadTeacherClass);
    EXPECT_FALSE(Refusal(Admin(), QStringLiteral("open_xx_bj_insertedit"), save(1, taken, QStringLiteral("重号班"))).isEmpty());
    Open(Admin(), QStringLiteral("open_xx_bj_insertedit"), save(1, QStringLiteral("20241199"), QStringLiteral("一年级(99)班")));
    const QString full = Refusal(Admin(), QStringLiteral("open_xx_bj_insertedit"), save(1, QStringLiteral("20241199"), QStringLiteral("又一个")));
    EXPECT_TRUE(full.contains(QStringLiteral("已满"))) << full.toStdString();
    // Editing renames the class for its students as well; the school's last year is a graduating class.
    Open(Admin(), QStringLiteral("open_xx_bj_insertedit"), save(2, taken, QStringLiteral("一年级(一)班")));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND BJMC <> ?"), {taken, QStringLiteral("一年级(一)班")}), 0);
    // Deleting: not with students, the empty class at once.
    const auto del = [&](const QString& bjbh) {
        return Std(Admin(), 2, {S1, QStringLiteral("11"), xn, xq, bjbh, QString(), Admin().FullName});
    };
    EXPECT_FALSE(Refusal(Admin(), QStringLiteral("open_xx_bj"), del(taken)).isEmpty());
    Open(Admin(), QStringLiteral("open_xx_bj"), del(QStringLiteral("20241199")));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE BJBH = '20241199'")), 0);
    // Classes are written through the procedures only.
    EXPECT_FALSE(SendRow(Admin(), QStringLiteral("XX_BJ"), ukDelete, {{"XXDM", S1}, {"BJBH", taken}}).Applied);
}

TEST_F(OrganisationTest, TheClassListCountsTheStudentsEachClassHoldsNow)
{
    const QString xn = Text(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QLatin1String(core::kCfgSchoolYear)});
    const QString xq = Text(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QLatin1String(core::kCfgTerm)});
    const QList<QVariantList> classes =
        Db().Rows(QStringLiteral("SELECT BJBH FROM XX_BJ WHERE XXDM = ? AND NJM = '11' AND XN = ? AND XQ = ? ORDER BY BJBH"), {S1, xn, xq});
    ASSERT_GE(classes.size(), 2);
    const QString from = classes[0][0].toString(), to = classes[1][0].toString();
    // A class change moves students without touching the class rows' stored figure.
    Db().Exec(QStringLiteral("UPDATE XX_BJ SET XSS = 30 WHERE XXDM = ?"), {S1});
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET BJBH = ? WHERE XH IN (SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY XH LIMIT 2)"),
              {to, from});
    const Answer list = Open(Admin(), QStringLiteral("open_xx_bj"), Std(Admin(), 1, {S1, QStringLiteral("11"), xn, xq, QString(), QString(), QString()}));
    ASSERT_GE(list.Count(), 2);
    for (int i = 0; i < list.Count(); ++i) {
        const QString bjbh = list.Value(i, "BJBH").toString();
        EXPECT_EQ(list.Value(i, "XSS").toInt(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {bjbh}))
            << bjbh.toStdString();
    }
}

TEST_F(OrganisationTest, MajorsAreDeletedByTheirCreatorOrTheBureauWhileUnused)
{
    const SessionContext juniorAdmin = Session(QLatin1String(demo::kSchool2Admin));
    const auto op = [&](const SessionContext& s, int code, const QString& zym) {
        return Std(s, code, {s.XXDM, QString(), QString(), QString(), QString(), zym, s.FullName});
    };
    // A school's new major: the creator is the account that sends it.
    const QVariantMap major{{"ZYM", "070301"}, {"ZYSM", "动漫制作"}, {"ZYKLM", "07"}, {"PY", "DMZZ"}, {"CANM", "1"},
                            {"GUID_ID", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"}, {"BS", "1"}, {"LRRID", juniorAdmin.UserId}};
    QVariantMap forged = major;
    forged.insert(QStringLiteral("LRRID"), Bureau().UserId);
    EXPECT_FALSE(SendRow(juniorAdmin, QStringLiteral("MB_ZY"), ukInsert, forged).Applied);
    QVariantMap badCode = major;
    badCode.insert(QStringLiteral("ZYM"), QStringLiteral("080301"));
    EXPECT_FALSE(SendRow(juniorAdmin, QStringLiteral("MB_ZY"), ukInsert, badCode).Applied);
    EXPECT_TRUE(SendRow(juniorAdmin, QStringLiteral("MB_ZY"), ukInsert, major).Applied);
    // Another code under a name the list holds already.
    QVariantMap sameName = major;
    sameName.insert(QStringLiteral("ZYM"), QStringLiteral("070302"));
    sameName.insert(QStringLiteral("GUID_ID"), QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeef"));
    EXPECT_EQ(SendRow(juniorAdmin, QStringLiteral("MB_ZY"), ukInsert, sameName).Message, QStringLiteral("已存在专业名称'动漫制作'"));

    EXPECT_EQ(Refusal(juniorAdmin, QStringLiteral("open_xx_bj"), op(juniorAdmin, 22, QStringLiteral("010101"))),
              QStringLiteral("学校用户只能删除自己录入的专业!"));
    // In use by the senior school and its classes.
    EXPECT_FALSE(Refusal(Bureau(), QStringLiteral("open_xx_bj"), op(Bureau(), 22, QStringLiteral("070101"))).isEmpty());
    Open(juniorAdmin, QStringLiteral("open_xx_bj"), op(juniorAdmin, 22, QStringLiteral("070301")));
    Open(Bureau(), QStringLiteral("open_xx_bj"), op(Bureau(), 22, QStringLiteral("010101")));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_ZY WHERE ZYM IN ('070301', '010101')")), 0);
    EXPECT_EQ(Open(Bureau(), QStringLiteral("open_xx_bj"), Std(Bureau(), 11, {S3, QString(), QString(), QString(), QString(), QString(), QString()})).Count(), 3);
}

// A school's and a class's names fit their columns and hold one line, however the procedures
// are called: nothing is stored cut, nor copied into the pupils' records; a name of characters
// beyond the basic plane counts each once.
TEST_F(OrganisationTest, SchoolAndClassNamesFitTheirColumnsOnOneLine)
{
    const auto schoolNamed = [&](const QString& name) {
        QVariantList v = SchoolValues(Bureau(), 2, S1, Text(QStringLiteral("SELECT PXH FROM XX_XX WHERE XXDM = ?"), {S1}), {"SFXXB"});
        v[4 + 2] = name;
        return Outcome(Bureau(), QStringLiteral("open_xx_xx_insertedit"), v);
    };
    const auto classNamed = [&](const QString& name) {
        return Outcome(Admin(), QStringLiteral("open_xx_bj_insertedit"),
                       Std(Admin(), 2,
                           protocol::open_xx_bj_insertedit::Values{{"XXDM", S1}, {"NJM", QStringLiteral("11")}, {"XN", QStringLiteral("2024/2025")},
                                                                   {"XQ", QStringLiteral("上")}, {"BJBH", QLatin1String(demo::kHeadTeacherClass)},
                                                                   {"BJMC", name}, {"BJLXM", QStringLiteral("01")},
                                                                   {"SFZYB", kNo}, {"XZ", QStringLiteral("6")}, {"SFFSB", kNo}}));
    };
    const QString school = Text(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {S1});
    const QString cls = Text(QStringLiteral("SELECT BJMC FROM XX_BJ WHERE BJBH = ?"), {QLatin1String(demo::kHeadTeacherClass)});
    const QString extB = QString::fromUtf8("\xF0\xA0\x80\x80");
    const int schoolSize = Db().GetSchema().Table(QStringLiteral("XX_XX"))->Column(QStringLiteral("XXMC"))->Size;
    const int classSize = Db().GetSchema().Table(QStringLiteral("XX_BJ"))->Column(QStringLiteral("BJMC"))->Size;
    EXPECT_TRUE(schoolNamed(QString(1000, QChar(0x6821))).endsWith(QStringLiteral("最多%1字，请删减后再保存").arg(schoolSize)));
    EXPECT_TRUE(schoolNamed(QStringLiteral("第一\n第二")).endsWith(QStringLiteral("只能填写一行，不能含有换行")));
    EXPECT_TRUE(classNamed(QString(1000, QChar(0x73ED))).endsWith(QStringLiteral("最多%1字，请删减后再保存").arg(classSize)));
    EXPECT_TRUE(classNamed(QStringLiteral("一年级\n(1)班")).endsWith(QStringLiteral("只能填写一行，不能含有换行")));
    EXPECT_EQ(Text(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {S1}), school);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND BJMC <> ?"), {QLatin1String(demo::kHeadTeacherClass), cls}), 0);
    // Characters of two UTF-16 units each fill the class's column exactly.
    EXPECT_EQ(classNamed(extB.repeated(classSize)), QString());
    EXPECT_EQ(Text(QStringLiteral("SELECT BJMC FROM XX_BJ WHERE BJBH = ?"), {QLatin1String(demo::kHeadTeacherClass)}), extB.repeated(classSize));
    EXPECT_EQ(schoolNamed(QStringLiteral("示范县第一小学")), QString());
}

// ---- The kindergarten

class KindergartenTest : public OrganisationTest {
protected:
    QVariantList ClassParams(int op, const QString& xn, const QString& xq, const QString& p5 = QString(), const QString& p6 = QString())
    {
        return Std(YeAdmin(), op, {KG, p5, p6, xn, xq});
    }
    QVariantList SetupSave(const Answer& rows, int i, const QString& xn, const QString& xq, const QString& sfbyb)
    {
        return Std(YeAdmin(), 11, {KG, rows.Value(i, "YENJM"), xn, xq, rows.Value(i, "BJBH"), rows.Value(i, "BJMC"),
                                   rows.Value(i, "BZRM"), sfbyb, QString(), QString(), QString(), QString(), QString(), QString()});
    }
};

// The record page's checks, held for a change set sent directly: each row changes one thing and
// names the refusal (empty: applied).
TEST_F(KindergartenTest, TheRecordKeepsItsFoundingDatePostcodeFundingFormAndBureauFields)
{
    struct Case {
        QVariantMap Changes;
        const char* Refusal;
    };
    const QList<Case> cases{
        {{{"CBRQ", QVariant()}}, "创办日期不能为空!"},
        {{{"YZBM", "31000"}}, "邮政编码长度应为6位"},
        {{{"XMJF", "|政府^拨款|"}}, "稳定的经费来源的格式不正确"},
        {{{"XMJF", "政府^拨款^1000"}}, "稳定的经费来源的格式不正确"},
        {{{"XMJF", "|政府^拨款^ |"}}, "经费金额不能为空"},
        {{{"PXH", "999"}}, "不能修改字段PXH"},
        {{{"XXLXM", "99"}}, "不能修改字段XXLXM"},
        {{{"YZBM", "310000"}, {"XMJF", "|政府^拨款^1000|社会^捐助^200|"}}, ""},
        {{{"XMJF", ""}}, ""},
    };
    for (const Case& c : cases) {
        const Answer page = Open(YeAdmin(), QStringLiteral("open_ye_xx"), Std(YeAdmin(), 1, {KG}));
        const TRowOutcome o = ModifyRow(YeAdmin(), QStringLiteral("YE_XX"), page, c.Changes);
        SCOPED_TRACE(QStringList(c.Changes.keys()).join(',').toStdString() + ": " + o.Message.toStdString());
        EXPECT_EQ(o.Applied, !*c.Refusal);
        if (*c.Refusal) {
            EXPECT_EQ(o.Message, QString::fromUtf8(c.Refusal));
        }
    }
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT YZBM FROM YE_XX WHERE XXDM = ?"), {KG}).toString(), QStringLiteral("310000"));
}

// The premises sheet's counts are digits and its areas real numbers, and its coded fields hold codes
// of their tables, whoever sends the change set, on both engines; the rightful value is stored.
TEST_F(KindergartenTest, ThePremisesFiguresAndCodesHoldWhateverIsSent)
{
    const struct {
        const char* Field;
        QVariant Bad;
        const char* Refusal;
        QVariant Good;
    } cases[] = {
        {"SS_GQS", QStringLiteral("-2"), "钢琴数只能填写数字", 3},
        {"SS_CFMJ", -80.5, "厨房面积只能填写数字和小数点", 80.5},
        {"SS_CFMJ", QStringLiteral("1.2.3"), "厨房面积只能填写数字和小数点", QStringLiteral("95.25")},
        {"YEPBDJM", QStringLiteral("9"), "玩教具配备等级的值“9”不是代码表中的值", QStringLiteral("2")},
        {"YEDJSM", QStringLiteral("7"), "等级(省)的值“7”不是代码表中的值", QStringLiteral("2")},
    };
    OnBothEngines([&](Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver) {
        const SessionContext ye = DemoSession(db, QLatin1String(demo::kKindergartenAdmin));
        const auto modify = [&](const char* field, const QVariant& value) {
            const Answer page = Decode(registry.Call(db, ye, QStringLiteral("open_ye_xx"), Std(ye, 1, {KG})).Data);
            try {
                return resolver.Apply(ye, QStringLiteral("YE_XX"), RowModified(page.Fields, page.Rows.value(0), {{QLatin1String(field), value}}), true)
                    .Rows.value(0);
            } catch (const AppError& e) {
                TRowOutcome refused;
                refused.Message = e.message();
                return refused;
            }
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Field);
            EXPECT_EQ(modify(c.Field, c.Bad).Message, QString::fromUtf8(c.Refusal));
            EXPECT_TRUE(modify(c.Field, c.Good).Applied);
            EXPECT_EQ(db.Scalar(QStringLiteral("SELECT %1 FROM YE_XX WHERE XXDM = ?").arg(QLatin1String(c.Field)), {KG}).toString(),
                      c.Good.toString());
        }
    });
}

// A funding list that fills its column is stored whole; one past it is refused, naming it, and
// the stored list stays as it was: nothing is cut, on both engines.
TEST_F(KindergartenTest, AFundingListPastItsColumnIsRefusedWholeOnBothEngines)
{
    // Nine items of 100 characters after the leading "|", and a last one of 99 (1000) or 100 (1001).
    const auto list = [](int lastSource) {
        QString text = QStringLiteral("|");
        for (int i = 0; i < 9; ++i)
            text += QStringLiteral("政").repeated(48) + QStringLiteral("^") + QStringLiteral("款").repeated(48) + QStringLiteral("^5|");
        return text + QStringLiteral("捐").repeated(lastSource) + QStringLiteral("^") + QStringLiteral("款").repeated(48) + QStringLiteral("^5|");
    };
    ASSERT_EQ(list(47).size(), 1000);
    OnBothEngines([&](Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver) {
        const SessionContext ye = DemoSession(db, QLatin1String(demo::kKindergartenAdmin));
        const auto modify = [&](const QString& value) {
            const Answer page = Decode(registry.Call(db, ye, QStringLiteral("open_ye_xx"), Std(ye, 1, {KG})).Data);
            return resolver.Apply(ye, QStringLiteral("YE_XX"), RowModified(page.Fields, page.Rows.value(0), {{QStringLiteral("XMJF"), value}}), true)
                .Rows.value(0);
        };
        const auto stored = [&] { return db.Scalar(QStringLiteral("SELECT XMJF FROM YE_XX WHERE XXDM = ?"), {KG}).toString(); };
        EXPECT_TRUE(modify(list(47)).Applied);
        EXPECT_EQ(stored(), list(47));
        const TRowOutcome refused = modify(list(48));
        EXPECT_FALSE(refused.Applied);
        EXPECT_TRUE(refused.Message.contains(QStringLiteral("XMJF")) && refused.Message.contains(QStringLiteral("1000")))
            << refused.Message.toStdString();
        EXPECT_EQ(stored(), list(47));
    });
}

TEST_F(KindergartenTest, ClassesAreWrittenByProceduresAndAdministratorsOnly)
{
    EXPECT_FALSE(SendRow(YeAdmin(), QStringLiteral("YE_BJ"), ukInsert, {{"XXDM", KG}, {"BJBH", "20240301"}}).Applied);
    EXPECT_FALSE(SendRow(YeAdmin(), QStringLiteral("YE_XX"), ukDelete, {{"XXDM", KG}}).Applied);
    EXPECT_FALSE(SendRow(YeAdmin(), QStringLiteral("YE_XX"), ukInsert, {{"XXDM", KG}}).Applied);
    // A new class takes op 4's number; the Boolean's text is stored as a yes/no.
    const QString xn = QStringLiteral("2024/2025");
    const QString xq = QStringLiteral("上");
    const QString bjbh = Open(YeAdmin(), QStringLiteral("open_ye_bj"), ClassParams(4, xn, xq, QString(), QStringLiteral("01"))).Value(0, "BJBH").toString();
    EXPECT_EQ(bjbh, QStringLiteral("20240103"));
    Open(YeAdmin(), QStringLiteral("open_ye_bj_insertedit"),
         Std(YeAdmin(), 1, {KG, QStringLiteral("01"), xn, xq, bjbh, QStringLiteral("小班(3)班"), QString(), QStringLiteral("True"),
                            QString(), QString(), QString(), QString(), QString(), QString()}));
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT SFBYB FROM YE_BJ WHERE BJBH = ? AND XN = ?"), {bjbh, xn}).toString(), kYes);
    // Not a class with children; the empty one goes.
    EXPECT_FALSE(Refusal(YeAdmin(), QStringLiteral("open_ye_bj"), ClassParams(2, xn, xq, QStringLiteral("20240101"))).isEmpty());
    Open(YeAdmin(), QStringLiteral("open_ye_bj"), ClassParams(3, xn, xq, bjbh));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM YE_BJ WHERE BJBH = ?"), {bjbh}), 0);
    // The bureau's user is no administrator.
    EXPECT_FALSE(Refusal(BureauUser(), QStringLiteral("open_ye_bj"), Std(BureauUser(), 3, {KG, bjbh, QString(), xn, xq})).isEmpty());
    // The kindergarten's teacher sees its classes and changes none of them.
    const SessionContext teacher = Session(QLatin1String(demo::kKindergartenUser));
    EXPECT_EQ(Open(teacher, QStringLiteral("open_ye_bj"), Std(teacher, 1, {KG, QString(), QString(), xn, xq})).Count(), 6);
    const QString onlyAdmins = QStringLiteral("只有管理员才能设置班级信息");
    EXPECT_TRUE(Refusal(teacher, QStringLiteral("open_ye_bj_insertedit"),
                        Std(teacher, 1, {KG, QStringLiteral("01"), xn, xq, bjbh, QStringLiteral("小班(3)班"), QString(), kNo, QString(),
                                         QString(), QString(), QString(), QString(), QString()}))
                    .contains(onlyAdmins));
    EXPECT_TRUE(Refusal(teacher, QStringLiteral("open_ye_bj"), Std(teacher, 3, {KG, QStringLiteral("20240101"), QString(), xn, xq}))
                    .contains(onlyAdmins));
}

// Two classes of one kindergarten and term never share a name, however they are saved: a new
// class, a renamed one, a set-up row; on both engines. The rightful names are stored beside.
TEST_F(KindergartenTest, TwoClassesOfATermNeverShareAName)
{
    const QString xn = QStringLiteral("2024/2025");
    const QString xq = QStringLiteral("上");
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kKindergartenAdmin));
        const auto save = [&](int op, const QString& bjbh, const QString& name, const QString& term = QStringLiteral("上")) {
            try {
                registry.Call(db, admin, QStringLiteral("open_ye_bj_insertedit"),
                              Std(admin, op, {KG, QStringLiteral("01"), xn, term, bjbh, name, QString(), kNo, QString(), QString()}));
            } catch (const AppError& e) {
                return e.message();
            }
            return QString();
        };
        const QList<QVariantList> classes =
            db.Rows(QStringLiteral("SELECT BJBH, BJMC FROM YE_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"), {KG, xn, xq});
        ASSERT_GE(classes.size(), 2);
        const QString first = classes[0][1].toString(), second = classes[1][1].toString();
        const QString taken = protocol::kindergarten::SameClassNameMessage(first);
        EXPECT_EQ(save(1, QStringLiteral("20240190"), QStringLiteral(" ") + first), taken);
        QString wide = first;
        wide.replace(u'(', u'（').replace(u')', u'）');
        ASSERT_NE(wide, first);
        EXPECT_EQ(save(1, QStringLiteral("20240190"), wide), protocol::kindergarten::SameClassNameMessage(wide));
        EXPECT_EQ(save(1, QStringLiteral("20240190"), QStringLiteral("小班(9)班")), QString());
        EXPECT_EQ(save(2, classes[1][0].toString(), first), taken);
        EXPECT_EQ(save(2, classes[1][0].toString(), second), QString());
        // Another term's classes keep the names of this one's.
        EXPECT_EQ(save(1, QStringLiteral("20240191"), first, QStringLiteral("下")), QString());
        // The set-up carries last term's classes into a term without any: a name once.
        db.Exec(QStringLiteral("DELETE FROM YE_BJ WHERE XN = ? AND XQ = ?"), {xn, xq});
        const QList<QVariantList> last =
            db.Rows(QStringLiteral("SELECT BJBH FROM YE_BJ WHERE XXDM = ? AND XN = '2023/2024' AND XQ = '下' ORDER BY BJBH"), {KG});
        ASSERT_GE(last.size(), 2);
        EXPECT_EQ(save(11, last[0][0].toString(), QStringLiteral("中班(1)班")), QString());
        EXPECT_EQ(save(11, last[1][0].toString(), QStringLiteral("中班(1)班")), protocol::kindergarten::SameClassNameMessage(QStringLiteral("中班(1)班")));
    });
}

TEST_F(KindergartenTest, SetupCarriesLastYearsClassesUpAGradeAndItsUndoPutsThemBack)
{
    const QString xn = QStringLiteral("2024/2025");
    const QString xq = QStringLiteral("上");
    // The term starts without classes: last year's are offered.
    Db().Exec(QStringLiteral("DELETE FROM YE_BJ WHERE XN = ? AND XQ = ?"), {xn, xq});
    // Its children are still where last term left them.
    Db().Exec(QStringLiteral("UPDATE YE_JBXX SET YENJM = (SELECT p.YENJM FROM YE_BJ p WHERE p.XXDM = YE_JBXX.XXDM AND p.BJBH = YE_JBXX.BJBH), "
                             "BJMC = (SELECT p.BJMC FROM YE_BJ p WHERE p.XXDM = YE_JBXX.XXDM AND p.BJBH = YE_JBXX.BJBH) "
                             "WHERE BJBH IN (SELECT BJBH FROM YE_BJ)"));
    const Answer rows = Open(YeAdmin(), QStringLiteral("open_ye_bj"), ClassParams(11, xn, xq));
    ASSERT_EQ(rows.Count(), 4); // the top classes left for primary school
    for (int i = 0; i < rows.Count(); ++i) {
        EXPECT_EQ(rows.Value(i, "YENJM").toString().toInt(), rows.Value(i, "YENJMS").toString().toInt() + 1);
        EXPECT_EQ(rows.Value(i, "SFBYB").toString(), rows.Value(i, "YENJM").toString() == QLatin1String("03") ? kYes : kNo);
    }
    EXPECT_TRUE(rows.Value(0, "BJMCS").toString().startsWith(QStringLiteral("小班")));
    EXPECT_TRUE(rows.Value(0, "BJMC").toString().startsWith(QStringLiteral("中班")));
    const QString before = Snapshot({QStringLiteral("YE_JBXX")});
    Open(YeAdmin(), QStringLiteral("open_ye_bj_insertedit"), SetupSave(rows, 0, xn, xq, QStringLiteral("False")));
    Open(YeAdmin(), QStringLiteral("open_ye_bj_insertedit"), SetupSave(rows, 1, xn, xq, QStringLiteral("False")));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM YE_JBXX WHERE BJBH = ? AND YENJM = '02'"), {rows.Value(0, "BJBH")}), 25);
    // The third fails (a value the server cannot read): the page undoes the two before.
    EXPECT_FALSE(Refusal(YeAdmin(), QStringLiteral("open_ye_bj_insertedit"), SetupSave(rows, 2, xn, xq, QStringLiteral("maybe"))).isEmpty());
    Open(YeAdmin(), QStringLiteral("open_ye_bj"), ClassParams(12, xn, xq));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM YE_BJ WHERE XN = ? AND XQ = ?"), {xn, xq}), 0);
    EXPECT_EQ(Snapshot({QStringLiteral("YE_JBXX")}), before);
}

// A child's identity-card number is one the county's pupils do not hold, and his record's rules
// hold whatever the page sent; the telephones are free text of one line.
TEST_F(KindergartenTest, AChildsNumberAndRecordRulesAreCheckedByTheServer)
{
    const QString xh = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM YE_JBXX WHERE XXDM = ? AND YEZT = '01'"), {KG}).toString();
    const Answer child = Open(YeAdmin(), QStringLiteral("open_ye_jbxx"),
                              Std(YeAdmin(), 1, {xh, KG, QString(), QString(), QString(), QString(), QString(), QString()}));
    ASSERT_EQ(child.Count(), 1);
    const QList<QVariantList> pupil = Db().Rows(QStringLiteral("SELECT SFZ, XBM, CSRQ FROM XS_JBXX WHERE SFZ <> '' AND (GATQM IS NULL OR GATQM IN ('', '0')) "
                                                               "ORDER BY XH LIMIT 1"));
    ASSERT_EQ(pupil.size(), 1);
    const QString held = pupil[0][0].toString();
    const QDate birth = Db().FromDb(ColumnType::Date, Db().Scalar(QStringLiteral("SELECT CSRQ FROM YE_JBXX WHERE XH = ?"), {xh})).toDate();
    ASSERT_TRUE(birth.isValid());
    const struct {
        const char* What;
        QVariantMap Changes;
        QString Message;
    } cases[] = {
        {"a pupil's number", {{"SFZ", held}, {"XBM", pupil[0][1]}, {"CSRQ", pupil[0][2]}, {"GATQM", "0"}}, procs::SfzCountText(1, held)},
        {"a mobile of two lines", {{"JHRSJ", QStringLiteral("13900001234\n13900005678")}},
         QStringLiteral("字段JHRSJ：") + protocol::OneLineMessage(QStringLiteral("内容"))},
        {"a short postcode", {{"JTYM", "3100"}}, QStringLiteral("邮政编码长度应为6位")},
        {"a city as household county", {{"HKSXM", "470100"}},
         QStringLiteral("户籍省县不符要求!\r\n\r\n本省内学生的户籍省县必须是县(市、区)级行政区划，\r\n不能为省、地级市、市辖区或市辖县")},
        {"an own county's township for another county", {{"HKSXM", "470103"}, {"XZSM", QStringLiteral("城关镇")}},
         QStringLiteral("学生%1的户籍所在省县与户籍所在镇(街)之间关系不符，请从代码表中选择!").arg(child.Value(0, "XM").toString())},
        {"a Taiwan household without 港澳台侨", {{"HKSXM", "710000"}, {"XZSM", QStringLiteral("外省")}, {"GATQM", "0"}},
         QStringLiteral("学生%1是非大陆户籍的学生，港澳台侨不能为空或无，请重新设置港澳台侨信息!").arg(child.Value(0, "XM").toString())},
        {"a birth date in the future", {{"CSRQ", QDate(2030, 1, 1)}, {"RYRQ", QDate(2029, 9, 1)}},
         protocol::ChildDatesFault(QDate(2030, 1, 1), QDate(2029, 9, 1), QDate::currentDate())},
        {"a first entry before the birth", {{"RYRQ", birth.addDays(-1)}},
         protocol::ChildDatesFault(birth, birth.addDays(-1), QDate::currentDate())},
        {"a name of three lines", {{"XM", QStringLiteral("张三\n李四\r\n王五")}},
         QStringLiteral("字段XM：") + protocol::OneLineMessage(QStringLiteral("内容"))},
        {"a remark past its 800 characters", {{"BZ2", QString(801, QChar(0x5907))}},
         QStringLiteral("字段BZ2：") + protocol::TextTooLongMessage(QStringLiteral("内容"), 800)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TRowOutcome out = ModifyRow(YeAdmin(), QStringLiteral("YE_JBXX"), child, c.Changes);
        EXPECT_FALSE(out.Applied);
        EXPECT_EQ(out.Message, c.Message);
    }
    EXPECT_TRUE(ModifyRow(YeAdmin(), QStringLiteral("YE_JBXX"), child, {{"JTDH", QStringLiteral("0571-8888 6666转12")}, {"JHRSJ", QStringLiteral("13900001234，母")}}).Applied);
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT JTDH FROM YE_JBXX WHERE XH = ?"), {xh}).toString(), QStringLiteral("0571-8888 6666转12"));
    const Answer again = Open(YeAdmin(), QStringLiteral("open_ye_jbxx"),
                              Std(YeAdmin(), 1, {xh, KG, QString(), QString(), QString(), QString(), QString(), QString()}));
    const TRowOutcome moved = ModifyRow(YeAdmin(), QStringLiteral("YE_JBXX"), again,
                                        {{"HKSXM", "470103"}, {"XZSM", QStringLiteral("本市外县区")}, {"JTYM", "310000"}});
    EXPECT_TRUE(moved.Applied) << moved.Message.toStdString();
}

TEST_F(KindergartenTest, ChildrenAreDeletedOnlyWithinTheCallersSchools)
{
    const QString xh = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM YE_JBXX WHERE XXDM = ?"), {KG}).toString();
    const auto params = [&](const SessionContext& s) {
        return Std(s, 11, {xh, KG, QString(), QString(), QString(), QString(), QString(), QString()});
    };
    EXPECT_FALSE(Refusal(Admin(), QStringLiteral("open_ye_jbxx"), params(Admin())).isEmpty());
    Open(YeAdmin(), QStringLiteral("open_ye_jbxx"), params(YeAdmin()));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM YE_JBXX WHERE XH = ?"), {xh}), 0);
    // A new child's numbers come from op 3 for a class of this term.
    const Answer numbers = Open(YeAdmin(), QStringLiteral("open_ye_jbxx"),
                                Std(YeAdmin(), 3, {QString(), KG, QStringLiteral("20240101"), QString(), QString(), QString(), QString(), QString()}));
    EXPECT_TRUE(numbers.Value(0, "XH").toString().startsWith(KG + QStringLiteral("2024")));
    EXPECT_EQ(numbers.Value(0, "XJFH").toString().size(), 13);
}

} // namespace

} // namespace organisation_tests
