#pragma once
// The report engine: runs a template's bands over the data slots and lays the result out as a
// prepared report.
//
// Per template page: a new page; the report title (first page only), the page header and the
// column header at the top of each page (column); then each master data band in turn; the summary;
// the column footers and the page footer at the bottom. A band that does not fit goes to the next
// page column or page, where the data headers marked reprintOnNewPage are repeated.
//
// A data band prints once per row of its slot (in the slot's current order, which a linked detail
// restricts to the master's row); after each row its child band and its detail bands. A closed
// slot prints nothing; an empty one prints nothing unless printIfEmpty. Group headers open when
// their condition's value changes; their footers print with the last row of the group. rowCount
// pads the rows with blank ruled rows (frames, no text). keepTogether moves a row whose band or
// details would be split to the next page; columns lays the rows across.
//
// Expressions that use TotalPages make the engine lay the report out twice.
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportTemplate.h"

#include <QDate>
#include <QVariant>
#include <functional>
#include <memory>

class TReportDataSets;

class TReportEngine {
public:
    // Asked first for every variable an expression names; true when it served the name.
    // Names it does not serve go to the template's own variables.
    using TGetValue = std::function<bool(const QString& name, QVariant& value)>;

    TReportEngine(const TReportTemplate& report, const TReportDataSets& data);
    ~TReportEngine();
    TReportEngine(const TReportEngine&) = delete;
    TReportEngine& operator=(const TReportEngine&) = delete;

    void SetGetValue(TGetValue getValue);
    void SetToday(const QDate& today); // the value of Date (today by default)

    // Lays out the whole report into out (cleared first). Errors of the template's expressions
    // raise AppError naming the object or band.
    void Prepare(TPreparedReport& out);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
