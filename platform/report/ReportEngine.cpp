/*
 * Lays out a report template over its open datasets as pages of positioned objects. Compile parses
 * the expressions and links the bands into a tree; Run then walks the template pages, RunData
 * steps through dataset rows, and ShowBand measures a band, breaks the column or page when it does
 * not fit, and emits its objects. Expressions call back through TExprContext, so page number, line
 * counters and dataset cursors must be right before a band is measured. The print position and the
 * measured objects are shared members that nested calls overwrite, which is why callers save,
 * restore or measure again.
 */
#include "platform/report/ReportEngine.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportExpr.h"
#include "platform/report/ReportRender.h"

#include <QHash>
#include <algorithm>
#include <cmath>

// Named, not anonymous: the class below holds these types, and a class of its own name must not
// hold types that only this file can name.
namespace report_engine_parts {

// Compiled form of one template object. src points into the template, which has to outlive it. The
// three indexes cache what was already added to the output, -1 meaning not yet, and Run clears
// them because each pass starts with an emptied output.
struct CObject {
    const TReportObject* src = nullptr;
    TReportText text;
    TReportExpr visible;
    TReportExpr check;
    // Dataset slot of a cross-tab or of a picture read from a field; it stays -1 for a picture
    // stored in the template, and Measure and Emit use that to tell the two apart.
    int fieldSlot = -1;
    QString fieldName;
    std::function<QString(const QVariant&)> format;
    int fontIndex = -1;  // in the current output
    int imageIndex = -1; // embedded picture in the current output
    int headerFontIndex = -1; // cross-tab headers in the current output
};

// Compiled band. The plain pointers to sub-bands lead into owned, whose unique_ptr elements keep
// their addresses when the vector grows.
struct CBand {
    const TReportBand* src = nullptr;
    TReportExpr visible;
    TReportExpr condition;
    TReportText outline;
    bool hasOutline = false;
    int slot = -1;
    std::vector<CObject> objects;
    CBand* header = nullptr;
    CBand* footer = nullptr;
    CBand* child = nullptr;
    CBand* groupFooter = nullptr;
    std::vector<CBand*> groups;  // group headers, outer first
    // Nested data bands, run in full after each non-blank row of this band.
    std::vector<CBand*> details;
    std::vector<TReportAggregate*> fed;       // aggregates over this band's rows
    std::vector<TReportAggregate*> contained; // aggregates printed by this band
    std::vector<std::unique_ptr<CBand>> owned;
};

// Compiled template page. It owns its top-level bands; the pointers below pick out those that
// print at fixed moments, while masters run one after the other in template order.
struct CPage {
    const TReportPage* src = nullptr;
    std::vector<std::unique_ptr<CBand>> bands;
    CBand* title = nullptr;
    CBand* pageHeader = nullptr;
    CBand* columnHeader = nullptr;
    CBand* columnFooter = nullptr;
    CBand* pageFooter = nullptr;
    CBand* summary = nullptr;
    std::vector<CBand*> masters;
};

struct CVariable {
    QString name;
    TReportExpr expr;
};

// One object of a band as it will be placed.
struct Placed {
    // Points into the band's objects vector, which must not change between Measure and Emit.
    const CObject* obj = nullptr;
    QString text;
    QByteArray picture;
    bool checked = false;
    double height = 0;
    std::vector<QStringList> grid; // cross-tab: header row, body rows, total row; header column first
};

// Numbers in their order by value, before any other text, which goes in text order.
bool HeaderLess(const QString& a, const QString& b)
{
    bool na = false, nb = false;
    const double x = a.toDouble(&na), y = b.toDouble(&nb);
    // Equal numbers written differently, such as "1" and "1.0", fall through to text order, so
    // different texts still get a fixed order. "9" comes before "10", and both before "abc".
    if (na && nb && x != y) return x < y;
    if (na != nb) return na;
    return a < b;
}

// Multi-column data band: where the current line of cells stands.
struct Cells {
    // Index of the next cell to print; 0 means no line of cells is open.
    int col = 0;
    double top = 0, bottom = 0;
    // The line began in a column that held no counted band yet, so moving it to a fresh column
    // would gain no room.
    bool lineAtTop = false;
};

QString Named(const QString& what, const QString& name)
{
    return name.isEmpty() ? what : QStringLiteral("%1“%2”").arg(what, name);
}

// Builds the formatter for a display format of the form "kind:pattern". Without a colon the whole
// text is a number pattern, and kinds other than "date" are treated as numbers too. An empty
// format gives an empty function, which CrossTabulate tests for before calling it.
std::function<QString(const QVariant&)> MakeFormat(const QString& format)
{
    if (format.isEmpty()) return {};
    const int colon = int(format.indexOf(QLatin1Char(':')));
    const QString kind = colon < 0 ? QString() : format.left(colon).trimmed().toLower();
    const QString pattern = colon < 0 ? format : format.mid(colon + 1);
    if (kind == QLatin1String("date")) {
        return [pattern](const QVariant& v) {
            const QString text = FormatReportDate(pattern, v);
            // Text that yields no date is shown as it stands instead of vanishing.
            return text.isEmpty() && v.typeId() == QMetaType::QString ? v.toString() : text;
        };
    }
    return [pattern](const QVariant& v) {
        bool ok = false;
        double d = 0;
        // Numbers stored as text are formatted as well: " 12.5 " is trimmed and parsed. Dates and
        // byte arrays are kept off the numeric path, and a value that gives no finite number is
        // printed by ReportValueText without the pattern.
        if (v.typeId() == QMetaType::QString) d = v.toString().trimmed().toDouble(&ok);
        else if (v.isValid() && !v.isNull() && v.canConvert<double>() && v.typeId() != QMetaType::QDate &&
                 v.typeId() != QMetaType::QDateTime && v.typeId() != QMetaType::QByteArray) {
            d = v.toDouble();
            ok = true;
        }
        return ok && std::isfinite(d) ? FormatReportNumber(pattern, d) : ReportValueText(v);
    };
}

} // namespace report_engine_parts

using namespace report_engine_parts;

