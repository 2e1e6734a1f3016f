/*
 * Answers the exam pages' questions about codes, periods, terms and server addresses. A lookup
 * either sends SQL text through ExecSql and loads the reply into a local dataset, or borrows the
 * shared county list through TCountyFilter. It then checks the row count or the value and raises
 * an AppError before anything is handed back. SysInfo supplies the county, date and school year
 * that callers do not pass. The helpers for dates, display keys and dashes are plain text rules,
 * and HkUpperTarget combines the address lookups with the choice of report procedures.
 */
#include "exam/HKUnit.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "protocol/Core.h"
#include "protocol/ExamNodes.h"
#include "protocol/ExamUpper.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"

#include <QRegularExpression>

namespace {

QByteArray ExecSql(const QString& text)
{
    return teqa::openProc(protocol::pub_open_execsql::Proc, protocol::pub_open_execsql::Run, {text});
}

// The county list shared by the whole run, filtered for one lookup and unfiltered again however
// the lookup ends.
class TCountyFilter {
public:
    // Binds to the shared dataset itself, not to a copy, so while this object lives other users of
    // the list see the filtered rows too. Keep its scope short and do not nest two of them.
    TCountyFilter() : m_counties(*MBDataModule->CodeTableSource(QStringLiteral("dsKVSX"))->DataSet()) {}
    ~TCountyFilter() { m_counties.SetFiltered(false); }
    TCountyFilter(const TCountyFilter&) = delete;
    TCountyFilter& operator=(const TCountyFilter&) = delete;

    // The filter applied; false unless exactly one row remains.
    bool One(const QString& filter)
    {
        // Switching the old filter off first lets one object serve several lookups in a row, as
        // GetUpperServerAddress does.
        m_counties.SetFiltered(false);
        m_counties.SetFilter(filter);
        m_counties.SetFiltered(true);
        return m_counties.RecordCount() == 1;
    }
    // Reads the current row, so the value is meaningful only after One has returned true.
    QString Text(const char* field) const { return FieldText(m_counties, field); }

private:
    TClientDataSet& m_counties;
};

// Reads both ends of a period from two configuration rows. They are matched by name, trimmed and
// without regard to case, so the order in which the server returns them does not matter. Fewer
// than two rows raises the caller's message.
bool InPeriod(const char* sql, const char* startKey, const char* endKey, const char* missing)
{
    TClientDataSet rows;
    rows.SetData(ExecSql(QLatin1String(sql)));
    if (rows.RecordCount() < 2)
        throw AppError(U(missing));
    QString start, end;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString key = FieldText(rows, "CONFIGNAME").trimmed();
        if (key.compare(QLatin1String(startKey), Qt::CaseInsensitive) == 0)
            start = FieldText(rows, "CONFIGVALUE");
        else if (key.compare(QLatin1String(endKey), Qt::CaseInsensitive) == 0)
            end = FieldText(rows, "CONFIGVALUE");
    }
    return HkDateInPeriod(start, end, SysInfo.ServerDate);
}

} // namespace

QString GetHkSchoolCode(const QString& SchoolCode)
{
    if (SchoolCode.isEmpty())
        throw AppError(U(kHkNoSchoolCode));
    TClientDataSet rows;
    rows.SetData(ExecSql(QStringLiteral("select XXDM, SFMK, SFZHGZ from dbo.v_HK_XX_XX where XJXXDM='%1'").arg(SchoolCode)));
    if (rows.IsEmpty())
        throw AppError(U(kHkSchoolNotFound).arg(SchoolCode));
    rows.First();
    const QString code = FieldText(rows, "XXDM");
    // An unset code fails here like one of the wrong length, so callers receive exactly six
    // characters or an exception.
    if (code.size() != 6)
        throw AppError(U(kHkExamCodeNotSet));
    return code;
}

QString GetRegionCode2()
{
    TCountyFilter counties;
    if (!counties.One(QStringLiteral("SXM='%1'").arg(SysInfo.SXM)))
        throw AppError(U(kHkCountyWrong));
    return counties.Text("SXM2");
}

bool InHkRegistrationPeriod()
{
    return InPeriod("select * from SYS_CONFIG where CONFIGNAME IN ('HK_BMKSRQ','HK_BMJSRQ')", "HK_BMKSRQ", "HK_BMJSRQ", kHkNoPeriod);
}

bool InHkMakeupRegistrationPeriod()
{
    return InPeriod("select * from SYS_CONFIG where CONFIGNAME IN ('HK_BKKSRQ','HK_BKJSRQ')", "HK_BKKSRQ", "HK_BKJSRQ",
                    kHkNoMakeupPeriod);
}

