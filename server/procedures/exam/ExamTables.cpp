// The exam's tables and code tables, its settings and the summary of one subject.
#include "server/procedures/exam/Exam.h"
#include "server/procedures/exam/ExamMakeup.h"

#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"
#include "protocol/ExamNodes.h"
#include "protocol/SchoolCode.h"

#include <QRegularExpression>

namespace server::procs {

namespace {

using namespace exam;

// The columns every exam row carries after its own: term, audit, row flags and GUID (the key).
void AddRowColumns(TableDef& t)
{
    t.Text(QStringLiteral("XN"), 9)
        .Text(QStringLiteral("XQ"), 2)
        .Audit()
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Key({QStringLiteral("GUID_ID")});
}

// A transfer of a candidate out of or into the school this year: KH the candidate's number (its
// characters 3-8 the exam school), ydrq the day of the status change.
TableDef& AddTransferTable(Schema& schema, const char* name)
{
    // Returned open, without key or index: the caller chains the columns of its own direction and
    // then hands the table to FinishTransferTable, so both transfer tables share the same head and
    // tail around them.
    TableDef& t = schema.AddTable(QLatin1String(name))
                      .Text(QStringLiteral("XM"), 30)
                      .Text(QStringLiteral("NJM"), 2)
                      .Text(QStringLiteral("KH"), 12, NotNull)
                      .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth);
    return t;
}

// Closes a table begun by AddTransferTable. KH gets a plain index, not a unique one, and the key
// is GUID_ID, so the table itself accepts several transfers of one number.
void FinishTransferTable(TableDef& t)
{
    t.Date(QStringLiteral("ydrq")).Text(QStringLiteral("SFBC"), 2).Text(QStringLiteral("SBNDPC"), 10);
    AddRowColumns(t);
    t.Index({QStringLiteral("KH")});
}

// The pattern fixes the width, the zero padding and the slashes; QDate then refuses days that do
// not exist, so 2024/02/30 passes the first test and fails the second. Values that pass can be
// compared as text in date order, which CheckExamSetting relies on.
bool IsDate(const QString& value)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$"));
    return form.match(value).hasMatch() && QDate::fromString(value, QStringLiteral("yyyy/MM/dd")).isValid();
}

} // namespace

void AddExamTables(Schema& schema)
{
    AddCodeTable(schema, QStringLiteral("HKXK"), 3, 20);  // the subjects, 997 and 998 the 自选综合 categories
    AddCodeTable(schema, QStringLiteral("HKZCYY"), 2, 30); // reasons of a transfer out
    AddCodeTable(schema, QStringLiteral("HKZCLX"), 1, 20); // kinds of a transfer out
    AddCodeTable(schema, QStringLiteral("HKZRLX"), 1, 20); // kinds of a transfer in
    AddCodeTable(schema, QStringLiteral("HKZRYY"), 2, 30); // reasons of a transfer in

    TableDef& out = AddTransferTable(schema, kTransfersOut).Text(QStringLiteral("HKZCYYM"), 2).Text(QStringLiteral("HKZCLXM"), 1);
    FinishTransferTable(out);
    TableDef& in = AddTransferTable(schema, kTransfersIn)
                       .Text(QStringLiteral("YXXMC"), 60)
                       .Text(QStringLiteral("YKH"), 12)
                       .Text(QStringLiteral("HKZRLXM"), 1)
                       .Text(QStringLiteral("HKZRYYM"), 2);
    FinishTransferTable(in);

    // One row per exam school (or the county's own, HKXXDM the county code and SFJYJ "是"), grade,
    // subject and category ("*", or "1"/"2" for the two of 自选综合) and term: the choice and its
    // paper orders (packs of 30, 15 and 5 papers, of 30 and 15 answer cards, tapes, discs, dongles).
    TableDef& choices = schema.AddTable(QLatin1String(kChoices))
                            .Text(QStringLiteral("HKXXDM"), 6, NotNull)
                            .Text(QStringLiteral("NJM"), 2, NotNull)
                            .Text(QStringLiteral("XKM"), 3, NotNull)
                            .Text(QStringLiteral("ZXZHLB"), 1, NotNull);
    for (const char* n : {"SJ_DD", "SJ_XD", "SJ_BY", "DTK_DD", "DTK_XD", "TL", "GP", "BMG"})
        choices.Integer(QLatin1String(n));
    choices.Text(QStringLiteral("SFJYJ"), 2);
    AddRowColumns(choices);
    // The key is only GUID_ID, so this constraint is what refuses a second choice for the same
    // school, grade, subject, category and term.
    choices.Unique({QStringLiteral("HKXXDM"), QStringLiteral("NJM"), QStringLiteral("XKM"), QStringLiteral("ZXZHLB"),
                    QStringLiteral("XN"), QStringLiteral("XQ")});
    choices.AllowChangeSets();

    // The registration summary of an exam school, one row per grade, subject and category; BS "1"
    // once reported to the county, with who reported it and when.
    TableDef& summary = schema.AddTable(QLatin1String(kSummary))
                            .Text(QStringLiteral("HKXXDM"), 6, NotNull)
                            .Text(QStringLiteral("NJM"), 2, NotNull)
                            .Text(QStringLiteral("XKM"), 3, NotNull)
                            .Text(QStringLiteral("ZXZHLB"), 1, NotNull)
                            .Text(QStringLiteral("QSH"), 12)
                            .Text(QStringLiteral("JSH"), 12)
                            .Integer(QStringLiteral("SKS"))
                            .Integer(QStringLiteral("KHS"))
                            .Text(QStringLiteral("TSKSLB"), 8000)
                            .Text(QStringLiteral("SBR"), 30)
                            .Date(QStringLiteral("SBRQ"));
    AddRowColumns(summary);
    // Not unique: the single row per grade, subject and category is kept by ComputeSummaryRow,
    // which deletes the old row before it inserts the new one.
    summary.Index({QStringLiteral("HKXXDM"), QStringLiteral("XN"), QStringLiteral("XQ")});
    AddExamRoomTables(schema);
    AddExamAbsenceTables(schema);
    AddExamExemptTables(schema);
    AddExamMakeupTables(schema);
}