// Holds the template and datasets by reference, so both must outlive the engine. The template must
// also stay unchanged while Prepare runs, because the compiled bands point into it.
class TReportEngine::Impl : public TExprContext {
public:
    Impl(const TReportTemplate& report, const TReportDataSets& data) : m_report(report), m_data(data) {}

    const TReportTemplate& m_report;
    const TReportDataSets& m_data;
    TGetValue m_getValue;
    // Taken when the engine is constructed, not when the report runs; SetToday replaces it.
    QDate m_today = QDate::currentDate();

    void Prepare(TPreparedReport& out)
    {
        // Has to come first, since compiling finds out whether an expression uses the total page
        // count and so whether a second pass is needed.
        Compile();
        m_out = &out;
        const int passes = m_usesTotalPages ? 2 : 1;
        int total = 0;
        for (int pass = 0; pass < passes; ++pass) {
            // With two passes the first runs with 0 and serves to count, say, 7 pages; the second
            // then sees 7. With a single pass the value stays 0 and TotalPages answers with the
            // current page number.
            m_totalPages = pass + 1 == passes ? total : 0;
            out.Clear();
            Run();
            total = out.PageCount();
        }
        m_out = nullptr;
    }

    // ---- TExprContext
    TClientDataSet* DataSet(int slot) const override { return m_data.Slot(slot); }
    int Page() const override { return m_pageNo; }
    int TotalPages() const override { return m_totalPages > 0 ? m_totalPages : m_pageNo; }
    // Row number within the innermost running data band, counted from 1; 0 outside data bands.
    int Line() const override { return m_lines.empty() ? 0 : m_lines.back(); }
    QDate Today() const override { return m_today; }
    bool Blank() const override { return m_blank; }

    // Asks the host callback first, so it can override a template variable of the same name.
    // Template variables match without regard to case and are evaluated afresh at each use,
    // against the current row and page. An unknown name is an error, not an empty value.
    QVariant Variable(const QString& name) const override
    {
        QVariant value;
        if (m_getValue && m_getValue(name, value)) return value;
        for (const CVariable& v : m_variables) {
            if (v.name.compare(name, Qt::CaseInsensitive) != 0) continue;
            // A variable that refers to itself would otherwise recurse until the stack ran out. 33
            // nested evaluations are allowed; the next one throws.
            if (m_varDepth > 32) throw AppError(QStringLiteral("报表变量“%1”循环引用").arg(name));
            ++m_varDepth;
            try {
                value = v.expr.Evaluate(*this);
            } catch (...) {
                // The counter must be taken back on failure too, or later lookups would start at a
                // false depth.
                --m_varDepth;
                throw;
            }
            --m_varDepth;
            return value;
        }
        throw AppError(QStringLiteral("报表变量“%1”未定义").arg(name));
    }

private:
    // ---------------------------------------------------------------- compiling

    void Compile()
    {
        // The name table and the aggregate list hold plain pointers into the compiled bands, so
        // they are rebuilt together with the pages.
        m_pages.clear();
        m_variables.clear();
        m_bandsByName.clear();
        m_aggregates.clear();
        m_usesTotalPages = false;
        for (const TReportVariable& v : m_report.Variables) {
            CVariable cv;
            cv.name = v.Name;
            cv.expr = Checked(QStringLiteral("报表变量“%1”").arg(v.Name), [&] { return TReportExpr::Compile(v.Expression); });
            m_usesTotalPages |= cv.expr.UsesTotalPages();
            // An aggregate needs a band that prints it and thereby resets it; a variable belongs
            // to no band.
            if (!cv.expr.Aggregates().empty())
                throw AppError(QStringLiteral("报表变量“%1”：变量中不能使用 SUM 或 COUNT").arg(v.Name));
            m_variables.push_back(std::move(cv));
        }
        // SUM and COUNT name the band they run over, and that band may stand later in the
        // template. They are collected here with the band that prints them and resolved once all
        // bands exist.
        std::vector<std::pair<TReportAggregate*, CBand*>> pending;
        for (const TReportPage& page : m_report.Pages) {
            auto cp = std::make_unique<CPage>();
            cp->src = &page;
            for (const TReportBand& b : page.Bands) {
                cp->bands.push_back(CompileBand(b, pending));
                CBand* cb = cp->bands.back().get();
                switch (b.Kind) {
                // The first band of each of these kinds is the one used; master data bands may
                // repeat.
                case TBandKind::ReportTitle: if (!cp->title) cp->title = cb; break;
                case TBandKind::PageHeader: if (!cp->pageHeader) cp->pageHeader = cb; break;
                case TBandKind::ColumnHeader: if (!cp->columnHeader) cp->columnHeader = cb; break;
                case TBandKind::ColumnFooter: if (!cp->columnFooter) cp->columnFooter = cb; break;
                case TBandKind::PageFooter: if (!cp->pageFooter) cp->pageFooter = cb; break;
                case TBandKind::Summary: if (!cp->summary) cp->summary = cb; break;
                case TBandKind::MasterData: cp->masters.push_back(cb); break;
                default: break;
                }
            }
            m_pages.push_back(std::move(cp));
        }
        for (auto& [aggregate, holder] : pending) {
            // Keys were stored in lower case, so the name is lowered here too. The target must be
            // a data band, since other bands have no rows to add up.
            CBand* band = m_bandsByName.value(aggregate->BandName().toLower());
            if (!band || !band->src->IsDataBand())
                throw AppError(QStringLiteral("%1：SUM/COUNT 所指的数据带“%2”不存在")
                                   .arg(Named(QStringLiteral("数据带"), holder->src->Name), aggregate->BandName()));
            // Two links per aggregate: RunData accumulates it after each row of the band it is fed
            // by, and ShowBand resets it once the band containing it has printed.
            band->fed.push_back(aggregate);
            holder->contained.push_back(aggregate);
            m_aggregates.push_back(aggregate);
        }
    }

    // Runs f and puts the place in front of the message of an AppError, so the user learns which
    // band or variable is at fault. Other exceptions pass through unchanged.
    template <class F>
    static auto Checked(const QString& where, F&& f) -> decltype(f())
    {
        try {
            return f();
        } catch (const AppError& e) {
            throw AppError(QStringLiteral("%1：%2").arg(where, e.message()));
        }
    }

