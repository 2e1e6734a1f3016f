/*
 * Holds the template being edited and carries out each change on it as an undoable step. Callers
 * name bands and objects by index paths, which the look-ups resolve to pointers or to null when an
 * index is out of range. An editing method checks its arguments first, then calls Step, which
 * copies the template as it stands, then changes the template and ends with Done, which runs the
 * Changed callback. That order matters: a check that throws leaves both the template and the undo
 * list alone, and a Step after the change would save the wrong state. Flattener turns the nested
 * bands of a page into the stacked rows that the canvas draws.
 */
#include "platform/report/ReportDesignDoc.h"

#include "platform/dataset/AppError.h"
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportExpr.h"

#include <QSet>
#include <algorithm>

namespace {

// Where a page-level band stands in print order.
int PageRank(TBandKind kind)
{
    // Column header and column footer rank next to the data they enclose. Kinds that do not belong
    // on a page share rank 3 with master data, so a stray one still gets a place.
    switch (kind) {
    case TBandKind::ReportTitle: return 0;
    case TBandKind::PageHeader: return 1;
    case TBandKind::ColumnHeader: return 2;
    case TBandKind::MasterData: return 3;
    case TBandKind::Summary: return 4;
    case TBandKind::ColumnFooter: return 5;
    case TBandKind::PageFooter: return 6;
    default: return 3;
    }
}

// Does its whole work in the constructor: it walks the page in print order and appends to the
// caller's vector, one row for a band. m_y runs down the canvas from the top margin as rows are
// added, so rows come out from top to bottom.
class Flattener {
public:
    Flattener(const TReportPage& page, int pageIndex, std::vector<TDesignBandRow>& rows)
        : m_page(pageIndex), m_rows(rows), m_y(page.TopMargin)
    {
        // Sorts indexes, not bands, because a row's Path must hold the band's position in
        // page.Bands. If a page stores a footer at 0 and a title at 1, the title's row comes first
        // but keeps Path {1}.
        std::vector<int> order(page.Bands.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return PageRank(page.Bands[size_t(a)].Kind) < PageRank(page.Bands[size_t(b)].Kind);
        });
        // The sort is stable, so several master bands stay in the order the template stores them.
        for (int i : order) {
            const TReportBand& b = page.Bands[size_t(i)];
            if (b.IsDataBand()) Data(b, {i}, 0);
            else Emit(b, {i}, 0);
        }
    }

private:
    // The band itself, then its child band.
    void Emit(const TReportBand& b, const std::vector<int>& path, int depth)
    {
        // With m_y at 100 and a band 80 high, the caption starts at 100, the body at 145, and the
        // next caption at 225.
        TDesignBandRow row;
        row.Ref.Page = m_page;
        row.Ref.Path = path;
        row.CaptionTop = m_y;
        row.Top = m_y + TReportDesignDoc::kCaptionHeight;
        row.Height = b.Height;
        row.Depth = depth;
        m_rows.push_back(row);
        m_y = row.Top + b.Height;
        // A child band follows its parent at once, before whatever the caller emits next; a child
        // of a child is reached by the same recursion.
        ForKind(b, path, TBandKind::Child, [&](const TReportBand& c, const std::vector<int>& p) { Emit(c, p, depth + 1); });
    }

    // A data band as it prints: headers, groups (outer first), the rows, details, group footers, footers.
    void Data(const TReportBand& d, const std::vector<int>& path, int depth)
    {
        // The order of the calls below is the print order. A nested band whose kind is not asked
        // for at its level gets no row, and so cannot be seen or clicked on the canvas.
        ForKind(d, path, TBandKind::Header, [&](const TReportBand& b, const std::vector<int>& p) { Emit(b, p, depth + 1); });
        // Remembers each group header with its path, because its footers are nested in it but come
        // after the rows and details. The pointers hold since the page does not change during the
        // walk.
        std::vector<std::pair<const TReportBand*, std::vector<int>>> groups;
        ForKind(d, path, TBandKind::GroupHeader, [&](const TReportBand& b, const std::vector<int>& p) {
            groups.emplace_back(&b, p);
            Emit(b, p, depth + 1);
        });
        // Emit also places the data band's own child bands, so these stand above the details.
        Emit(d, path, depth);
        ForKind(d, path, TBandKind::DetailData, [&](const TReportBand& b, const std::vector<int>& p) { Data(b, p, depth + 1); });
        // Footers close the groups from the inside out: headers A, B give the footers of B, then
        // those of A.
        for (auto g = groups.rbegin(); g != groups.rend(); ++g)
            ForKind(*g->first, g->second, TBandKind::GroupFooter,
                    [&](const TReportBand& b, const std::vector<int>& p) { Emit(b, p, depth + 1); });
        ForKind(d, path, TBandKind::Footer, [&](const TReportBand& b, const std::vector<int>& p) { Emit(b, p, depth + 1); });
    }