namespace exam {

// A derived table for a FROM clause, alias included. It shifts the names: the school table's XXDM
// is read as XJXXDM, and XXDM here means its QTDM, the code used for the exam.
QString SchoolViewSql()
{
    return QStringLiteral("(SELECT XXDM AS XJXXDM, QTDM AS XXDM, SFMK, SFZHGZ FROM %1) v_HK_XX_XX")
        .arg(QLatin1String(core::kSchoolTable));
}

// Turns a school's own code into its exam code. Anything but six characters, or no such school,
// gives an empty string, because six characters is what SUBSTR(KH, 3, 6) is compared with; callers
// must test for empty.
QString ExamSchoolCode(Store& db, const QString& xxdm)
{
    const QString code = TextOf(db.Scalar(QStringLiteral("SELECT XXDM FROM %1 WHERE XJXXDM = ?").arg(SchoolViewSql()), {xxdm}));
    return code.size() == 6 ? code : QString();
}

// Selects the kind by its description, so the condition holds whatever code that kind has in the
// table. The column is spliced into the SQL as it stands and must be a name from the code, not
// input.
QString FromProvinceKindSql(const QString& column)
{
    return QStringLiteral("%1 IN (SELECT HKZRLXM FROM MB_HKZRLX WHERE HKZRLXSM = '%2')").arg(column, QString::fromUtf8(kFromProvinceKind));
}

// Zero-padded with the year first, so that text order is date order; InRegistrationPeriod compares
// such strings directly.
QString SettingDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

// Both end days count: with 2024/09/01 to 2024/09/10 stored, the 10th is inside and the 11th is
// not. If either date is unset the period is closed. The day is the server's local date.
bool InRegistrationPeriod(Store& db)
{
    const QString start = Setting(db, QLatin1String(kCfgRegistrationStart));
    const QString end = Setting(db, QLatin1String(kCfgRegistrationEnd));
    const QString today = SettingDate(QDate::currentDate());
    return !start.isEmpty() && !end.isEmpty() && start <= today && today <= end;
}

void RequireRegistrationPeriod(Store& db)
{
    if (!InRegistrationPeriod(db))
        throw AppError(QString::fromUtf8(kOutsidePeriod));
}

// Checks a proposed value and stores nothing. Keys other than the make-up term and the four period
// dates pass unchecked.
void CheckExamSetting(Store& db, const QString& key, const QString& value)
{
    // Only builds the error; each use has to throw it.
    const auto refuse = [&](const QString& form) {
        return AppError(QStringLiteral("系统设置%1的值%2不正确，应为%3").arg(key, Shown(value), form));
    };
    if (key == QLatin1String(kCfgMakeupTerm)) {
        static const QRegularExpression term(QStringLiteral("^\\d{4}/\\d{4}[上下]$"));
        // The second year must follow the first: 2024/2025上 passes, 2024/2026上 fits the pattern
        // but is refused.
        if (!term.match(value).hasMatch() || value.mid(5, 4).toInt() != value.left(4).toInt() + 1)
            throw refuse(QStringLiteral("学年加“上”或“下”，如2024/2025上"));
        return;
    }
    const struct {
        const char* Start;
        const char* End;
    } periods[] = {{kCfgRegistrationStart, kCfgRegistrationEnd}, {kCfgMakeupStart, kCfgMakeupEnd}};
    for (const auto& p : periods) {
        const bool start = key == QLatin1String(p.Start);
        if (!start && key != QLatin1String(p.End))
            continue;
        if (!IsDate(value))
            throw refuse(QStringLiteral("年/月/日，如2024/09/01"));
        const QString other = Setting(db, QLatin1String(start ? p.End : p.Start));
        // An unset or malformed counterpart is ignored, so the first date of a pair can be entered
        // alone; equal dates are allowed. Moving a stored 2024/09/01 to 2024/09/10 into October
        // means saving the end first, since a start of 2024/10/01 is later than the stored end.
        if (IsDate(other) && (start ? value > other : value < other))
            throw AppError(QStringLiteral("会考报名时间的开始日期不能晚于结束日期"));
        return;
    }
}

QString EntryYear(const QString& schoolYear, const QString& njm) { return protocol::hknode::EntryYear(schoolYear, njm); }

// Rebuilds one summary row from the candidates' table: first the counts, then the list of special
// candidates, then the replacement. It opens no transaction, so a caller that needs the delete and
// the insert to stand or fall together must hold one.
void ComputeSummaryRow(Store& db, const QString& hkxxdm, const QString& njm, const QString& xkm, const QString& zxzhlb,
                       const QString& entryYear, const QString& xn, const QString& xq)
{
    bool known = false;
    for (const char* s : records::kExamSubjects)
        known = known || xkm == QLatin1String(s);
    // The lengths match the pieces cut from KH below; a code of another length would match no
    // candidate and store a row of zeros.
    if (!known || hkxxdm.size() != 6 || entryYear.size() != 2)
        throw AppError(QStringLiteral("会考科目%1或年级不正确").arg(Shown(xkm)));
    // The column is one of the declared subjects, never the request's text.
    const QString state = QStringLiteral("KSCS_") + xkm;
    // A number is entry year, exam school and serial: 234703010001 is year 23, school 470301,
    // serial 0001. Both queries using this condition append the entry year last, so binds must
    // keep the order school, category, year.
    QString registered = QStringLiteral("SUBSTR(KH, 3, 6) = ? AND %1 = 3").arg(state);
    QVariantList binds{hkxxdm};
    // Only 999 is split by category; for other subjects zxzhlb is merely stored in the row.
    if (xkm == QLatin1String("999")) {
        registered += QStringLiteral(" AND ZXZHLB = ?");
        binds << zxzhlb;
    }
    const QString table = QLatin1String(records::kProficiency);
    // Without GROUP BY this returns one row even when nobody registered, with a count of 0 and no
    // first or last number.
    const QList<QVariantList> own = db.Rows(
        QStringLiteral("SELECT MIN(KH), MAX(KH), COUNT(*) FROM %1 WHERE %2 AND SUBSTR(KH, 1, 2) = ?").arg(table, registered),
        binds + QVariantList{entryYear});
    // Not tied to the subject: the count is the same in each subject's row of this school and
    // entry year.
    const int empty = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SUBSTR(KH, 3, 6) = ? AND SUBSTR(KH, 1, 2) = ? "
                                               "AND SFKH = ?")
                                    .arg(table),
                                {hkxxdm, entryYear, Yes()})
                          .toInt();
    QStringList special;
    int length = 0;
    // Special candidates are those of earlier entry years, such as 22 when the grade entered in
    // 23. They stay out of the QSH to JSH range and are listed by number instead.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT KH FROM %1 WHERE %2 AND SUBSTR(KH, 1, 2) < ? ORDER BY KH").arg(table, registered),
                                         binds + QVariantList{entryYear})) {
        const QString kh = TextOf(r.value(0));
        // Counts the joining commas too, to keep within the width of TSKSLB: with 12-character
        // numbers 615 take 7994 characters, and the 616th would make 8007. The refusal comes
        // before the delete, so the stored row survives it.
        length += int(kh.size()) + (special.isEmpty() ? 0 : 1);
        if (length > 8000)
            throw AppError(QStringLiteral("%1科目的特殊考生太多，特殊考生列表超过8000个字符").arg(xkm));
        special << kh;
    }
    const QVariantList& r = own.value(0);
    const QString summary = QLatin1String(kSummary);
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE HKXXDM = ? AND NJM = ? AND XKM = ? AND ZXZHLB = ? AND XN = ? AND XQ = ?").arg(summary),
            {hkxxdm, njm, xkm, zxzhlb, xn, xq});
    // SKS adds the special candidates to the grade's own: 120 and 3 give 123. BS starts at '0' and
    // SBR and SBRQ are left out, so recomputing a reported row makes it unreported again.
    db.Exec(QStringLiteral("INSERT INTO %1 (HKXXDM, NJM, XKM, ZXZHLB, QSH, JSH, SKS, KHS, TSKSLB, XN, XQ, BS, ISSEND, GUID_ID) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?)")
                .arg(summary),
            {hkxxdm, njm, xkm, zxzhlb, TextOf(r.value(0)), TextOf(r.value(1)), r.value(2).toInt() + int(special.size()), empty,
             special.join(QLatin1Char(',')), xn, xq, DemoGuid(QStringLiteral("BMJK:%1:%2:%3:%4:%5:%6").arg(hkxxdm, njm, xkm, zxzhlb, xn, xq))});
}

} // namespace exam
} // namespace server::procs