    // Compiles a band and, recursively, its sub-bands, adding the aggregates found to pending. The
    // result owns the whole subtree and refers to b, which must stay in place.
    std::unique_ptr<CBand> CompileBand(const TReportBand& b, std::vector<std::pair<TReportAggregate*, CBand*>>& pending)
    {
        auto cb = std::make_unique<CBand>();
        cb->src = &b;
        const QString where = Named(QStringLiteral("数据带"), b.Name);
        cb->visible = Checked(where, [&] { return TReportExpr::Compile(b.VisibleExpr); });
        cb->condition = Checked(where, [&] { return TReportExpr::Compile(b.Condition); });
        cb->outline = Checked(where, [&] { return TReportText::Compile(b.OutlineText); });
        cb->hasOutline = !b.OutlineText.trimmed().isEmpty();
        cb->slot = b.IsDataBand() ? TReportDataSets::SlotIndex(b.DataSet) : -1;
        m_usesTotalPages |= cb->visible.UsesTotalPages() || cb->outline.UsesTotalPages();
        // Stored without regard to case; a later band of the same name replaces the earlier entry.
        if (!b.Name.isEmpty()) m_bandsByName.insert(b.Name.toLower(), cb.get());
        for (const TReportObject& o : b.Objects) {
            CObject co;
            co.src = &o;
            const QString owhere = Named(QStringLiteral("报表对象"), o.Name);
            co.visible = Checked(owhere, [&] { return TReportExpr::Compile(o.VisibleExpr); });
            if (o.Kind == TObjectKind::Memo) {
                co.text = Checked(owhere, [&] { return TReportText::Compile(o.Text); });
                co.format = MakeFormat(o.DisplayFormat);
                // The pointers are taken before co is moved into the band, so they rely on the
                // compiled text keeping its aggregates at a stable address through a move.
                for (TReportAggregate* a : co.text.Aggregates()) pending.emplace_back(a, cb.get());
                m_usesTotalPages |= co.text.UsesTotalPages();
            } else if (o.Kind == TObjectKind::RichText) {
                co.text = Checked(owhere, [&] { return TReportText::Compile(o.Text); });
                // Values go into the markup as text.
                co.format = [](const QVariant& v) { return ReportValueText(v).toHtmlEscaped(); };
                for (TReportAggregate* a : co.text.Aggregates()) pending.emplace_back(a, cb.get());
                m_usesTotalPages |= co.text.UsesTotalPages();
            } else if (o.Kind == TObjectKind::CrossTab) {
                co.fieldSlot = TReportDataSets::SlotIndex(o.Cross.DataSet);
                co.format = MakeFormat(o.DisplayFormat);
            } else if (o.Kind == TObjectKind::CheckBox) {
                co.check = Checked(owhere, [&] { return TReportExpr::Compile(o.Expression); });
                for (TReportAggregate* a : co.check.Aggregates()) pending.emplace_back(a, cb.get());
            } else if (o.Kind == TObjectKind::Picture && !o.DataField.isEmpty()) {
                // A data field is written "slot.field": "Items.Photo" gives the slot named Items
                // and the field Photo. Only the first dot splits, so further dots belong to the
                // field name.
                const int dot = int(o.DataField.indexOf(QLatin1Char('.')));
                co.fieldSlot = TReportDataSets::SlotIndex(o.DataField.left(dot));
                co.fieldName = o.DataField.mid(dot + 1);
            }
            m_usesTotalPages |= co.visible.UsesTotalPages();
            cb->objects.push_back(std::move(co));
        }
        for (const TReportBand& c : b.Bands) {
            cb->owned.push_back(CompileBand(c, pending));
            CBand* sub = cb->owned.back().get();
            switch (c.Kind) {
            case TBandKind::Header: if (!cb->header) cb->header = sub; break;
            case TBandKind::Footer: if (!cb->footer) cb->footer = sub; break;
            case TBandKind::Child: cb->child = sub; break;
            case TBandKind::GroupFooter: if (!cb->groupFooter) cb->groupFooter = sub; break;
            // Group headers are siblings under the data band and their template order is the
            // nesting order, outer first. Each group's footer is a sub-band of its header.
            case TBandKind::GroupHeader: cb->groups.push_back(sub); break;
            case TBandKind::DetailData: cb->details.push_back(sub); break;
            default: break;
            }
        }
        return cb;
    }

    // ---------------------------------------------------------------- running

    void Run()
    {
        // Run may be called twice, so the second pass must start from the same state as the first.
        // The position members not set here get their values from StartPage and StartColumn.
        m_pageIndex = -1;
        m_pageNo = 0;
        m_reprint.clear();
        m_lines.clear();
        m_outlineLevel = 0;
        m_blank = false;
        m_bandX = 0;
        for (CObject* o : AllObjects()) {
            o->fontIndex = -1;
            o->imageIndex = -1;
            o->headerFontIndex = -1;
        }
        for (TReportAggregate* a : m_aggregates) a->Reset();
        // Bands outside data bands read the first row of each slot.
        for (int i = 0; i < TReportDataSets::SlotCount; ++i) {
            TClientDataSet* ds = m_data.Slot(i);
            if (ds && ds->Active()) ds->First();
        }
        for (auto& page : m_pages) {
            m_page = page.get();
            // Each template page begins on a fresh output page, while m_pageNo keeps counting
            // across them.
            StartPage(true);
            for (CBand* master : m_page->masters) RunData(*master);
            if (m_page->summary) ShowBand(*m_page->summary);
            EndPage();
        }
        m_page = nullptr;
    }

    // Goes through owned rather than the header, footer and detail links, so each compiled band is
    // reached once, whether linked or not.
    std::vector<CObject*> AllObjects()
    {
        std::vector<CObject*> all;
        std::function<void(CBand&)> visit = [&](CBand& b) {
            for (CObject& o : b.objects) all.push_back(&o);
            for (auto& c : b.owned) visit(*c);
        };
        for (auto& page : m_pages)
            for (auto& b : page->bands) visit(*b);
        return all;
    }