    template <class F>
    static void ForKind(const TReportBand& parent, const std::vector<int>& path, TBandKind kind, F&& f)
    {
        // Looks at direct children, in stored order. The child at index 1 of the band {2} is
        // passed on with the path {2, 1}.
        for (size_t i = 0; i < parent.Bands.size(); ++i) {
            if (parent.Bands[i].Kind != kind) continue;
            std::vector<int> p = path;
            p.push_back(int(i));
            f(parent.Bands[i], p);
        }
    }

    int m_page;
    std::vector<TDesignBandRow>& m_rows;
    // Where the next caption strip starts, in 0.1 mm from the top of the paper.
    int m_y;
};

// Names go in as lower case, so a look-up in the set must lower its key too. Bands and objects
// share one set, at every nesting depth.
void CollectNames(const std::vector<TReportBand>& bands, QSet<QString>& names)
{
    for (const TReportBand& b : bands) {
        names.insert(b.Name.toLower());
        for (const TReportObject& o : b.Objects) names.insert(o.Name.toLower());
        CollectNames(b.Bands, names);
    }
}

// Gathers the data set slots used by data bands at any depth below the given list.
void CollectSlots(const std::vector<TReportBand>& bands, QSet<int>& used)
{
    for (const TReportBand& b : bands) {
        if (b.IsDataBand()) used.insert(TReportDataSets::SlotIndex(b.DataSet));
        CollectSlots(b.Bands, used);
    }
}

// Compiles the band's expressions just to see whether they can be read and throws the results
// away. Each one is tried on its own, so a band with three bad expressions yields three lines.
// Nested bands follow by recursion.
void CheckBand(const TReportBand& b, QStringList& problems)
{
    // Turns an AppError into a line of the list; other exceptions pass through to the caller.
    const auto check = [&](const QString& kind, const QString& name, const std::function<void()>& compile) {
        try {
            compile();
        } catch (const AppError& e) {
            problems << QStringLiteral("%1%2：%3").arg(kind, name, e.message());
        }
    };
    const QString bandKind = BandKindCaption(b.Kind);
    // An object without a name is found by its band.
    const auto named = [&](const QString& name) {
        return name.isEmpty() ? QStringLiteral("（%1“%2”中）").arg(bandKind, b.Name) : QStringLiteral("“%1”").arg(name);
    };
    check(bandKind, QStringLiteral("“%1”").arg(b.Name), [&] { TReportExpr::Compile(b.VisibleExpr); });
    check(bandKind, QStringLiteral("“%1”").arg(b.Name), [&] { TReportExpr::Compile(b.Condition); });
    check(bandKind, QStringLiteral("“%1”").arg(b.Name), [&] { TReportText::Compile(b.OutlineText); });
    for (const TReportObject& o : b.Objects) {
        const QString kind = ObjectKindCaption(o.Kind);
        const QString name = named(o.Name);
        check(kind, name, [&] { TReportExpr::Compile(o.VisibleExpr); });
        if (o.Kind == TObjectKind::Memo) check(kind, name, [&] { TReportText::Compile(o.Text); });
        if (o.Kind == TObjectKind::CheckBox) check(kind, name, [&] { TReportExpr::Compile(o.Expression); });
        if (o.Kind == TObjectKind::RichText) check(kind, name, [&] { TReportText::Compile(o.Text); });
        // The cell field is required when the function is Sum; with another function the row and
        // column fields are enough. Fields made of blanks count as missing.
        if (o.Kind == TObjectKind::CrossTab) {
            const TCrossTab& c = o.Cross;
            if (c.RowField.trimmed().isEmpty() || c.ColumnField.trimmed().isEmpty() || (c.Function == TCrossFunction::Sum && c.CellField.trimmed().isEmpty()))
                problems << QStringLiteral("%1%2：缺少行、列或汇总字段").arg(kind, name);
        }
    }
    for (const TReportBand& c : b.Bands) CheckBand(c, problems);
}

} // namespace

