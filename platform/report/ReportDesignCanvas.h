#pragma once
// The template editor's canvas: one page of the template in millimetres, its bands stacked with
// caption strips, a grid, the objects as they will print (expressions shown as written) and the
// selection with its handles. The mouse selects (Ctrl adds), moves, resizes, sets band heights and
// places new objects; positions snap to the document's grid unless Shift is held. Arrow keys move
// the selection by a grid step (Ctrl: by 0.1 mm), Shift+arrows resize; Delete removes it; Ctrl+C
// and Ctrl+V copy it. Field
// texts dropped on a band become text objects there.
#include "platform/report/ReportDesignDoc.h"

#include <QWidget>
#include <optional>

class TPreparedReport;
struct TPreparedPage;

class TReportDesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TReportDesignCanvas(TReportDesignDoc* doc, QWidget* parent = nullptr);
    ~TReportDesignCanvas() override;

    int PageIndex() const { return m_page; }
    void SetPageIndex(int page);
    int Zoom() const { return m_zoom; } // percent
    void SetZoom(int percent);
    bool ShowGrid() const { return m_showGrid; }
    void SetShowGrid(bool on);

    // ---- Selection: objects, or one band, or nothing.
    const std::vector<TObjectRef>& SelectedObjects() const { return m_objects; }
    const TBandRef& SelectedBand() const { return m_band; }
    void SelectObjects(const std::vector<TObjectRef>& refs);
    void SelectBand(const TBandRef& ref);
    void ClearSelection();
    // The band new objects go to: the selected band, the band of the first selected object, or
    // the first band of the page.
    TBandRef CurrentBand() const;
    // Drops references that no longer exist (after an undo or a delete).
    void ValidateSelection();
    void DeleteSelection();
    // Ctrl+C and Ctrl+V: copies of the selected objects go to the current band, a grid step lower
    // and to the right, and become the selection.
    void CopySelection();
    void Paste();

    // The next click (or drag) on a band places an object of this kind.
    void BeginPlace(TObjectKind kind);
    bool Placing() const { return m_placing.has_value(); }
    bool Dragging() const { return m_drag != Drag::None; }

    // Geometry: a point of the page in 0.1 mm to widget pixels and back.
    double Scale() const; // pixels per 0.1 mm
    QPoint ToPixels(const QPoint& units) const;
    QPoint ToUnits(const QPoint& pixels) const;
    // Where an object or a band lies on the canvas, in 0.1 mm from the paper's top left.
    QRect ObjectRect(const TObjectRef& ref) const;
    const TDesignBandRow* Row(const TBandRef& ref) const;
    const std::vector<TDesignBandRow>& Rows() const { return m_rows; }
    // The band whose body or caption holds a canvas position (units); invalid when none.
    TBandRef BandAt(const QPoint& units, bool includeCaption = true) const;
    TObjectRef ObjectAt(const QPoint& units) const;

    // Rebuilds the drawing after the document changed.
    void Refresh();
    QSize sizeHint() const override;

signals:
    void SelectionChanged();
    void DragFinished();
    void PositionText(const QString& text);
    void Failed(const QString& message); // a placement that found no band

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Drag { None, Move, Resize, BandHeight, Place };

    QPoint PageOrigin() const;
    int HandleAt(const QPoint& pixels) const;
    std::vector<QPoint> Handles(const TObjectRef& ref) const; // units, canvas coordinates
    void BuildDrawing();
    void CrossTabSketch(const TReportObject& o, int x, int y, TPreparedPage& out);
    void UpdateSize();
    void ShowPosition(const QPoint& units);
    void DragTo(const QPoint& units, bool free);
    void FinishMove();
    void Place(const QPoint& from, const QPoint& to);

    TReportDesignDoc* m_doc;
    int m_page = 0;
    int m_zoom = 100;
    bool m_showGrid = true;
    std::vector<TDesignBandRow> m_rows;
    std::unique_ptr<TPreparedReport> m_drawing;

    std::vector<TObjectRef> m_objects;
    TBandRef m_band;
    std::optional<TObjectKind> m_placing;

    Drag m_drag = Drag::None;
    QPoint m_dragStart;               // units
    QPoint m_dragNow;                 // units
    int m_handle = -1;
    int m_dragSerial = 0;
    std::vector<TReportObject> m_original; // the selection when the drag started
    int m_originalHeight = 0;
    bool m_moved = false;
    std::vector<TReportObject> m_clipboard;
};