    double UsableWidth() const
    {
        const TReportPage& p = *m_page->src;
        return p.Width() - p.LeftMargin - p.RightMargin;
    }

    double PageColumnWidth() const
    {
        const TReportPage& p = *m_page->src;
        // Without a set width the columns share the usable width: 1900 over 2 columns gives 950
        // each.
        return p.ColumnWidth > 0 ? p.ColumnWidth : UsableWidth() / p.Columns;
    }

    void StartPage(bool firstOfTemplatePage)
    {
        const TReportPage& p = *m_page->src;
        TPreparedPage page;
        page.PaperWidth = p.PaperWidth;
        page.PaperHeight = p.PaperHeight;
        page.Landscape = p.Landscape;
        m_out->Pages.push_back(std::move(page));
        m_pageIndex = m_out->PageCount() - 1;
        ++m_pageNo;
        // A break can come in the middle of a line of cells, when m_bandX is the offset of a cell.
        // The page's own bands must print from the left edge, so the offset is set aside and put
        // back.
        const double savedX = m_bandX;
        m_bandX = 0;
        m_y = p.TopMargin;
        m_col = 0;
        m_colX = p.LeftMargin;
        // Room for both footers is kept free from the start, by their designed heights. With
        // height 2970, bottom margin 100, page footer 80 and column footer 50, rows may reach
        // 2740; the column footer stands at 2740 and the page footer at 2790.
        m_bottom = p.Height() - p.BottomMargin;
        if (m_page->pageFooter) m_bottom -= m_page->pageFooter->src->Height;
        if (m_page->columnFooter) m_bottom -= m_page->columnFooter->src->Height;
        // Forced bands neither break the page nor count in m_bandsInColumn. Without force, a
        // header that did not fit could start a page from within StartPage.
        if (firstOfTemplatePage && m_page->title) ShowBand(*m_page->title, false, true);
        if (m_page->pageHeader) ShowBand(*m_page->pageHeader, false, true);
        // Below title and page header, so the further columns of this page start level with the
        // first.
        m_columnTop = m_y;
        m_bandX = savedX;
        StartColumn();
    }

    void StartColumn()
    {
        const double savedX = m_bandX;
        m_bandX = 0;
        if (m_page->columnHeader) ShowBand(*m_page->columnHeader, false, true);
        const std::vector<CBand*> reprint = m_reprint;
        // Headers of the running data bands and groups come again, in the order they were added,
        // outer before inner.
        for (CBand* h : reprint) ShowBand(*h, false, true);
        m_bandX = savedX;
        // Zero tells ShowBand that nothing but headers stands here. A band too tall for a whole
        // column is then printed anyway instead of breaking again and again.
        m_bandsInColumn = 0;
    }

    void EndColumn()
    {
        if (!m_page->columnFooter) return;
        const double savedX = m_bandX, savedY = m_y;
        m_bandX = 0;
        // The footer goes to the reserved strip at the foot of the column, however far the rows
        // reached, and the row position is restored afterwards.
        m_y = m_bottom;
        ShowBand(*m_page->columnFooter, false, true);
        m_bandX = savedX;
        m_y = savedY;
    }

    void EndPage()
    {
        EndColumn();
        if (m_page->pageFooter) {
            const TReportPage& p = *m_page->src;
            const double savedX = m_bandX, savedColX = m_colX;
            m_bandX = 0;
            // The page footer belongs to the page, not to the last column, so it starts at the
            // left margin.
            m_colX = p.LeftMargin;
            m_y = p.Height() - p.BottomMargin - m_page->pageFooter->src->Height;
            ShowBand(*m_page->pageFooter, false, true);
            m_bandX = savedX;
            m_colX = savedColX;
        }
    }

    // The next page column, or a new page after the last one.
    void BreakPage()
    {
        EndColumn();
        if (m_col + 1 < m_page->src->Columns) {
            ++m_col;
            // With margin 100 and width 950 the second column starts at 1050. The vertical
            // position returns to m_columnTop, so title and page header are not repeated.
            m_colX = m_page->src->LeftMargin + m_col * PageColumnWidth();
            m_y = m_columnTop;
            StartColumn();
            return;
        }
        EndPage();
        StartPage(false);
    }

    // Leaves any remaining columns of the page unused, unlike BreakPage.
    void NewPage()
    {
        EndPage();
        StartPage(false);
    }

    // Prints one data band in full: header, rows with their groups, blank filler rows, footer. A
    // closed slot prints nothing, and an empty one prints only with PrintIfEmpty. Nested data
    // bands come back here through RowBody, so the slot is rewound on each call.
    void RunData(CBand& b)
    {
        TClientDataSet* ds = m_data.Slot(b.slot);
        if (!ds || !ds->Active()) return;
        const bool empty = ds->RecordCount() == 0;
        if (empty && !b.src->PrintIfEmpty) return;
        Cells cells;
        if (b.header) {
            ShowBand(*b.header);
            // Added only after it has printed: if showing the header itself breaks the page, a
            // header already on the list would appear twice.
            if (b.header->src->ReprintOnNewPage) m_reprint.push_back(b.header);
        }
        // One counter per running data band, so a detail band counts from 1 without disturbing its
        // master.
        m_lines.push_back(0);
        std::vector<QString> groupValues(b.groups.size());
        if (!empty) {
            ds->First();
            bool first = true;
            while (!ds->Eof()) {
                ++m_lines.back();
                // Must come before the row is accumulated. When rows 1 to 3 are in one group and
                // row 4 starts the next, the old group's footer prints here with three rows
                // summed, and row 4 then counts towards the new group.
                if (!b.groups.empty()) Groups(b, *ds, groupValues, first, cells);
                if (b.src->StartNewPage && !first) {
                    // The open line of cells has to be closed first, or its column offset would
                    // carry over to the new page.
                    FinishCells(cells);
                    NewPage();
                }
                PrintRow(b, false, cells);
                // Done once per row after printing, outside the part that may be undone and
                // repeated, so a reprinted row is not counted twice.
                for (TReportAggregate* a : b.fed) a->Accumulate(*this);
                first = false;
                ds->Next();
            }
            if (!b.groups.empty()) {
                FinishCells(cells);
                // The last row has no successor to trigger the change of group, so all groups are
                // closed here, inner first.
                for (size_t j = b.groups.size(); j-- > 0;) CloseGroup(*b.groups[j]);
            }
        }
        // RowCount is a minimum: 10 with 7 rows adds 3 blank rows, and more than 10 rows add none.
        // An empty dataset gets at least one blank row.
        const int target = empty ? std::max(1, b.src->RowCount) : b.src->RowCount;
        while (m_lines.back() < target) {
            ++m_lines.back();
            PrintRow(b, true, cells);
        }
        FinishCells(cells);
        m_lines.pop_back();
        // Taken off the list before the footer, so a footer that moves to a new page does not
        // bring the header with it.
        if (b.header && b.header->src->ReprintOnNewPage) Unreprint(b.header);
        if (b.footer) ShowBand(*b.footer);
    }