// The empty string at the end is for a value outside the listed kinds. The switch has no default,
// so a new kind needs its own case here to get a caption.
QString BandKindCaption(TBandKind kind)
{
    switch (kind) {
    case TBandKind::ReportTitle: return QStringLiteral("报表标题");
    case TBandKind::PageHeader: return QStringLiteral("页眉");
    case TBandKind::ColumnHeader: return QStringLiteral("栏头");
    case TBandKind::MasterData: return QStringLiteral("主数据");
    case TBandKind::DetailData: return QStringLiteral("明细数据");
    case TBandKind::Header: return QStringLiteral("表头");
    case TBandKind::Footer: return QStringLiteral("表尾");
    case TBandKind::GroupHeader: return QStringLiteral("分组头");
    case TBandKind::GroupFooter: return QStringLiteral("分组尾");
    case TBandKind::Child: return QStringLiteral("子数据带");
    case TBandKind::ColumnFooter: return QStringLiteral("栏尾");
    case TBandKind::PageFooter: return QStringLiteral("页脚");
    case TBandKind::Summary: return QStringLiteral("报表合计");
    }
    return QString();
}

QString ObjectKindCaption(TObjectKind kind)
{
    switch (kind) {
    case TObjectKind::Memo: return QStringLiteral("文本");
    case TObjectKind::Line: return QStringLiteral("直线");
    case TObjectKind::Shape: return QStringLiteral("矩形");
    case TObjectKind::Picture: return QStringLiteral("图片");
    case TObjectKind::CheckBox: return QStringLiteral("复选框");
    case TObjectKind::RichText:
        return QStringLiteral("格式文本");
    case TObjectKind::CrossTab:
        return QStringLiteral("交叉表");
    case TObjectKind::Gradient:
        return QStringLiteral("渐变");
    }
    return QString();
}

// A template without pages gets an empty one, so that the editor has a page to show and to add
// bands to. DeletePage keeps to the same rule by refusing to remove the last page.
TReportDesignDoc::TReportDesignDoc(TReportTemplate report) : m_template(std::move(report))
{
    if (m_template.Pages.empty()) m_template.Pages.emplace_back();
}

// ---------------------------------------------------------------- look-ups

TReportPage* TReportDesignDoc::PageOf(TReportTemplate& t, int page)
{
    // The pointer goes into the template's own vector: adding or removing pages, or an undo, makes
    // it invalid. Keep references, not pointers, across edits.
    return page >= 0 && page < int(t.Pages.size()) ? &t.Pages[size_t(page)] : nullptr;
}

// Walks down one index at a time: {2, 0, 1} is the page's third band, the first band in that, and
// the second band in that. An index out of range on the way gives null, as does an empty path,
// which names no band.
TReportBand* TReportDesignDoc::BandOf(TReportTemplate& t, const TBandRef& ref)
{
    TReportPage* page = PageOf(t, ref.Page);
    if (!page || ref.Path.empty()) return nullptr;
    std::vector<TReportBand>* bands = &page->Bands;
    TReportBand* band = nullptr;
    for (int i : ref.Path) {
        if (i < 0 || i >= int(bands->size())) return nullptr;
        band = &(*bands)[size_t(i)];
        bands = &band->Bands;
    }
    return band;
}

// Null when the band is gone as well as when the index no longer fits its object list.
TReportObject* TReportDesignDoc::ObjectOf(TReportTemplate& t, const TObjectRef& ref)
{
    TReportBand* band = BandOf(t, ref.Band);
    if (!band || ref.Index < 0 || ref.Index >= int(band->Objects.size())) return nullptr;
    return &band->Objects[size_t(ref.Index)];
}

// The const look-ups share the static finders by casting const away; the result is const again, so
// nothing can be written through it.
const TReportPage* TReportDesignDoc::Page(int page) const
{
    return PageOf(const_cast<TReportTemplate&>(m_template), page);
}

