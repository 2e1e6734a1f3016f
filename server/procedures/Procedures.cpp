#include "server/procedures/Procedures.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"

#include <utility>

namespace server {

// The module entries of the areas (server/procedures/<area>/Module.cpp).
AreaModule CoreModule();
AreaModule ShellModule();
AreaModule ExchangeModule();
AreaModule ImportModule();
AreaModule RollModule();
AreaModule OrganisationModule();
AreaModule KindergartenModule();
AreaModule TermRecordsModule();
AreaModule RecordsModule();
AreaModule CoursesModule();
AreaModule RecordViewModule();
AreaModule PrintModule();
AreaModule StatisticsModule();
AreaModule StatusChangeModule();
AreaModule TransfersModule();
AreaModule ExamModule();
AreaModule GraduationModule();
AreaModule EvaluationModule();
AreaModule AdminModule();

const QList<AreaModule>& AreaModules()
{
    static const QList<AreaModule> modules{
        CoreModule(),
        ShellModule(),
        ExchangeModule(),
        ImportModule(),
        OrganisationModule(),
        RollModule(),
        KindergartenModule(),
        TermRecordsModule(),
        RecordsModule(),
        CoursesModule(),
        RecordViewModule(),
        PrintModule(),
        StatusChangeModule(),
        TransfersModule(),
        StatisticsModule(),
        ExamModule(),
        GraduationModule(),
        EvaluationModule(),
        AdminModule(),
    };
    static const bool checked = (CheckModuleOrder(modules), true);
    (void)checked;
    return modules;
}

void CheckModuleOrder(const QList<AreaModule>& modules)
{
    QStringList before;
    for (const AreaModule& m : modules) {
        const QString name = QString::fromUtf8(m.Name);
        if (before.contains(name))
            throw AppError(QStringLiteral("服务器模块%1登记了两次").arg(name));
        for (const QString& other : m.After) {
            if (!before.contains(other))
                throw AppError(QStringLiteral("服务器模块%1须在模块%2之后").arg(name, other));
        }
        before << name;
    }
}

QStringList ProcedureListing(const ProcedureRegistry& registry)
{
    QStringList lines;
    for (const QString& name : registry.Names()) {
        const ProcedureDef* def = registry.Find(name);
        const auto line = [&](const QString& op, const QString& right, const QString& file) {
            lines << QStringList{def->Name, op, right.isEmpty() ? QStringLiteral("-") : right, file}.join(QLatin1Char('\t'));
        };
        if (def->Ops.isEmpty())
            line(QStringLiteral("*"), def->RequiredRight, def->File);
        for (const OpDef& o : def->Ops)
            line(o.Op == kEveryOp ? QStringLiteral("*") : QString::number(o.Op), def->RightOf(o.Op),
                 o.File.isEmpty() ? def->File : o.File);
    }
    return lines;
}

void AddProcedureTables(Schema& schema)
{
    for (const AreaModule& m : AreaModules()) {
        if (m.AddTables)
            m.AddTables(schema);
    }
}

namespace {

// Columns the record pages edit in one-line fields though their names do not say so (a remark, a
// school year, a person, a unit, an address, a telephone or mail address, a short account of an
// activity): every write keeps them to one line, as the pages do.
const std::pair<const char*, const char*> kOneLineOnPages[] = {
    {"XS_JL", "BJDW BZ"},
    {"XS_CF", "XN BZ"},
    {"XS_KNBZ", "PKLBSM PKYYSM ZKXSSM JTNSR BZ"},
    {"XS_RZQK", "BZ"},
    {"XX_NJ", "NJZZ XN"},
    {"XX_BJKC", "RKJS BZ"},
    {"XX_BJ", "BZ"},
    {"XX_XX", "XXJC XJFGXZ JWZR NBFZR XXDZ LXDH FAX DZYJ XXZY XJGLY_LXFS XJGLY_DZYJ WLGLY_LXFS WLGLY_DZYJ XQR ZSQY XXRYCC"},
    {"XS_JBXX", "FQ FQDW MQ MQDW JHR JTDZ HKBZ TC YBYXX"},
    {"XS_PY", "BZR"},
    {"XS_ZHSJ_SHSJ", "SJNR SJDD SJDW"},
    {"XS_ZHSJ_SQFW", "FWNR FWDD JNDW"},
    {"XS_ZHSJ_YJXXX", "KTCY CDRW CGXS"},
    {"XX_KC_MK", "BZ"},
    {"XS_PJ_DD", "BZ"},
    {"XS_PJ_YDJK", "BZ"},
    {"XS_PJ_YDJK_TNCS", "BZ"},
    {"XS_SZ", "BZ"},
    {"XS_PJ_LDJN_TYJSCP", "BZ"},
    {"XS_CJ", "BZ"},
    {"XS_STSZ", "BZR TYJS"},
    {"XS_ZHSJ_XF", "BZ"},
    {"YE_BJ", "BZ"},
    {"SYS_XIANZB", "DWDZ SXCODE LXDH FAX JYJZY JZ XJFGJZ XJFGKZ ZJFZR NBFZR XJGLY_DZYJ XJGLY_LXFS HKFZR_DZYJ HKFZR_LXFS WLGLY_DZYJ "
                   "WLGLY_LXFS"},
    {"YE_JBXX", "FQ FQDW MQ MQDW JHR JTDZ YEJKZKSM"},
    {"YE_XX", "XXJC FZRDH FZRZW NBFZR LXDH XXDZ XXZY DZYJ FAX XJGLY_LXFS XJGLY_DZYJ WLGLY_LXFS WLGLY_DZYJ SS_AQZK SS_CGZK SS_TFTJ "
              "SS_QNSB GZTYF ZBR"},
};

// Date columns the record pages edit in date edits that refuse a day after today (a birth, a
// start, a day something happened): every change set keeps them to the past, as the pages do.
const std::pair<const char*, const char*> kPastDatesOnPages[] = {
    {"XS_JBXX", "CSRQ"},
    {"XS_GRJL", "QSRQ JSRQ"},
    {"XS_ZHSJ_SHSJ", "SJRQ"},
    {"XS_ZHSJ_SQFW", "FWRQ"},
    {"XS_ZHSJ_YJXXX", "KTRQ WCRQ"},
    {"YE_JBXX", "CSRQ RYRQ"},
    {"YE_XX", "CBRQ"},
};

void MarkPastDatesOnPages(Schema& schema)
{
    for (const auto& [table, columns] : kPastDatesOnPages) {
        TableDef* t = schema.MutableTable(QLatin1String(table));
        if (!t)
            continue; // a server without that area's tables
        for (const QString& name : QString::fromLatin1(columns).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const int i = t->ColumnIndex(name);
            if (i < 0 || (t->Columns[i].Type != ColumnType::Date && t->Columns[i].Type != ColumnType::DateTime))
                throw AppError(QStringLiteral("数据表%1没有日期字段%2").arg(t->Name, name));
            t->Columns[i].NotAfterToday = true;
        }
    }
}

void MarkOneLineOnPages(Schema& schema)
{
    for (const auto& [table, columns] : kOneLineOnPages) {
        TableDef* t = schema.MutableTable(QLatin1String(table));
        if (!t)
            continue; // a server without that area's tables
        for (const QString& name : QString::fromLatin1(columns).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const int i = t->ColumnIndex(name);
            if (i < 0)
                throw AppError(QStringLiteral("数据表%1没有字段%2").arg(t->Name, name));
            t->Columns[i].OneLine = true;
        }
    }
}

} // namespace

SchemaPtr ServerSchema()
{
    static const SchemaPtr schema = [] {
        auto s = std::make_shared<Schema>();
        AddCoreTables(*s);
        rights::AddRightsTables(*s);
        AddProcedureTables(*s);
        MarkOneLineOnPages(*s);
        MarkPastDatesOnPages(*s);
        s->Validate();
        return SchemaPtr(s);
    }();
    return schema;
}

void RegisterAllProcedures(ProcedureRegistry& registry)
{
    for (const AreaModule& m : AreaModules()) {
        if (m.AddProcedures)
            m.AddProcedures(registry);
    }
}

void WriteAreaDemoFiles(const QString& filesRoot)
{
    for (const AreaModule& m : AreaModules()) {
        if (m.WriteDemoFiles)
            m.WriteDemoFiles(filesRoot);
    }
}

void EnsureAreaBaseRows(Store& db)
{
    for (const AreaModule& m : AreaModules()) {
        if (m.EnsureBaseRows)
            m.EnsureBaseRows(db);
    }
}

// The demo county with its rights: the groups and grants of every account, and the class the
// head teacher of the first school leads in every class-managed function.
bool BuildServerDemo(Store& db, const QString& password, const QString& county, bool* passwordsPending)
{
    if (passwordsPending)
        *passwordsPending = false;
    if (CopyPreparedDemo(db, PreparedDemoFile(county), county, password,
                         passwordsPending ? DemoPasswords::Later : DemoPasswords::Now)) {
        if (passwordsPending)
            *passwordsPending = true;
        return true;
    }
    return GenerateServerDemo(db, password, county);
}

bool GenerateServerDemo(Store& db, const QString& password, const QString& county, DemoPasswords passwords)
{
    return BuildDemoCounty(db, password, [](Store& store) {
        if (!store.GetSchema().Table(QLatin1String(rights::kGroupTable)))
            return; // a server without the rights model
        rights::SeedRightsDemo(store);
        const QString teacher = store.Scalar(QStringLiteral("SELECT USER_ID FROM %1 WHERE USER_NM = ?")
                                                 .arg(QLatin1String(core::kUserTable)),
                                             {QLatin1String(demo::kSchool1User)})
                                    .toString();
        // The school user sees the approval function in his tree, to be turned away there: the
        // page and the server refuse school users on every approval operation.
        rights::GrantFunctions(store, teacher, true, {40});
        for (const rights::FunctionNode& node : rights::FunctionCatalogue()) {
            if (node.ClassManaged)
                rights::GrantClass(store, teacher, node.Id, QLatin1String(demo::kHeadTeacherClass));
        }
        for (const AreaModule& m : AreaModules()) {
            if (m.SeedDemo)
                m.SeedDemo(store);
        }
    }, county, passwords);
}

} // namespace server
