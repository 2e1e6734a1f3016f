#include "DemoData.h"

#include "CoreTables.h"
#include "PasswordHash.h"
#include "Store.h"

#include <AppError.h>

#include <QDate>
#include <QUuid>

namespace server {

namespace {

using namespace demo;

struct CodeRow {
    const char* Code;
    const char* Text;
    const char* Py;
};

struct Account {
    const char* LoginName;
    const char* FullName;
    const char* Kind;
    const char* School;
};

const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

void InsertCodes(Store& db, const QString& table, const QList<CodeRow>& rows)
{
    for (const CodeRow& r : rows) {
        db.Exec(QStringLiteral("INSERT INTO MB_%1 (%1M, %1SM, PY) VALUES (?, ?, ?)").arg(table),
                {QString::fromUtf8(r.Code), QString::fromUtf8(r.Text), QString::fromUtf8(r.Py)});
    }
}

void InsertSchool(Store& db, const QString& code, const QString& name, const QString& shortName,
                  const QString& type, const QStringList& stages)
{
    QStringList columns{QStringLiteral("XXDM"), QStringLiteral("XXMC"), QStringLiteral("XXJC"), QStringLiteral("XXMC2"),
                        QStringLiteral("XXLXM"), QStringLiteral("JYJSXM"), QStringLiteral("SZSXM"),
                        QStringLiteral("LRR"), QStringLiteral("LRRQ")};
    QVariantList values{code, name, shortName, name, type, QLatin1String(kCounty), QLatin1String(kCounty),
                        QStringLiteral("系统"), db.ToDb(ColumnType::Date, QDate::currentDate())};
    for (const QString& stage : stages) {
        columns.append(stage);
        values.append(kYes);
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(QLatin1String(core::kSchoolTable), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
}

} // namespace

bool BuildDemoCounty(Store& db, const QString& password)
{
    if (password.isEmpty())
        throw AppError(QStringLiteral("演示数据的密码不能为空"));
    CreateSchema(db, db.GetSchema());
    const auto count = [&db](const char* table) {
        return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
    };
    if (count(core::kUserTable) > 0 || count(core::kBureauTable) > 0)
        return false;

    const QList<Account> accounts{
        {kBureauAdmin, "示范县教育局管理员", "1", core::kBureauSchoolCode},
        {kSchool1Admin, "第一中学管理员", "3", kSchool1},
        {kSchool1User, "第一中学教务员", "4", kSchool1},
        {kSchool2Admin, "实验小学管理员", "3", kSchool2},
        {kSchool2User, "实验小学教务员", "4", kSchool2},
    };
    // Hash before the write transaction: Argon2id is slow on purpose.
    QStringList hashes;
    for (const Account& a : accounts)
        hashes.append(HashPasswordDigest(LoginDigest(QString::fromUtf8(a.LoginName), password)));

    Transaction tx(db);
    if (count(core::kUserTable) > 0 || count(core::kBureauTable) > 0)
        return false; // filled by someone else meanwhile

    db.Exec(QStringLiteral("INSERT INTO MB_SX (SXM, SXSM, PY, SXSM2) VALUES (?, ?, ?, ?), (?, ?, ?, ?), (?, ?, ?, ?)"),
            {QLatin1String(kProvince), QStringLiteral("示范省"), QStringLiteral("SFS"), QStringLiteral("1"),
             QLatin1String(kCity), QStringLiteral("示范市"), QStringLiteral("SFS"), QStringLiteral("2"),
             QLatin1String(kCounty), QStringLiteral("示范县"), QStringLiteral("SFX"), QStringLiteral("0")});

    db.Exec(QStringLiteral("INSERT INTO %1 (SXM, JYJMC, SJSXM, LRR, LRRQ) VALUES (?, ?, ?, ?, ?)")
                .arg(QLatin1String(core::kBureauTable)),
            {QLatin1String(kCounty), QString::fromUtf8(kBureauName), QLatin1String(kCity), QStringLiteral("系统"),
             db.ToDb(ColumnType::Date, QDate::currentDate())});

    InsertSchool(db, QLatin1String(kSchool1), QString::fromUtf8(kSchool1Name), QStringLiteral("一中"), QStringLiteral("31"),
                 {QStringLiteral("SFCZB"), QStringLiteral("SFGZB")});
    InsertSchool(db, QLatin1String(kSchool2), QString::fromUtf8(kSchool2Name), QStringLiteral("实验小学"),
                 QStringLiteral("21"), {QStringLiteral("SFXXB")});

    const QList<QPair<const char*, QString>> settings{
        {core::kCfgSchoolYear, QString::fromUtf8(kSchoolYear)},
        {core::kCfgTerm, QString::fromUtf8(kTerm)},
        {core::kCfgProvince, QLatin1String(kProvince)},
        {core::kCfgCounty, QLatin1String(kCounty)},
        {core::kCfgSelectRegion, kNo},
        {core::kCfgSameCity, kNo},
    };
    for (const auto& s : settings) {
        db.Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(QLatin1String(core::kConfigTable)),
                {QLatin1String(s.first), s.second});
    }

    // The code-table list: each table's registered query gives code, text, pinyin, then extras.
    const QList<QPair<QString, QString>> codeTables{
        {QStringLiteral("SX"), QStringLiteral("行政区划")}, {QStringLiteral("XB"), QStringLiteral("性别")},
        {QStringLiteral("MZ"), QStringLiteral("民族")},     {QStringLiteral("ZZMM"), QStringLiteral("政治面貌")},
        {QStringLiteral("NJ"), QStringLiteral("年级")},
    };
    for (const auto& t : codeTables) {
        QString sql = QStringLiteral("SELECT %1M, %1SM, PY%2 FROM MB_%1 ORDER BY %1M")
                          .arg(t.first, t.first == QLatin1String("SX") ? QStringLiteral(", SXSM2") : QString());
        db.Exec(QStringLiteral("INSERT INTO %1 (CODE, NAME, MBSQL, CANMAN, Ver) VALUES (?, ?, ?, ?, ?)")
                    .arg(QLatin1String(core::kCodeTableList)),
                {t.first, t.second, sql, QStringLiteral("0"), 1});
    }
    InsertCodes(db, QStringLiteral("XB"), {{"0", "男", "N"}, {"1", "女", "N"}});
    InsertCodes(db, QStringLiteral("MZ"),
                {{"01", "汉族", "HZ"}, {"02", "蒙古族", "MGZ"}, {"03", "回族", "HZ"}, {"04", "藏族", "ZZ"},
                 {"05", "维吾尔族", "WWEZ"}, {"06", "苗族", "MZ"}});
    InsertCodes(db, QStringLiteral("ZZMM"),
                {{"01", "中共党员", "ZGDY"}, {"02", "中共预备党员", "ZGYBDY"}, {"03", "共青团员", "GQTY"},
                 {"12", "少先队员", "SXDY"}, {"13", "群众", "QZ"}});
    InsertCodes(db, QStringLiteral("NJ"),
                {{"11", "一年级", "YNJ"}, {"12", "二年级", "ENJ"}, {"13", "三年级", "SNJ"}, {"14", "四年级", "SNJ"},
                 {"15", "五年级", "WNJ"}, {"16", "六年级", "LNJ"}, {"21", "初一", "CY"}, {"22", "初二", "CE"},
                 {"23", "初三", "CS"}, {"31", "高一", "GY"}, {"32", "高二", "GE"}, {"33", "高三", "GS"}});

    for (int i = 0; i < accounts.size(); ++i) {
        const Account& a = accounts[i];
        db.Exec(QStringLiteral("INSERT INTO %1 (USER_ID, USER_NM, USER_FULL_NM, USERLXM, XXDM, SXM, SFUSE, USER_PWD_HASH) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                    .arg(QLatin1String(core::kUserTable)),
                {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QString::fromUtf8(a.LoginName),
                 QString::fromUtf8(a.FullName), QString::fromUtf8(a.Kind), QString::fromUtf8(a.School),
                 QLatin1String(kCounty), kYes, hashes[i]});
    }
    tx.Commit();
    return true;
}

} // namespace server