const TReportBand* TReportDesignDoc::Band(const TBandRef& ref) const
{
    return BandOf(const_cast<TReportTemplate&>(m_template), ref);
}

const TReportObject* TReportDesignDoc::Object(const TObjectRef& ref) const
{
    return ObjectOf(const_cast<TReportTemplate&>(m_template), ref);
}

// Dropping the last index gives the parent, so {2, 0} leads to {2}. A path of one index lies on
// the page itself and has no parent band.
TBandRef TReportDesignDoc::ParentBand(const TBandRef& ref) const
{
    if (ref.Path.size() < 2) return TBandRef();
    TBandRef parent = ref;
    parent.Path.pop_back();
    return parent;
}

// Starts with the band itself and climbs. The loop ends at page level, where ParentBand returns an
// invalid reference.
TBandRef TReportDesignDoc::OwningDataBand(const TBandRef& ref) const
{
    for (TBandRef r = ref; r.Valid(); r = ParentBand(r)) {
        const TReportBand* b = Band(r);
        if (b && b->IsDataBand()) return r;
    }
    return TBandRef();
}

// ---------------------------------------------------------------- grid and layout

int TReportDesignDoc::Snap(int value) const
{
    // A step of 1 is the unit itself, so there is nothing to round.
    if (!m_snap || m_gridStep <= 1) return value;
    const double steps = double(value) / m_gridStep;
    // Rounds to the nearest line, halves away from zero: with a step of 10, 14 becomes 10, 15
    // becomes 20 and -15 becomes -20.
    return int(std::lround(steps)) * m_gridStep;
}

// Computed anew on each call; a page that does not exist gives no rows. The rows are a snapshot
// and go stale with the next edit.
std::vector<TDesignBandRow> TReportDesignDoc::Layout(int page) const
{
    std::vector<TDesignBandRow> rows;
    if (const TReportPage* p = Page(page)) Flattener(*p, page, rows);
    return rows;
}

int TReportDesignDoc::CanvasHeight(int page) const
{
    const TReportPage* p = Page(page);
    if (!p) return 0;
    const std::vector<TDesignBandRow> rows = Layout(page);
    // The last row is also the lowest. Its position already includes the top margin, so only the
    // bottom margin has to be added.
    const int used = rows.empty() ? 0 : rows.back().Top + rows.back().Height + p->BottomMargin;
    return std::max(p->Height(), used);
}

// ---------------------------------------------------------------- editing

void TReportDesignDoc::Step(const QString& key)
{
    // A step is skipped when the key is not empty and equals the previous one: edits with the keys
    // a, a, b leave two undo steps. An empty key records a step each time.
    if (key.isEmpty() || key != m_lastKey) {
        // The entry is a full copy of the template from before the change. Beyond kUndoLimit
        // entries the oldest is dropped.
        m_undo.push_back(m_template);
        while (int(m_undo.size()) > kUndoLimit) m_undo.pop_front();
    }
    m_lastKey = key;
}

void TReportDesignDoc::Done()
{
    // Set before the callback, which may read Modified, as the designer's window title does. The
    // template must be in its final state by now, because the listener runs inside this call.
    m_modified = true;
    if (Changed) Changed();
}

bool TReportDesignDoc::Undo()
{
    if (m_undo.empty()) return false;
    // The current state is overwritten, not kept, so an undo cannot itself be undone.
    m_template = std::move(m_undo.back());
    m_undo.pop_back();
    // Without this, the next edit with the same key would take itself for a continuation and
    // record no step, although the step it would continue has just been removed.
    m_lastKey.clear();
    Done();
    return true;
}

// Counts up from 1 until the name is free, ignoring case: with Memo1 and MEMO2 present, the prefix
// Memo gives Memo3.
QString TReportDesignDoc::UniqueName(const QString& prefix) const
{
    QSet<QString> names;
    for (const TReportPage& p : m_template.Pages) CollectNames(p.Bands, names);
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!names.contains(name.toLower())) return name;
    }
}

