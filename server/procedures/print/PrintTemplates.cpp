// Which report template a print uses: "pub_open_print_template" over the template table.
//
// A row names a base name and, for each of the eleven request values, either "%" (any) or the
// one value it serves. A request takes the matching row with the most specific values; of equally
// specific rows the first entered. The file name a row gives must be a bare name: it names a
// file of the server's report folder and is where the client caches it.
#include "server/procedures/print/Print.h"

#include "protocol/Print.h"
#include "protocol/SystemSettings.h"
#include "protocol/UserKind.h"
#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "server/core/Store.h"

namespace server::procs::print {

namespace {

// The table's columns of the eleven request values, in order; the values are named after them.
const char* const kRequestColumns[] = {"XXDM", "NJM", "XDM", "XN", "XQ", "SFSM", "SFFM", "SFZJ", "SFZXMB", "SFKB", "SF16K"};
constexpr int kRequestCount = 11;
const QString kAny = QStringLiteral("%");
// The graduation certificate's report name.
const char* const kCertificateTemplate = "byzs";

struct Row {
    QString File;
    QString Design;
    QString Pivot;
};

bool IsBareFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."))
           && !name.contains(QLatin1Char(':'));
}

// Answers the file name, the design flag and the pivot flag.
ProcResult Template(const ProcCall& call)
{
    RequireCaller(call);
    const QString name = call.Text("name").trimmed();
    RequireSchool(call, call.Text("XXDM"));
    QStringList columns;
    for (const char* c : kRequestColumns)
        columns.append(QLatin1String(c));
    const QList<QVariantList> rows = call.Db.Rows(
        QStringLiteral("SELECT WJM, SFSJ, SFZH, %1 FROM %2 WHERE MBMC = ? ORDER BY ID").arg(columns.join(QStringLiteral(", ")), QLatin1String(kTemplates)),
        {name});
    int best = -1;
    Row found;
    for (const QVariantList& r : rows) {
        int specific = 0;
        bool matches = true;
        for (int i = 0; i < kRequestCount && matches; ++i) {
            const QString value = r.value(3 + i).toString().trimmed();
            if (value == kAny)
                continue;
            matches = value == call.Text(QLatin1String(kRequestColumns[i])).trimmed();
            ++specific;
        }
        if (matches && specific > best) {
            best = specific;
            found = {r[0].toString().trimmed(), r[1].toString(), r[2].toString()};
        }
    }
    if (best < 0)
        throw AppError(QStringLiteral("服务器上没有报表%1的打印模板").arg(Shown(name)));
    if (!IsBareFileName(found.File))
        throw AppError(QStringLiteral("报表%1的模板文件名“%2”不正确").arg(Shown(name), Shown(found.File)));
    bool design = found.Design == Yes();
    // The graduation certificate: a school changes its layout only when the county allows it; the
    // administrator "system" always may.
    if (name == QLatin1String(kCertificateTemplate)) {
        if (call.Session.LoginName == QLatin1String("system"))
            design = true;
        else if (protocol::IsSchool(call.Session.UserKind))
            design = Flag(call.Db, protocol::SystemSetting::SchoolsDesignCertificates);
    }
    return ProcResult::FromStrings({found.File, design ? Yes() : QStringLiteral("否"),
                                    found.Pivot == Yes() ? Yes() : QStringLiteral("否")});
}

// ---- The templates the system ships with: every request of the card, form and list kinds, the
// report card's sides, the vocational school's certificate.
struct ShippedRow {
    const char* Name;
    const char* File;
    const char* Double;     // report card: double-sided
    const char* Cover;      // report card: cover pages
    const char* Vocational; // certificate: the vocational school's
    const char* Blank;
    const char* Paper16K;
    const char* Pivot;
};

const ShippedRow kShippedRows[] = {
    {"xsxxk", "xsxxk.fr3", "%", "%", "%", "%", "%", "否"},       {"xsxxk", "xsxxk16k.fr3", "%", "%", "%", "%", "是", "否"},
    {"xsjbxx", "xsjbxx.fr3", "%", "%", "%", "%", "%", "否"},     {"xsjbxx", "xsjbxx16k.fr3", "%", "%", "%", "%", "是", "否"},
    {"xjk", "xjk.fr3", "%", "%", "%", "%", "%", "否"},           {"xjk", "xjk16k.fr3", "%", "%", "%", "%", "是", "否"},
    {"tjb", "tjb.fr3", "%", "%", "%", "%", "%", "否"},           {"tjb", "tjb16k.fr3", "%", "%", "%", "%", "是", "否"},
    {"cjd", "cjd.fr3", "%", "否", "%", "%", "%", "是"},          {"cjd", "cjd16k.fr3", "%", "否", "%", "%", "是", "是"},
    {"cjd", "cjdsm.fr3", "是", "否", "%", "%", "%", "是"},       {"cjd", "cjdsm16k.fr3", "是", "否", "%", "%", "是", "是"},
    {"cjd", "cjdfm.fr3", "%", "是", "%", "%", "%", "否"},        {"cjd", "cjdfm16k.fr3", "%", "是", "%", "%", "是", "否"},
    {"tzjk", "tzjk.fr3", "%", "%", "%", "%", "%", "否"},         {"tzjk", "tzjk16k.fr3", "%", "%", "%", "%", "是", "否"},
    {"bymc", "bymc.fr3", "%", "%", "%", "%", "%", "否"},         {"bymc", "bymc.xlsx", "%", "%", "%", "是", "%", "否"},
    {"yjk", "yjk.fr3", "%", "%", "%", "%", "%", "否"},
    {"yjk", "yjk16k.fr3", "%", "%", "%", "%", "是", "否"},       {"byzs", "byzs.fr3", "%", "%", "%", "%", "%", "否"},
    {"byzs", "byzszz.fr3", "%", "%", "是", "%", "%", "否"},
    {"xsmc", "xsmc.fr3", "%", "%", "%", "%", "%", "否"},         {"xsmc", "xsmc16k.fr3", "%", "%", "%", "%", "是", "否"},
    {"hkzkz", "hkzkz.fr3", "%", "%", "%", "%", "%", "否"},       {"hkzkz", "hkzkz16k.fr3", "%", "%", "%", "%", "是", "否"},
    {"bjhmc", "bjhmc.fr3", "%", "%", "%", "%", "%", "否"},       {"bjhmc", "bjhmc16k.fr3", "%", "%", "%", "%", "是", "否"},
    {"xxsp", "xxsp.docx", "%", "%", "%", "%", "%", "否"},       {"txsp", "txsp.docx", "%", "%", "%", "%", "%", "否"},
    {"zxsp", "zxsp.docx", "%", "%", "%", "%", "%", "否"},       {"zxspxqw", "zxspxqw.docx", "%", "%", "%", "%", "%", "否"},
    {"txzs", "txzs.docx", "%", "%", "%", "%", "%", "否"},       {"xxzs", "xxzs.docx", "%", "%", "%", "%", "%", "否"},
    {"zxzs", "zxzs.docx", "%", "%", "%", "%", "%", "否"},
    {"hksc", "hksc.fr3", "%", "%", "%", "%", "%", "否"},         {"hkzt", "hkzt.fr3", "%", "%", "%", "%", "%", "否"},
    {"hkztwzp", "hkztwzp.fr3", "%", "%", "%", "%", "%", "否"},
};

} // namespace