    // Compares the group conditions of the current row with those of the last one, as text, then
    // closes and opens groups from the outermost change inwards. Needs the rows sorted by group,
    // since a value that comes back later starts a new group.
    void Groups(CBand& b, TClientDataSet& ds, std::vector<QString>& values, bool first, Cells& cells)
    {
        std::vector<QString> now;
        for (CBand* g : b.groups)
            now.push_back(ReportValueText(Checked(Named(QStringLiteral("数据带"), g->src->Name),
                                                  [&] { return g->condition.Evaluate(*this); })));
        size_t from = 0;
        if (!first) {
            from = b.groups.size();
            for (size_t j = 0; j < b.groups.size(); ++j)
                if (now[j] != values[j]) {
                    // A change at one level ends all inner levels too. Going from North/A to
                    // South/A gives from = 0, so both groups are closed and reopened although the
                    // inner text is the same.
                    from = j;
                    break;
                }
            if (from == b.groups.size()) return;
            // The footers print with the last row of the group that ends.
            FinishCells(cells);
            ds.Prior();
            for (size_t j = b.groups.size(); j-- > from;) CloseGroup(*b.groups[j]);
            ds.Next();
        }
        FinishCells(cells);
        for (size_t j = from; j < b.groups.size(); ++j) {
            values[j] = now[j];
            // Outer first, and each header joins the reprint list only after it has printed, as in
            // RunData.
            ShowBand(*b.groups[j]);
            if (b.groups[j]->src->ReprintOnNewPage) m_reprint.push_back(b.groups[j]);
        }
    }

    void CloseGroup(CBand& g)
    {
        // Before the footer, so that a page break caused by the footer does not repeat the header
        // of a group that is ending.
        if (g.src->ReprintOnNewPage) Unreprint(&g);
        if (g.groupFooter) ShowBand(*g.groupFooter);
    }

    void Unreprint(CBand* b)
    {
        for (size_t i = m_reprint.size(); i-- > 0;)
            if (m_reprint[i] == b) {
                m_reprint.erase(m_reprint.begin() + long(i));
                return;
            }
    }

    // What is needed to undo printed bands. Output only grows at its end, so the object and
    // outline counts suffice instead of copies. Dataset cursors are not held: a repeated detail
    // band rewinds its own slot.
    struct Snapshot {
        int pageIndex, pageNo, col, bandsInColumn, outlineLevel;
        size_t objects, outline;
        double y, colX, bottom;
        std::vector<TReportAggregate::State> aggregates;
        std::vector<CBand*> reprint;
    };

    Snapshot Save() const
    {
        Snapshot s{m_pageIndex, m_pageNo, m_col, m_bandsInColumn, m_outlineLevel,
                   m_out->Pages[size_t(m_pageIndex)].Objects.size(), m_out->Outline.size(),
                   m_y, m_colX, m_bottom, {}, m_reprint};
        for (TReportAggregate* a : m_aggregates) s.aggregates.push_back(a->Save());
        return s;
    }

    void Restore(const Snapshot& s)
    {
        // Drops the pages begun since the snapshot, then cuts the page it was taken on back to its
        // old object count.
        m_out->Pages.resize(size_t(s.pageIndex + 1));
        m_out->Pages[size_t(s.pageIndex)].Objects.resize(s.objects);
        m_out->Outline.resize(s.outline);
        m_pageIndex = s.pageIndex;
        m_pageNo = s.pageNo;
        m_col = s.col;
        m_bandsInColumn = s.bandsInColumn;
        m_outlineLevel = s.outlineLevel;
        m_y = s.y;
        m_colX = s.colX;
        m_bottom = s.bottom;
        m_reprint = s.reprint;
        // States are matched by index, so m_aggregates must not change between Save and Restore.
        for (size_t i = 0; i < m_aggregates.size(); ++i) m_aggregates[i]->Restore(s.aggregates[i]);
    }

    // True if printing has gone to another column or page since the snapshot; moving down within
    // the column does not count.
    bool Moved(const Snapshot& s) const { return m_pageIndex != s.pageIndex || m_col != s.col; }

    void PrintRow(CBand& b, bool blank, Cells& cells)
    {
        if (b.src->Columns > 1) {
            PrintCell(b, blank, cells);
            return;
        }
        // Tries the row with all its details where it stands; if that crosses a break, the attempt
        // is undone and repeated in the next column. In a column without rows a retry would gain
        // nothing, so it is skipped. The second attempt is not checked, so a row longer than a
        // column may still split.
        if (b.src->KeepTogether && !blank && m_bandsInColumn > 0) {
            const Snapshot s = Save();
            RowBody(b, blank);
            if (Moved(s)) {
                Restore(s);
                BreakPage();
                RowBody(b, blank);
            }
            return;
        }
        RowBody(b, blank);
    }

    void RowBody(CBand& b, bool blank)
    {
        ShowBand(b, blank);
        if (blank || b.details.empty()) return;
        // Details go one outline level deeper only when this band writes an entry they can stand
        // under. They run even if the band itself was hidden by its visibility expression.
        if (b.hasOutline) ++m_outlineLevel;
        for (CBand* d : b.details) RunData(*d);
        if (b.hasOutline) --m_outlineLevel;
    }

