// The server's side of the printed documents: the status-change documents' data
// ("pub_open_print_yd") and the list of the templates the server serves.
//
// "pub_open_print_yd" answers from the student's basic record and from his status-change
// registration: the certificates from his latest suspension, drop-out or move (grade, class,
// month it began), the transfer forms from the registration of the GUID.
#include "server/procedures/ProcSupport.h"
#include "protocol/Exchange.h"
#include "server/procedures/exchange/Exchange.h"

#include "server/core/CoreTables.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"

#include <QDate>

namespace server::procs {

namespace {

namespace docs = protocol::pub_open_print_yd;

// The import templates and the fitness export's in "Report\", shipped with the system; the host
// writes the files into its folder. The print templates are the print area's (print/).
const char* const kShippedTemplates[] = {"xsimport3.xls", "xs3.xls", "xsstsz.xls"};

QString CodeText(Store& db, const QString& table, const QString& keyColumn, const QString& textColumn,
                 const QString& value)
{
    if (value.isEmpty()) return QString();
    // Table and column names are this file's own constants, never a request's.
    const QVariant v = db.Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(textColumn, table, keyColumn), {value});
    return v.isValid() ? v.toString() : QString();
}

QDate DateOf(const QVariant& v)
{
    return v.toDate().isValid() ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// The guardian's employer: the father's or the mother's, whichever parent the guardian is (by
// name, else by the relation's text: 父亲, 父子 or 母亲, 母女); another guardian's is not recorded.
// row: ..., JHR at 8, JHRGXSM at 11, FQ, FQDW, MQ, MQDW at 12 to 15.
QString GuardianEmployer(const QVariantList& row)
{
    const QString guardian = row.value(8).toString().trimmed(), relation = row.value(11).toString().trimmed();
    const QString father = row.value(12).toString().trimmed(), mother = row.value(14).toString().trimmed();
    if (!guardian.isEmpty() && guardian == father)
        return row.value(13).toString();
    if (!guardian.isEmpty() && guardian == mother)
        return row.value(15).toString();
    if (relation.startsWith(u'父'))
        return row.value(13).toString();
    if (relation.startsWith(u'母'))
        return row.value(15).toString();
    return QString();
}

// "pub_open_print_yd" (protocol/Exchange.h):
//   op 1 (approval forms): XBSM, CSNY, SFZ
//   op 2 (certificates): XBSM, CSYear, CSMonth, HKSXSM, KSNJ, KSBJ, KSYear, KSMonth, SFZ
//   op 3 (transfer approval forms): XBSM, CSNY, HKSXSM, JTDZ, JHR, JHRGZDW, YBJ, YXX, SFZ
ProcResult PrintYd(const ProcCall& call)
{
    const QString xh = call.Text("XH").trimmed();
    const auto rows = call.Db.Rows(
        QStringLiteral("SELECT S.XXDM, S.XBM, S.CSRQ, S.SFZ, S.HKSXM, S.NJM, S.BJMC, S.JTDZ, S.JHR, X.XXMC, S.BJBH, S.JHRGXSM, "
                       "S.FQ, S.FQDW, S.MQ, S.MQDW FROM XS_JBXX S "
                       "LEFT JOIN %1 X ON X.XXDM = S.XXDM WHERE S.XH = ?")
            .arg(QLatin1String(core::kSchoolTable)),
        {xh});
    if (rows.isEmpty()) throw AppError(QStringLiteral("没有找到学号为%1的学生").arg(Shown(xh)));
    // The registration the document is about.
    const QList<QVariantList> reg =
        call.OpCode == docs::TransferForm
            ? call.Db.Rows(QStringLiteral("SELECT r.NJM, r.YBJ, r.YDRQ, x.XXMC, r.YXXDM, r.YBJBH FROM XS_YD_ZX_TMP r "
                                          "LEFT JOIN %1 x ON x.XXDM = r.YXXDM "
                                          "WHERE r.GUID_ID = ? AND r.XH = ?")
                               .arg(QLatin1String(core::kSchoolTable)),
                           {call.Text("GUID_ID").trimmed(), xh})
            // A certificate is about his latest suspension, drop-out or move: a move's row also
            // names the school and class he left, like the transfer form's.
            : call.Db.Rows(QStringLiteral("SELECT r.NJM, r.YBJ, r.YDRQ, x.XXMC, r.YXXDM, r.YBJBH FROM ("
                                          "SELECT NJM, YBJ, YDRQ, LRRQ, ID, CAST(NULL AS VARCHAR(6)) AS YXXDM, "
                                          "CAST(NULL AS VARCHAR(8)) AS YBJBH FROM XS_YD_XX_TMP WHERE XH = ? "
                                          "UNION ALL SELECT NJM, YBJ, YDRQ, LRRQ, ID, CAST(NULL AS VARCHAR(6)), CAST(NULL AS VARCHAR(8)) "
                                          "FROM XS_YD_TX_TMP WHERE XH = ? "
                                          "UNION ALL SELECT NJM, YBJ, YDRQ, LRRQ, ID, YXXDM, YBJBH FROM XS_YD_ZX_TMP "
                                          "WHERE XH = ? AND YDM IN ('11', '12', '04', '22', '61')) r "
                                          "LEFT JOIN %1 x ON x.XXDM = r.YXXDM "
                                          "ORDER BY r.LRRQ DESC, r.ID DESC LIMIT 1")
                               .arg(QLatin1String(core::kSchoolTable)),
                           {xh, xh, xh});
    const QVariantList r = reg.value(0);
    const QVariantList& s = rows.first();
    // A move's form and certificate are the sending school's too once the pupil stands at the
    // school he moved to: they are printed where he was, for the class he left.
    const bool sentFrom = call.OpCode != docs::ApprovalForm && !r.value(4).toString().isEmpty() &&
                          !rights::InSchoolScope(call.Db, call.Session, s.value(0).toString());
    rights::RequireSchoolScope(call, (sentFrom ? r.value(4) : s.value(0)).toString());
    rights::RequireStudentFindingClass(call.Db, call.Session, (sentFrom ? r.value(5) : s.value(10)).toString());

    const QString xbm = s.value(1).toString();
    const QString sex = xbm == QLatin1String("0") ? QStringLiteral("男") : xbm == QLatin1String("1") ? QStringLiteral("女") : QString();
    const QDate birth = DateOf(s.value(2));
    const QString year = birth.isValid() ? QString::number(birth.year()) : QString();
    const QString month = birth.isValid() ? QString::number(birth.month()) : QString();
    const QString birthText = birth.isValid() ? QStringLiteral("%1年%2月").arg(year, month) : QString();
    const QString county = CodeText(call.Db, QStringLiteral("MB_SX"), QStringLiteral("SXM"), QStringLiteral("SXSM"),
                                    s.value(4).toString());
    const QString sfz = s.value(3).toString();

    QStringList names;
    QVariantList values;
    switch (call.OpCode) {
    case docs::ApprovalForm:
        names = {"XBSM", "CSNY", "SFZ"};
        values = {sex, birthText, sfz};
        break;
    case docs::Certificate: {
        names = {"XBSM", "CSYear", "CSMonth", "HKSXSM", "KSNJ", "KSBJ", "KSYear", "KSMonth", "SFZ"};
        const QDate from = DateOf(r.value(2));
        // A move's former class carries the school's name before it; the certificate says "在我校".
        QString klass = r.isEmpty() ? s.value(6).toString() : r.value(1).toString();
        const QString leftSchool = r.value(3).toString();
        if (!leftSchool.isEmpty() && klass.startsWith(leftSchool))
            klass = klass.mid(leftSchool.size());
        values = {sex, year, month, county,
                  CodeText(call.Db, QStringLiteral("MB_NJ"), QStringLiteral("NJM"), QStringLiteral("NJSM"),
                           r.isEmpty() ? s.value(5).toString() : r.value(0).toString()),
                  klass, from.isValid() ? QString::number(from.year()) : QString(),
                  from.isValid() ? QString::number(from.month()) : QString(), sfz};
        break;
    }
    default:
        names = {"XBSM", "CSNY", "HKSXSM", "JTDZ", "JHR", "JHRGZDW", "YBJ", "YXX", "SFZ"};
        values = {sex, birthText, county, s.value(7), s.value(8), GuardianEmployer(s), r.isEmpty() ? s.value(6) : r.value(1),
                  r.isEmpty() ? s.value(9) : r.value(3), sfz};
        break;
    }
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    for (const QString& n : names) {
        fields.append(Field(n, ColumnType::Text, 60));
        types.append(ColumnType::Text);
    }
    return ProcResult::FromPacket(Packet(call.Db, fields, types, {values}));
}

} // namespace

void AddPrintDocsTables(Schema&) {}

void AddPrintDocsProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(docs::Proc, QLatin1String(rights::kRightLogin)).Open({docs::ApprovalForm, docs::Certificate, docs::TransferForm}, PrintYd));
}

void ListShippedImportTemplates(Store& db)
{
    for (const char* file : kShippedTemplates)
        ListServerFile(db, QString::fromLatin1(file));
}

} // namespace server::procs