// Finds the parent by kind, then appends the band to the parent's list or the page's. The checks
// come before Step, so an error leaves no undo entry behind.
TBandRef TReportDesignDoc::AddBand(int page, TBandKind kind, const TBandRef& near)
{
    if (!Page(page)) throw AppError(QStringLiteral("请先选择页面"));
    TReportBand band;
    band.Kind = kind;
    band.Name = UniqueName(BandKindName(kind));
    // 15 mm for the title, 8 mm for other kinds.
    band.Height = kind == TBandKind::ReportTitle ? 150 : 80;
    TBandRef parent;
    // Asking with a null parent tells whether the kind may stand directly on the page. Such kinds
    // ignore `near`.
    if (BandKindAllowed(nullptr, kind)) {
        if (kind == TBandKind::MasterData) band.DataSet = TReportDataSets::SlotName(0);
    } else if (kind == TBandKind::GroupFooter) {
        // `near` may be the group header itself or a band directly in it, so one step up is tried
        // before giving up.
        parent = near;
        const TReportBand* b = Band(parent);
        if (b && b->Kind != TBandKind::GroupHeader) {
            parent = ParentBand(near);
            b = Band(parent);
        }
        if (!b || b->Kind != TBandKind::GroupHeader) throw AppError(QStringLiteral("请先选中要添加分组尾的分组头"));
        if (b->FindChild(TBandKind::GroupFooter)) throw AppError(QStringLiteral("这个分组已经有分组尾了"));
    } else if (kind == TBandKind::Child) {
        parent = near;
        const TReportBand* b = Band(parent);
        if (!b) throw AppError(QStringLiteral("请先选中要添加子数据带的数据带"));
        if (b->FindChild(TBandKind::Child)) throw AppError(QStringLiteral("数据带“%1”已经有子数据带了").arg(b->Name));
    } else {
        // The remaining kinds live in a data band, so the search climbs from `near` to the closest
        // one.
        parent = OwningDataBand(near);
        if (!parent.Valid()) throw AppError(QStringLiteral("请先选中一个主数据或明细数据带"));
        if (kind == TBandKind::DetailData) {
            // A new detail band takes the lowest slot from 1 up that no data band on this page
            // uses; with 0, 1 and 2 taken it gets 3. When they are all in use the search stops at
            // the last slot, which is then shared.
            QSet<int> used;
            CollectSlots(Page(page)->Bands, used);
            int slot = 1;
            while (slot < TReportDataSets::SlotCount - 1 && used.contains(slot)) ++slot;
            band.DataSet = TReportDataSets::SlotName(slot);
        }
    }
    // The new reference combines `page` with the parent's path, so both must mean the same page.
    if (parent.Valid() && parent.Page != page) throw AppError(QStringLiteral("请先选择页面"));
    Step();
    TBandRef ref;
    ref.Page = page;
    std::vector<TReportBand>* list = parent.Valid() ? &BandOf(m_template, parent)->Bands : &PageOf(m_template, page)->Bands;
    // Appending leaves the indexes of the existing siblings as they were, so references held
    // elsewhere still fit.
    list->push_back(band);
    ref.Path = parent.Valid() ? parent.Path : std::vector<int>();
    ref.Path.push_back(int(list->size()) - 1);
    Done();
    return ref;
}

int TReportDesignDoc::AddPage()
{
    Step();
    TReportPage page;
    if (!m_template.Pages.empty()) {
        // Copying the whole page brings over the paper and margins; its bands are then cleared
        // from the copy.
        const TReportPage& last = m_template.Pages.back();
        page = last;
        page.Bands.clear();
    }
    page.Name = UniqueName(QStringLiteral("Page"));
    m_template.Pages.push_back(page);
    Done();
    return int(m_template.Pages.size()) - 1;
}

