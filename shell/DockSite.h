#pragma once
// Docking of the shell's long-lived panes (the control panel and the navigator): a dock site is
// a container that takes dragged forms by its own rules; a dockable form is dragged by its
// handles. Dragged away from every site that takes it, the form floats as a window of its own;
// dragged over such a site and dropped, it docks there. A double click on a handle floats a docked
// form and docks a floating one back where it was.
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <functional>

class QRubberBand;
class QWidget;

struct TDockSiteRules {
    // Whether the site takes the form dropped on it.
    std::function<bool(QWidget* form)> DockOver;
    // Whether the site offers itself as a target while the form is dragged.
    std::function<bool(QWidget* form)> GetSiteInfo;
    // Where a docked form goes (its box layout appends it); nullptr: the site itself. A site may be
    // larger than the place the form fills, so it can be found while that place is hidden.
    QWidget* Container = nullptr;
};
void RegisterDockSite(QWidget* site, TDockSiteRules rules);
// The site under the global position that offers itself to the form; nullptr when none.
QWidget* DockSiteAt(QWidget* form, const QPoint& global);

class TDockDragger : public QObject {
    Q_OBJECT
public:
    // form: the dockable form, docked in site now; handles: the widgets it is dragged by (the
    // handles keep their own clicks).
    TDockDragger(QWidget* form, QWidget* site, const QList<QWidget*>& handles);
    ~TDockDragger() override;

    void AddHandle(QWidget* handle);
    bool Floating() const;
    // The site the form is docked in, or was docked in last.
    QWidget* HostDockSite() const { return m_site; }
    // Docks the form into the site when the site takes it; false when it refuses.
    bool ManualDock(QWidget* site);
    // Floats the form as a window of its own, its top-left corner at the global position.
    void ManualFloat(const QPoint& topLeft);
    // Told after the form floated (true) or docked (false).
    std::function<void(bool floating)> OnDockChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Drag(const QPoint& global);
    void Drop(const QPoint& global);

    QPointer<QWidget> m_form;
    QPointer<QWidget> m_site;
    QList<QPointer<QWidget>> m_handles;
    QRubberBand* m_band = nullptr;
    QPoint m_pressAt;      // global position of the press on a handle
    QPoint m_grabOffset;   // the press relative to the form's top-left corner
    QSize m_floatingSize;  // the form's size when it last floated (or when docked, to float with)
    bool m_pressed = false;
    bool m_dragging = false;
};