    // Prints one row as a cell of a multi-column band. Cells of a line share their top, and the
    // next line starts below the tallest of them.
    void PrintCell(CBand& b, bool blank, Cells& cells)
    {
        const double width = b.src->ColumnWidth > 0 ? b.src->ColumnWidth : PageColumnWidth() / b.src->Columns;
        if (cells.col == 0) {
            cells.top = cells.bottom = m_y;
            cells.lineAtTop = m_bandsInColumn == 0;
        }
        m_y = cells.top;
        // With a width of 600, cells 0, 1 and 2 start at 0, 600 and 1200 from the left of the page
        // column.
        m_bandX = cells.col * width;
        const Snapshot s = Save();
        RowBody(b, blank);
        // The cell ran into the next column though the line did not start at the top. It is undone
        // and printed again as the first cell of a new line after the break; cells already printed
        // stay where they are.
        if (Moved(s) && !cells.lineAtTop) {
            Restore(s);
            // The break has to start from below the tallest cell of the old line, not from the
            // line's top.
            m_y = cells.bottom;
            m_bandX = 0;
            BreakPage();
            cells.col = 0;
            cells.top = cells.bottom = m_y;
            cells.lineAtTop = true;
            RowBody(b, blank);
        } else if (Moved(s)) {
            cells.top = cells.bottom = m_y; // the cell itself ran over; the line goes on below it
        }
        cells.bottom = std::max(cells.bottom, m_y);
        if (++cells.col == b.src->Columns) {
            cells.col = 0;
            m_y = cells.bottom;
            m_bandX = 0;
        } else {
            // Between two cells the position stands at the top of the line, so another band
            // printed now would cover it. FinishCells must be called first.
            m_y = cells.top;
        }
    }

    // Ends a partly filled line and moves below its tallest cell; does nothing when no line is
    // open, so it may be called freely.
    void FinishCells(Cells& cells)
    {
        if (cells.col == 0) return;
        cells.col = 0;
        m_y = cells.bottom;
        m_bandX = 0;
    }

    // ---------------------------------------------------------------- one band

    void ShowBand(CBand& b, bool blank = false, bool force = false)
    {
        // The height must be known before the break is decided. A hidden band ends here: it takes
        // no space, leaves its aggregates running and does not show its child.
        if (!Measure(b, blank)) return;
        // The tolerance of 0.01 keeps a band that fits exactly from being pushed on by rounding in
        // the summed heights.
        if (!force && m_bandsInColumn > 0 && m_y + m_height > m_bottom + 0.01) {
            BreakPage();
            // Needed as well because headers and footers shown during the break have overwritten
            // m_placed and m_height.
            if (!Measure(b, blank)) return; // measured again: page figures changed
        }
        Emit();
        if (b.hasOutline && !blank && b.src->IsDataBand()) {
            TOutlineItem item;
            item.Text = Checked(Named(QStringLiteral("数据带"), b.src->Name), [&] { return b.outline.Evaluate(*this); });
            item.Page = m_pageIndex;
            // Taken before m_y moves on, so the entry points to the top of the band.
            item.Top = qRound(m_y);
            item.Level = m_outlineLevel;
            m_out->Outline.push_back(item);
        }
        m_y += m_height;
        if (!force) ++m_bandsInColumn;
        // A total thus covers the rows since this band last printed: a group footer starts again
        // from nothing for each group.
        for (TReportAggregate* a : b.contained) a->Reset();
        // The child is placed as a band of its own and may land on the next page; with force it
        // stays with its forced parent.
        if (b.child && !blank) ShowBand(*b.child, false, force);
    }

    // Evaluates the band's objects into m_placed and its height into m_height; false when hidden.
    bool Measure(CBand& b, bool blank)
    {
        if (!blank && !b.visible.IsEmpty() &&
            !Checked(Named(QStringLiteral("数据带"), b.src->Name), [&] { return b.visible.EvaluateBool(*this); }))
            return false;
        m_blank = blank;
        // Shared with Emit, so no other band may be measured between a band's Measure and its
        // Emit.
        m_placed.clear();
        double height = b.src->Height;
        for (CObject& o : b.objects) {
            const TReportObject& src = *o.src;
            if (!src.Visible) continue;
            Placed p;
            p.obj = &o;
            p.height = src.Height;
            try {
                if (!blank && !o.visible.IsEmpty() && !o.visible.EvaluateBool(*this)) continue;
                switch (src.Kind) {
                case TObjectKind::Memo:
                    if (!blank) p.text = o.text.Evaluate(*this, o.format);
                    break;
                case TObjectKind::Picture:
                    if (blank) continue;
                    // Only field pictures are read here, as they change with the row; stored ones
                    // are taken from the template in Emit.
                    if (o.fieldSlot >= 0) p.picture = FieldBytes(o);
                    break;
                case TObjectKind::CheckBox:
                    p.checked = !blank && o.check.EvaluateBool(*this);
                    break;
                case TObjectKind::RichText:
                    if (!blank) p.text = o.text.Evaluate(*this, o.format);
                    break;
                case TObjectKind::CrossTab:
                    if (blank || !CrossTabulate(o, p.grid)) continue;
                    p.height = double(src.Cross.CellHeight) * double(p.grid.size());
                    // A cross-tab makes the band grow whatever its Stretch setting: 5 grid rows of
                    // 60 at Top 40 need a height of at least 340.
                    height = std::max(height, src.Top + p.height);
                    break;
                default:
                    break;
                }
            } catch (const AppError& e) {
                m_blank = false;
                throw AppError(QStringLiteral("%1：%2").arg(Named(QStringLiteral("报表对象"), src.Name), e.message()));
            }
            // Both the object and its band must allow stretching, and rotated text is left out.
            // The designed height is the lower limit, so short text does not shrink the object.
            if (src.Kind == TObjectKind::Memo && src.Stretch != TStretchMode::None && b.src->Stretch &&
                src.Rotation == 0 && !p.text.isEmpty()) {
                p.height = std::max<double>(src.Height, MeasureReportText(src.Font, src.Width, p.text, src.WordWrap));
                height = std::max(height, src.Top + p.height);
            }
            m_placed.push_back(std::move(p));
        }
        m_blank = false;
        // Waits until all objects are measured, since only now is the band height final. At height
        // 120 an object with Top 20 becomes 100 high and ends with the band.
        if (b.src->Stretch)
            for (Placed& p : m_placed)
                if (p.obj->src->Stretch == TStretchMode::MaxHeight) p.height = height - p.obj->src->Top;
        m_height = height;
        return true;
    }

