#pragma once
// The template editor's document: the template being edited, references to its bands and
// objects, the editing steps (each one undoable), the grid that positions snap to and the layout
// of the bands on the design canvas. No widgets: the editor's windows drive it, tests may too.
//
// On the canvas the bands of a page are stacked in print order (title, page header, column header,
// then each master band with its headers, groups, details and footers, then summary, column footer
// and page footer), each below a caption strip of kCaptionHeight. Positions are 0.1 mm.
#include "platform/report/ReportTemplate.h"

#include <QRect>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

// A band: its page and the indexes from the page's band list down to it.
struct TBandRef {
    int Page = -1;
    std::vector<int> Path;

    bool Valid() const { return Page >= 0 && !Path.empty(); }
    bool operator==(const TBandRef& o) const { return Page == o.Page && Path == o.Path; }
    bool operator!=(const TBandRef& o) const { return !(*this == o); }
};

struct TObjectRef {
    TBandRef Band;
    int Index = -1;

    bool Valid() const { return Band.Valid() && Index >= 0; }
    bool operator==(const TObjectRef& o) const { return Band == o.Band && Index == o.Index; }
    bool operator!=(const TObjectRef& o) const { return !(*this == o); }
};

// One band on the canvas: its caption strip starts at CaptionTop, its body at Top.
struct TDesignBandRow {
    TBandRef Ref;
    int CaptionTop = 0;
    int Top = 0;
    int Height = 0;
    int Depth = 0; // nesting, for the caption
};

class TReportDesignDoc {
public:
    static constexpr int kCaptionHeight = 45;
    static constexpr int kUndoLimit = 100;

    explicit TReportDesignDoc(TReportTemplate report = TReportTemplate());

    const TReportTemplate& Template() const { return m_template; }
    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    // Look-ups; nullptr for a reference that no longer exists.
    const TReportPage* Page(int page) const;
    const TReportBand* Band(const TBandRef& ref) const;
    const TReportObject* Object(const TObjectRef& ref) const;
    // The data band a band belongs to (itself when it is one); invalid when none.
    TBandRef OwningDataBand(const TBandRef& ref) const;
    TBandRef ParentBand(const TBandRef& ref) const; // invalid for a band on the page

    // ---- Grid
    int GridStep() const { return m_gridStep; }
    void SetGridStep(int step) { m_gridStep = std::max(step, 1); }
    bool SnapToGrid() const { return m_snap; }
    void SetSnapToGrid(bool on) { m_snap = on; }
    int Snap(int value) const; // to the nearest grid line when snapping is on

    // ---- Layout
    std::vector<TDesignBandRow> Layout(int page) const;
    // The height of the page on the canvas: the paper, or more when the bands need it.
    int CanvasHeight(int page) const;

    // ---- Editing steps. Each records an undo step first; errors raise AppError and change nothing.
    // A band of the kind where it belongs: page-level kinds on the page; Header, Footer,
    // GroupHeader and DetailData in the data band `near` is or lies in; GroupFooter in the group
    // header `near`; Child under `near`.
    TBandRef AddBand(int page, TBandKind kind, const TBandRef& near);
    int AddPage(); // a page with the paper and margins of the last one
    TObjectRef AddObject(const TBandRef& band, TObjectKind kind, const QRect& rect, const QString& text = QString());
    // Copies of objects (pasted): placed in the band moved by offset, named anew where they had a name.
    std::vector<TObjectRef> AddObjects(const TBandRef& band, std::vector<TReportObject> objects, const QPoint& offset);
    // Moves the objects by (dx, dy); the first one's new position snaps, the others keep their
    // distance to it. Returns the delta applied.
    QPoint MoveObjects(const std::vector<TObjectRef>& refs, int dx, int dy, bool snap = true);
    // Moves objects into another band, keeping their position on the canvas; returns the new refs.
    std::vector<TObjectRef> MoveObjectsToBand(const std::vector<TObjectRef>& refs, const TBandRef& band, int dy);
    void SetObjectRect(const TObjectRef& ref, const QRect& rect); // lines: from top-left by (width, height)
    void SetBandHeight(const TBandRef& ref, int height);
    void DeleteObjects(std::vector<TObjectRef> refs);
    void DeleteBand(const TBandRef& ref);
    void DeletePage(int page);
    // Any other change (the property panel). Steps with the same non-empty key in a row share one
    // undo step, so typing a text is undone at once.
    void Modify(const QString& key, const std::function<void(TReportTemplate&)>& change);
    // Template-level access for Modify callers.
    static TReportPage* PageOf(TReportTemplate& t, int page);
    static TReportBand* BandOf(TReportTemplate& t, const TBandRef& ref);
    static TReportObject* ObjectOf(TReportTemplate& t, const TObjectRef& ref);

    bool CanUndo() const { return !m_undo.empty(); }
    bool Undo();

    // A name not yet used by any band or object, "prefix" followed by a number.
    QString UniqueName(const QString& prefix) const;

    // Problems that would make printing fail: each unreadable expression, as "对象“名称”：message".
    QStringList CheckExpressions() const;

    // Called after every change (also undo).
    std::function<void()> Changed;

private:
    void Step(const QString& key = QString());
    void Done();

    TReportTemplate m_template;
    std::deque<TReportTemplate> m_undo;
    QString m_lastKey;
    bool m_modified = false;
    int m_gridStep = 10;
    bool m_snap = true;
};

QString BandKindCaption(TBandKind kind);     // the kind as the editor names it ("主数据")
QString ObjectKindCaption(TObjectKind kind); // "文本", "直线" ...