TObjectRef TReportDesignDoc::AddObject(const TBandRef& bandRef, TObjectKind kind, const QRect& rect, const QString& text)
{
    if (!Band(bandRef)) throw AppError(QStringLiteral("请先选中要放置对象的数据带"));
    TReportObject o;
    o.Kind = kind;
    o.Name = UniqueName(ObjectKindName(kind));
    // A line runs from its start by width and height, and a negative value there gives its
    // direction. Normalizing would lose that, so it is done for the other kinds only.
    const QRect r = kind == TObjectKind::Line ? rect : rect.normalized();
    o.Left = r.left();
    o.Top = r.top();
    o.Width = r.width();
    o.Height = r.height();
    o.Text = text;
    if (kind == TObjectKind::CheckBox) o.Frame.SetAll(true);
    if (kind == TObjectKind::CrossTab) {
        o.Cross.DataSet = TReportDataSets::SlotName(0);
        o.Frame.SetAll(true);
        o.Fill = QColor(0xf2, 0xf2, 0xf2);
    }
    if (kind == TObjectKind::Gradient) {
        o.Fill = QColor(0x4f, 0x81, 0xbd);
        o.EndColor = Qt::white;
    }
    Step();
    // Band() gives a const view; the writable pointer is fetched here. It is read once more after
    // Done, so a Changed handler must not edit the template.
    TReportBand* band = BandOf(m_template, bandRef);
    band->Objects.push_back(o);
    Done();
    return TObjectRef{bandRef, int(band->Objects.size()) - 1};
}

// The whole batch is one undo step. The objects come in by value, so the caller's clipboard keeps
// its names and positions for the next paste.
std::vector<TObjectRef> TReportDesignDoc::AddObjects(const TBandRef& bandRef, std::vector<TReportObject> objects,
                                                     const QPoint& offset)
{
    if (!Band(bandRef)) throw AppError(QStringLiteral("请先选中要放置对象的数据带"));
    if (objects.empty()) return {};
    Step();
    TReportBand* band = BandOf(m_template, bandRef);
    std::vector<TObjectRef> out;
    for (TReportObject& o : objects) {
        o.Left += offset.x();
        o.Top += offset.y();
        if (!o.Name.isEmpty()) {
            // The number at the end is cut off and a free one found: Memo12 looks for a free Memo
            // number. A name made of digits alone falls back to Object. Objects without a name
            // stay without.
            QString prefix = o.Name;
            while (!prefix.isEmpty() && prefix.back().isDigit()) prefix.chop(1);
            o.Name = UniqueName(prefix.isEmpty() ? QStringLiteral("Object") : prefix);
        }
        // Added before the next name is sought, so two copies with the same prefix in one batch
        // get different numbers.
        band->Objects.push_back(o);
        out.push_back(TObjectRef{bandRef, int(band->Objects.size()) - 1});
    }
    Done();
    return out;
}

QPoint TReportDesignDoc::MoveObjects(const std::vector<TObjectRef>& refs, int dx, int dy, bool snap)
{
    if (refs.empty() || !Object(refs[0])) return QPoint();
    const TReportObject& first = *Object(refs[0]);
    if (snap) {
        // Snaps the first object's target, not the distance: with a step of 10, Left 13 and dx 4
        // the target 17 becomes 20, so the whole selection moves by 7.
        dx = Snap(first.Left + dx) - first.Left;
        dy = Snap(first.Top + dy) - first.Top;
    }
    // A small mouse move often snaps back to no move at all; it must not fill the undo list.
    if (dx == 0 && dy == 0) return QPoint();
    Step();
    for (const TObjectRef& r : refs)
        if (TReportObject* o = ObjectOf(m_template, r)) {
            o->Left += dx;
            o->Top += dy;
        }
    Done();
    return QPoint(dx, dy);
}

std::vector<TObjectRef> TReportDesignDoc::MoveObjectsToBand(const std::vector<TObjectRef>& refs, const TBandRef& target, int dy)
{
    if (!Band(target)) return refs;
    // Copies are taken in the order of refs before anything is erased, and the returned references
    // follow that order, so the first selected object stays first.
    std::vector<TReportObject> moved;
    for (const TObjectRef& r : refs)
        if (const TReportObject* o = Object(r)) moved.push_back(*o);
    if (moved.empty()) return refs;
    Step(m_lastKey); // part of the drag that brought them here
    std::vector<TObjectRef> sorted = refs;
    // Highest index first: erasing object 3 leaves object 1 of the same band where it was, while
    // the other way round would shift it.
    std::sort(sorted.begin(), sorted.end(), [](const TObjectRef& a, const TObjectRef& b) { return a.Index > b.Index; });
    for (const TObjectRef& r : sorted)
        if (TReportBand* b = BandOf(m_template, r.Band); b && r.Index < int(b->Objects.size()))
            b->Objects.erase(b->Objects.begin() + r.Index);
    // The target's reference stays valid: only objects were removed.
    TReportBand* band = BandOf(m_template, target);
    std::vector<TObjectRef> out;
    for (TReportObject o : moved) {
        // dy makes up for the different tops of the two bands, as Top is measured from the band.
        o.Top += dy;
        band->Objects.push_back(o);
        out.push_back(TObjectRef{target, int(band->Objects.size()) - 1});
    }
    Done();
    return out;
}