    // The cross-tab of the slot's rows (all of them; the slot's row stays where it was): the
    // header row, a row per value of the row field, the total row. False for a closed slot.
    bool CrossTabulate(const CObject& o, std::vector<QStringList>& grid) const
    {
        const TCrossTab& c = o.src->Cross;
        TClientDataSet* ds = m_data.Slot(o.fieldSlot);
        if (!ds || !ds->Active()) return false;
        const auto field = [&](const QString& name) {
            TField* f = ds->FindField(name);
            if (!f) throw AppError(QStringLiteral("报表引用的字段不存在：%1.%2").arg(c.DataSet, name));
            return f;
        };
        TField* rowField = field(c.RowField);
        TField* colField = field(c.ColumnField);
        // Functions other than Sum need no value field: each row then counts as 1.
        TField* valueField = c.Function == TCrossFunction::Sum ? field(c.CellField) : nullptr;
        QStringList rows, cols;
        QHash<QString, double> cells; // "row\ncolumn"
        QHash<QString, double> rowTotals, colTotals;
        double total = 0;
        // The scan moves the cursor of a slot that an outer RunData may be stepping through, so
        // the row is noted and set again, on failure as well.
        const int at = ds->RecNo();
        try {
            for (ds->First(); !ds->Eof(); ds->Next()) {
                const QString r = rowField->AsString(), col = colField->AsString();
                double v = 1;
                if (valueField) {
                    // A row without a value is passed over before its headers are noted, so a row
                    // or column with nothing but blanks does not appear at all.
                    if (valueField->IsNull() || valueField->AsString().trimmed().isEmpty()) continue;
                    bool ok = false;
                    v = valueField->Value().toDouble(&ok);
                    if (!ok) v = valueField->AsString().trimmed().toDouble(&ok);
                    if (!ok || !std::isfinite(v))
                        throw AppError(QStringLiteral("字段%1的值“%2”不是数字").arg(c.CellField, valueField->AsString()));
                }
                if (!rows.contains(r)) rows << r;
                if (!cols.contains(col)) cols << col;
                cells[r + QLatin1Char('\n') + col] += v;
                rowTotals[r] += v;
                colTotals[col] += v;
                total += v;
            }
        } catch (...) {
            if (at > 0) ds->SetRecNo(at);
            throw;
        }
        if (at > 0) ds->SetRecNo(at);
        std::sort(rows.begin(), rows.end(), HeaderLess);
        std::sort(cols.begin(), cols.end(), HeaderLess);
        const auto number = [&](double v) { return o.format ? o.format(v) : ReportValueText(v); };
        const QString totalCaption = QStringLiteral("合计");
        QStringList header{c.Corner};
        header << cols;
        if (c.Totals) header << totalCaption;
        grid.clear();
        grid.push_back(header);
        // Row values 1 and 2 with column values A and B give, with totals, a grid of 4 by 4:
        // header row, two body rows and the total row, each with caption, A, B and total.
        for (const QString& r : rows) {
            QStringList line{r};
            for (const QString& col : cols) {
                const auto it = cells.constFind(r + QLatin1Char('\n') + col);
                // A combination that never occurred stays empty, which keeps it apart from a sum
                // of 0.
                line << (it == cells.constEnd() ? QString() : number(*it));
            }
            if (c.Totals) line << number(rowTotals.value(r));
            grid.push_back(line);
        }
        if (c.Totals) {
            QStringList line{totalCaption};
            for (const QString& col : cols) line << number(colTotals.value(col));
            line << number(total);
            grid.push_back(line);
        }
        return true;
    }

    // The cells of a cross-tab as texts: the header row and column (and totals) in the object's
    // font made bold on its fill, the sums right-aligned.
    void EmitCrossTab(TPreparedPage& page, CObject& o, const Placed& p, double x0, double y0)
    {
        const TReportObject& src = *o.src;
        const TCrossTab& c = src.Cross;
        // Both fonts are added together, so one index tells whether both exist.
        if (o.fontIndex < 0) {
            o.fontIndex = m_out->AddFont(src.Font);
            TReportFont bold = src.Font;
            bold.Bold = true;
            o.headerFontIndex = m_out->AddFont(bold);
        }
        TFrame frame = src.Frame;
        // The frame applies per cell: if the object has any side framed, each cell gets all of
        // them.
        frame.SetAll(src.Frame.Any());
        const int rows = int(p.grid.size());
        for (int r = 0; r < rows; ++r) {
            const QStringList& line = p.grid[size_t(r)];
            for (int col = 0; col < line.size(); ++col) {
                const bool header = r == 0 || col == 0 || (c.Totals && (r == rows - 1 || col == line.size() - 1));
                // With a row header of 300 and cells of 200, column 1 starts at 300 and column 2
                // at 500.
                const double left = x0 + src.Left + (col == 0 ? 0 : c.RowHeaderWidth + double(col - 1) * c.CellWidth);
                const double width = col == 0 ? c.RowHeaderWidth : c.CellWidth;
                const double top = y0 + src.Top + double(r) * c.CellHeight;
                TPreparedObject po;
                po.Kind = TPreparedKind::Text;
                po.X = qRound(left);
                po.Y = qRound(top);
                // Size is the difference of rounded edges, not a rounded width, so neighbours meet
                // without gap or overlap. Left 10.4 and width 20.4 give X 10 and W 21, and the
                // next cell starts at 31.
                po.W = qRound(left + width) - po.X;
                po.H = qRound(top + c.CellHeight) - po.Y;
                po.Text = line[col];
                po.Font = header ? o.headerFontIndex : o.fontIndex;
                po.HAlign = r > 0 && col > 0 ? THAlign::Right : THAlign::Center;
                po.VAlign = TVAlign::Center;
                po.Frame = frame;
                if (header) po.Fill = src.Fill;
                page.Objects.push_back(std::move(po));
            }
        }
    }

