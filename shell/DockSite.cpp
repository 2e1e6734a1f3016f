/*
 * Lets a form move between dock sites and a floating window. The sites sit in one table with their
 * rules, while TDockDragger filters the events of the form's handles and turns press, move and
 * release into a drag. During the drag a frame previews the result, and the release passes the
 * point to Drop, which docks or floats the form. A double-click switches between the two states
 * through the same ManualDock and ManualFloat, which report a change through OnDockChanged.
 */
#include "shell/DockSite.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

namespace {

QHash<QWidget*, TDockSiteRules>& Sites()
{
    static QHash<QWidget*, TDockSiteRules> sites;
    return sites;
}

bool Takes(QWidget* site, QWidget* form)
{
    const auto it = Sites().constFind(site);
    return it != Sites().cend() && it->DockOver && it->DockOver(form);
}

QWidget* ContainerOf(QWidget* site)
{
    const auto it = Sites().constFind(site);
    return it != Sites().cend() && it->Container != nullptr ? it->Container : site;
}

} // namespace

void RegisterDockSite(QWidget* site, TDockSiteRules rules)
{
    Sites().insert(site, std::move(rules));
    // Without this, DockSiteAt would go on calling into a deleted widget.
    QObject::connect(site, &QObject::destroyed, [site] { Sites().remove(site); });
}

QWidget* DockSiteAt(QWidget* form, const QPoint& global)
{
    for (auto it = Sites().cbegin(); it != Sites().cend(); ++it) {
        QWidget* site = it.key();
        // A form cannot dock into itself or into a widget it contains, as it would become its own
        // ancestor.
        if (!site->isVisible() || site == form || form->isAncestorOf(site))
            continue;
        if (!site->rect().contains(site->mapFromGlobal(global)))
            continue;
        if (it->GetSiteInfo && it->GetSiteInfo(form))
            return site;
    }
    return nullptr;
}

TDockDragger::TDockDragger(QWidget* form, QWidget* site, const QList<QWidget*>& handles)
    : QObject(form), m_form(form), m_site(site)
{
    for (QWidget* handle : handles)
        AddHandle(handle);
}

// The band is created without a parent, so nothing else frees it.
TDockDragger::~TDockDragger() { delete m_band; }

void TDockDragger::AddHandle(QWidget* handle)
{
    if (handle == nullptr)
        return;
    m_handles << handle;
    handle->installEventFilter(this);
}

bool TDockDragger::Floating() const { return m_form != nullptr && m_form->isWindow(); }

bool TDockDragger::ManualDock(QWidget* site)
{
    if (m_form == nullptr || site == nullptr || !Takes(site, m_form))
        return false;
    QWidget* container = ContainerOf(site);
    // Already in place: this counts as success, but OnDockChanged is not called.
    if (m_form->parentWidget() == container && !m_form->isWindow())
        return true;
    // setParent hides a widget, so the state is read first and restored below. isHidden is asked
    // because a form inside a hidden parent is not visible, yet was not hidden itself.
    const bool shown = !m_form->isHidden();
    m_floatingSize = m_form->size();
    m_form->setParent(container);
    if (auto* layout = qobject_cast<QBoxLayout*>(container->layout()))
        layout->addWidget(m_form, 1);
    m_form->setVisible(shown);
    // Remembered so that a double-click on the floating form returns it to the site it last docked
    // in.
    m_site = site;
    if (OnDockChanged)
        OnDockChanged(false);
    return true;
}

void TDockDragger::ManualFloat(const QPoint& topLeft)
{
    if (m_form == nullptr)
        return;
    if (Floating()) {
        m_form->move(topLeft);
        return;
    }
    const bool shown = !m_form->isHidden();
    const QSize size = m_floatingSize.isValid() ? m_floatingSize : m_form->size();
    // A tool window of the main window: it stays above it and goes with it.
    QWidget* owner = m_form->window();
    m_form->setParent(owner, Qt::Tool);
    // Each side is raised separately: 120 x 300 becomes 200 x 300.
    m_form->resize(size.expandedTo(QSize(200, 150)));
    m_form->move(topLeft);
    m_form->setVisible(shown);
    if (OnDockChanged)
        OnDockChanged(true);
}

bool TDockDragger::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    if (m_form == nullptr)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_pressAt = mouse->globalPosition().toPoint();
            // Keeps the grabbed point under the mouse: pressed at (510, 305) on a form at (500,
            // 300), the offset is (10, 5), and a drop at (800, 400) floats it at (790, 395).
            m_grabOffset = m_pressAt - m_form->mapToGlobal(QPoint(0, 0));
        }
        return false; // the handle keeps its click
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPoint at = mouse->globalPosition().toPoint();
        // Horizontal and vertical distance are added: with a start distance of 10, moving 6 right
        // and 3 down is still a click. Once begun, the drag continues even back near the start.
        if (!m_dragging && (at - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        m_dragging = true;
        Drag(at);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        m_pressed = false;
        if (!m_dragging)
            return false;
        m_dragging = false;
        if (m_band != nullptr)
            m_band->hide();
        Drop(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        // Ends the press that came before the double-click, so a later move does not start a drag.
        m_pressed = m_dragging = false;
        if (Floating())
            ManualDock(m_site);
        else
            ManualFloat(m_form->mapToGlobal(QPoint(40, 40)));
        return true;
    default:
        return false;
    }
}

void TDockDragger::Drag(const QPoint& global)
{
    if (m_band == nullptr)
        m_band = new QRubberBand(QRubberBand::Rectangle);
    // Over a site that takes the form the frame shows where it docks; elsewhere where it floats.
    QWidget* site = DockSiteAt(m_form, global);
    const QRect target = site != nullptr ? QRect(site->mapToGlobal(QPoint(0, 0)), site->size())
                                         : QRect(global - m_grabOffset, m_form->size());
    m_band->setGeometry(target);
    m_band->show();
}

void TDockDragger::Drop(const QPoint& global)
{
    QWidget* site = DockSiteAt(m_form, global);
    // GetSiteInfo only picked the site; DockOver can still refuse the form inside ManualDock, and
    // then it floats where it was dropped.
    if (site != nullptr && ManualDock(site))
        return;
    ManualFloat(global - m_grabOffset);
}
