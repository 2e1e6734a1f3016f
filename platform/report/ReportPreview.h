#pragma once
// The preview of a prepared report: the pages one below the other in a scroll area, an outline
// on the left, three zoom modes (100 %, whole page, page width) and page navigation. Only the
// pages in view are drawn.
#include <QWidget>

class QScrollArea;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TPreparedReport;
class TPreviewPages;

enum class TZoomMode { Zoom100, WholePage, PageWidth };

class TReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit TReportPreview(QWidget* parent = nullptr);
    ~TReportPreview() override;

    // The report shown (not owned; nullptr shows nothing). Call again after the report changed.
    void SetReport(const TPreparedReport* report);
    const TPreparedReport* Report() const { return m_report; }

    void SetZoomMode(TZoomMode mode);
    TZoomMode ZoomMode() const { return m_mode; }
    double Zoom() const { return m_zoom; } // 1.0 = 100 %

    int PageCount() const;
    int PageNo() const; // 1-based page at the top of the view; 0 without pages
    void SetPageNo(int page);
    void First();
    void Prior();
    void Next();
    void Last();
    void ScrollBy(int pixels); // positive: down

    QTreeWidget* Outline() const { return m_outline; }
    QScrollArea* ScrollArea() const { return m_scroll; }

signals:
    void PageChanged(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyZoom();
    void BuildOutline();
    void OutlineClicked(QTreeWidgetItem* item);
    void ScrollToPage(int pageIndex, int topUnits = 0);

    const TPreparedReport* m_report = nullptr;
    TZoomMode m_mode = TZoomMode::Zoom100;
    double m_zoom = 1.0;
    int m_lastPage = 0;
    QSplitter* m_splitter;
    QTreeWidget* m_outline;
    QScrollArea* m_scroll;
    TPreviewPages* m_pages;
};