    // A closed or empty slot and a null field give no bytes, so such a picture simply stays blank;
    // a field name that does not exist is an error.
    QByteArray FieldBytes(const CObject& o) const
    {
        TClientDataSet* ds = m_data.Slot(o.fieldSlot);
        if (!ds || !ds->Active() || ds->RecordCount() == 0) return QByteArray();
        TField* f = ds->FindField(o.fieldName);
        if (!f)
            throw AppError(QStringLiteral("报表引用的字段不存在：%1.%2").arg(TReportDataSets::SlotName(o.fieldSlot), o.fieldName));
        return f->IsNull() ? QByteArray() : f->AsBytes();
    }

    void Emit()
    {
        // Turns what Measure left in m_placed into output objects at the current position. It
        // moves the texts out, so it can run only once per Measure.
        TPreparedPage& page = m_out->Pages[size_t(m_pageIndex)];
        const double x0 = m_colX + m_bandX;
        const double y0 = m_y;
        for (Placed& p : m_placed) {
            // Written to only for the cached font and image indexes; the object itself lives in
            // the band's own non-const list.
            CObject& o = const_cast<CObject&>(*p.obj);
            const TReportObject& src = *o.src;
            TPreparedObject po;
            po.X = qRound(x0 + src.Left);
            po.Y = qRound(y0 + src.Top);
            po.W = qRound(x0 + src.Left + src.Width) - po.X;
            po.H = qRound(y0 + src.Top + p.height) - po.Y;
            po.Frame = src.Frame;
            po.Fill = src.Fill;
            switch (src.Kind) {
            case TObjectKind::Memo:
                // Empty text with neither frame nor fill would draw nothing, so no object is
                // written.
                if (p.text.isEmpty() && !src.Frame.Any() && !src.Fill.isValid()) continue;
                po.Kind = TPreparedKind::Text;
                po.Text = std::move(p.text);
                if (o.fontIndex < 0) o.fontIndex = m_out->AddFont(src.Font);
                po.Font = o.fontIndex;
                po.HAlign = src.HAlign;
                po.VAlign = src.VAlign;
                po.WordWrap = src.WordWrap;
                po.Rotation = src.Rotation;
                break;
            case TObjectKind::Line:
                po.Kind = TPreparedKind::Line;
                break;
            case TObjectKind::Shape:
                po.Kind = TPreparedKind::Rect;
                break;
            case TObjectKind::Picture:
                po.Kind = TPreparedKind::Picture;
                po.Stretch = src.PictureMode == TPictureMode::Stretch;
                if (o.fieldSlot >= 0) {
                    // Field pictures are added for each printed row because their bytes differ,
                    // while a stored picture is added once and its index reused.
                    if (!p.picture.isEmpty()) po.Image = m_out->AddImage(p.picture);
                } else if (!src.Picture.isEmpty()) {
                    if (o.imageIndex < 0) o.imageIndex = m_out->AddImage(src.Picture);
                    po.Image = o.imageIndex;
                }
                if (po.Image < 0 && !src.Frame.Any() && !src.Fill.isValid()) continue;
                break;
            case TObjectKind::CheckBox:
                po.Kind = TPreparedKind::CheckBox;
                po.Checked = p.checked;
                po.CheckStyle = src.CheckStyle;
                break;
            case TObjectKind::RichText:
                if (p.text.isEmpty() && !src.Frame.Any() && !src.Fill.isValid()) continue;
                po.Kind = TPreparedKind::RichText;
                po.Text = std::move(p.text);
                if (o.fontIndex < 0) o.fontIndex = m_out->AddFont(src.Font);
                po.Font = o.fontIndex;
                break;
            case TObjectKind::CrossTab:
                EmitCrossTab(page, o, p, x0, y0);
                // The cross-tab has already added its cells itself, so the common push below is
                // skipped.
                continue;
            case TObjectKind::Gradient:
                po.Kind = TPreparedKind::Gradient;
                po.EndColor = src.EndColor;
                po.Vertical = src.GradientStyle == TGradientStyle::Vertical;
                break;
            }
            page.Objects.push_back(std::move(po));
        }
    }

    TPreparedReport* m_out = nullptr;
    std::vector<std::unique_ptr<CPage>> m_pages;
    std::vector<CVariable> m_variables;
    QHash<QString, CBand*> m_bandsByName;
    std::vector<TReportAggregate*> m_aggregates;
    bool m_usesTotalPages = false;
    int m_totalPages = 0;
    // Mutable because Variable is const yet has to count how deep it is nested.
    mutable int m_varDepth = 0;

    const CPage* m_page = nullptr;
    int m_pageIndex = -1;
    int m_pageNo = 0;
    int m_col = 0;
    int m_bandsInColumn = 0;
    int m_outlineLevel = 0;
    // The next band prints at m_y, and its left edge is m_colX, the page column, plus m_bandX, the
    // cell within it. m_bottom is the limit for unforced bands.
    double m_y = 0, m_colX = 0, m_bandX = 0, m_bottom = 0, m_columnTop = 0;
    // Bands that StartColumn prints again at the top of each new column or page while their data
    // band or group is running.
    std::vector<CBand*> m_reprint;
    std::vector<int> m_lines;
    bool m_blank = false;
    std::vector<Placed> m_placed;
    double m_height = 0;
};

TReportEngine::TReportEngine(const TReportTemplate& report, const TReportDataSets& data)
    : d(std::make_unique<Impl>(report, data))
{
}

TReportEngine::~TReportEngine() = default;

void TReportEngine::SetGetValue(TGetValue getValue)
{
    d->m_getValue = std::move(getValue);
}

// Sets the date that expressions get as today, so a report can be repeated with the same result on
// another day.
void TReportEngine::SetToday(const QDate& today)
{
    d->m_today = today;
}

// Replaces the contents of out. An error while compiling leaves out untouched; one during layout
// leaves it partly filled.
void TReportEngine::Prepare(TPreparedReport& out)
{
    d->Prepare(out);
}