void GetHkMakeupTerm(QString& SchoolYear, QString& Term)
{
    TClientDataSet rows;
    rows.SetData(ExecSql(QStringLiteral("select CONFIGVALUE from SYS_CONFIG where CONFIGNAME='HK_BKXNXQ'")));
    if (rows.IsEmpty())
        throw AppError(U(kHkNoMakeupTerm));
    if (rows.RecordCount() > 1)
        throw AppError(U(kHkMakeupTermWrong));
    rows.First();
    const QString value = FieldText(rows, "CONFIGVALUE");
    // The value holds the year and the term without a separator: "2008/20091" gives the year
    // "2008/2009" and the term "1".
    SchoolYear = value.left(9);
    Term = value.mid(9, 1);
}

QString GetProvinceServerAddress()
{
    QString address;
    {
        // The inner block drops the filter as soon as the address has been copied out.
        TCountyFilter counties;
        if (!counties.One(QStringLiteral("SXM='470000'")))
            throw AppError(U(kHkUpperWrong));
        address = counties.Text("HKIP");
    }
    if (address.isEmpty())
        throw AppError(U(kHkUpperMissing));
    return address;
}

QString GetUpperServerAddress()
{
    QString upper, own;
    {
        TCountyFilter counties;
        // SQL counts characters from 1 and mid from 0, so both sides take the same two: "470199"
        // gives "01".
        if (!counties.One(QStringLiteral("APP_ID='%1' AND SUBSTRING(SXM,3,2)='%2'").arg(QStringLiteral("3"), SysInfo.SXM.mid(2, 2))))
            throw AppError(U(kHkUpperWrong));
        upper = counties.Text("HKIP");
        // This replaces the filter that found the upper row, so HKIP has to be copied out before
        // it.
        if (!counties.One(QStringLiteral("SXM='%1'").arg(SysInfo.SXM)))
            throw AppError(U(kHkServerWrong));
        own = counties.Text("IP");
    }
    if (upper.isEmpty())
        throw AppError(U(kHkUpperMissing));
    // A county whose exam server is its own record server reaches it as it signed in.
    if (SysInfo.SelectRegion == QStringLiteral("是") && upper == own)
        return SysInfo.ServerIP;
    return upper;
}

QString TextAfterDash(const QString& Text)
{
    const int dash = Text.indexOf(QLatin1Char('-'));
    // Later dashes stay in the result: "a-b-c" gives "b-c".
    return dash < 0 ? Text : Text.mid(dash + 1);
}

bool HkDateInPeriod(const QString& Start, const QString& End, const QString& Date)
{
    // The session's date may carry one-digit months and days and the local separator.
    static const QRegularExpression parts(QStringLiteral("^(\\d{4})\\D(\\d{1,2})\\D(\\d{1,2})"));
    // The pattern is anchored only at the start, so a time after the day is ignored.
    const auto m = parts.match(Date.trimmed());
    if (!m.hasMatch())
        return false;
    // Padding makes text order follow the calendar: "2009/3/5" would sort after "2009/10/01",
    // while "2009/03/05" sorts before it.
    const QString today = QStringLiteral("%1/%2/%3").arg(m.captured(1), m.captured(2).rightJustified(2, QLatin1Char('0')),
                                                         m.captured(3).rightJustified(2, QLatin1Char('0')));
    // Start and End are compared as they are, without padding. An empty End gives false, because
    // no date sorts before it.
    return Start <= today && today <= End;
}

QString GradeEntryYear(const QString& SchoolYear, const QString& Njm) { return protocol::hknode::EntryYear(SchoolYear, Njm); }

QString GradeEntryYear(const QString& Njm) { return GradeEntryYear(SysInfo.XN, Njm); }

QString HkDisplayKey(const QString& Xkm, const QString& Zxzhlb)
{
    if (Xkm == QLatin1String(kHkComposite)) {
        if (Zxzhlb == QLatin1String("1"))
            return QLatin1String(kHkHumanities);
        if (Zxzhlb == QLatin1String("2"))
            return QLatin1String(kHkSciences);
    }
    // A composite row whose category is neither "1" nor "2" keeps 999.
    return Xkm;
}

THkGradeSubject GradeSubjectNode(const QString& Code)
{
    const protocol::hknode::GradeSubject s = protocol::hknode::GradeSubjectOf(Code);
    return {s.Njm, s.Xkm, s.Category};
}

// Compares the session's county with the one region that reports directly and fills the whole
// target for that level. Otherwise the region is the county code with its last two digits zeroed,
// so "470283" reports under "470200". A failed address lookup throws before a target exists, so
// callers never see a half-filled one.
THkUpperTarget HkUpperTarget()
{
    if (SysInfo.SXM == QLatin1String(kHkProvinceRegion))
        return {GetProvinceServerAddress(), QLatin1String(protocol::upper::kProvinceAppId), &protocol::upper::open_hk_sb_d::Proc,
                &protocol::upper::open_hk_bk_sb_d::Proc, QStringLiteral("_S"), QStringLiteral("470000")};
    return {GetUpperServerAddress(), QLatin1String(protocol::upper::kCityAppId), &protocol::upper::open_hk_sb::Proc,
            &protocol::upper::open_hk_bk_sb::Proc, QStringLiteral("_D"), SysInfo.SXM.left(4) + QStringLiteral("00")};
}