void TReportDesignDoc::SetObjectRect(const TObjectRef& ref, const QRect& rect)
{
    const TReportObject* o = Object(ref);
    if (!o) return;
    const QRect r = o->Kind == TObjectKind::Line ? rect : rect.normalized();
    // An unchanged rectangle records no undo step and does not mark the document modified.
    if (o->Left == r.left() && o->Top == r.top() && o->Width == r.width() && o->Height == r.height()) return;
    Step();
    TReportObject* w = ObjectOf(m_template, ref);
    w->Left = r.left();
    w->Top = r.top();
    w->Width = r.width();
    w->Height = r.height();
    Done();
}

void TReportDesignDoc::SetBandHeight(const TBandRef& ref, int height)
{
    const TReportBand* b = Band(ref);
    // The limits are 0 and 2 metres. Clamping comes before the comparison, so dragging further
    // past a limit already reached changes nothing.
    height = std::clamp(height, 0, 20000);
    if (!b || b->Height == height) return;
    Step();
    BandOf(m_template, ref)->Height = height;
    Done();
}

void TReportDesignDoc::DeleteObjects(std::vector<TObjectRef> refs)
{
    // References that no longer exist go first, so the erase loop needs no checks and an empty
    // rest records no step.
    refs.erase(std::remove_if(refs.begin(), refs.end(), [&](const TObjectRef& r) { return !Object(r); }), refs.end());
    if (refs.empty()) return;
    std::sort(refs.begin(), refs.end(), [](const TObjectRef& a, const TObjectRef& b) { return a.Index > b.Index; });
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    Step();
    for (const TObjectRef& r : refs) {
        TReportBand* b = BandOf(m_template, r.Band);
        b->Objects.erase(b->Objects.begin() + r.Index);
    }
    Done();
}

// Takes the nested bands and the objects along. Later siblings move up by one index, so references
// to them held elsewhere then name a different band or none.
void TReportDesignDoc::DeleteBand(const TBandRef& ref)
{
    if (!Band(ref)) return;
    Step();
    const TBandRef parent = ParentBand(ref);
    std::vector<TReportBand>& list = parent.Valid() ? BandOf(m_template, parent)->Bands : PageOf(m_template, ref.Page)->Bands;
    list.erase(list.begin() + ref.Path.back());
    Done();
}

// Later pages move down by one index. The refusal comes before Step, so it leaves no trace in the
// undo list.
void TReportDesignDoc::DeletePage(int page)
{
    if (!Page(page)) return;
    if (m_template.Pages.size() < 2) throw AppError(QStringLiteral("模板至少要有一个页面"));
    Step();
    m_template.Pages.erase(m_template.Pages.begin() + page);
    Done();
}

void TReportDesignDoc::Modify(const QString& key, const std::function<void(TReportTemplate&)>& change)
{
    // The callback works on the live template; comparing the saved form of both states tells
    // whether anything really changed.
    TReportTemplate before = m_template;
    change(m_template);
    if (m_template.SaveToData() == before.SaveToData()) return; // nothing changed: no undo step
    // Step saves whatever is in m_template, so the old state is put back for it and the new one
    // moved in afterwards.
    std::swap(before, m_template);
    Step(key);
    m_template = std::move(before);
    Done();
}

// Problems in variables come first, then those of the bands in page order. An empty list means
// that everything checked could be compiled.
QStringList TReportDesignDoc::CheckExpressions() const
{
    QStringList problems;
    for (const TReportVariable& v : m_template.Variables) {
        try {
            TReportExpr::Compile(v.Expression);
        } catch (const AppError& e) {
            problems << QStringLiteral("变量“%1”：%2").arg(v.Name, e.message());
        }
    }
    for (const TReportPage& p : m_template.Pages)
        for (const TReportBand& b : p.Bands) CheckBand(b, problems);
    return problems;
}