void AddTemplateTable(Schema& schema)
{
    TableDef& t = schema.AddTable(QLatin1String(kTemplates)).Identity(QStringLiteral("ID")).Text(QStringLiteral("MBMC"), 20, NotNull);
    for (const char* c : kRequestColumns)
        t.Text(QLatin1String(c), 10, NotNull, kAny);
    t.Text(QStringLiteral("WJM"), 60, NotNull)
        .Text(QStringLiteral("SFSJ"), 2, 0, QStringLiteral("否"))
        .Text(QStringLiteral("SFZH"), 2, 0, QStringLiteral("否"))
        .Audit()
        .Index({QStringLiteral("MBMC")});
}

void AddTemplateProcedure(ProcedureRegistry& registry)
{
    registry.Add(Procedure(protocol::pub_open_print_template::Proc, Right()).ExecReads(0, Template));
}

void EnsureShippedTemplates(Store& db)
{
    QSqlQuery q = db.Prepare(QStringLiteral("INSERT INTO %1 (MBMC, SFSM, SFFM, SFZXMB, SFKB, SF16K, WJM, SFSJ, SFZH, LRR) "
                                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                 .arg(QLatin1String(kTemplates)));
    for (const ShippedRow& r : kShippedRows) {
        // A row of the same template and file stands: the county's own rows and choices are kept.
        if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE MBMC = ? AND WJM = ?").arg(QLatin1String(kTemplates)),
                       {QLatin1String(r.Name), QLatin1String(r.File)})
                 .isNull())
            continue;
        db.Run(q, {QLatin1String(r.Name), QString::fromUtf8(r.Double), QString::fromUtf8(r.Cover), QString::fromUtf8(r.Vocational),
                   QString::fromUtf8(r.Blank), QString::fromUtf8(r.Paper16K), QLatin1String(r.File), Yes(), QString::fromUtf8(r.Pivot),
                   QStringLiteral("系统")});
    }
    // The files (the host writes them into its folders).
    for (const ShippedRow& r : kShippedRows)
        ListServerFile(db, QLatin1String(r.File));
}

} // namespace server::procs::print
