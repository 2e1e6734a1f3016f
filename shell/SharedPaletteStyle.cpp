#include "shell/SharedPaletteStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>
#include <QThread>

namespace teqa {

namespace {
// Pages set a handful of colours; past this many the style draws with the widgets' own palettes.
constexpr int kMaxSharedPalettes = 64;
} // namespace

// Hands the base style the shared palette in the option's place for one call and puts the
// widget's own back afterwards. The option is the caller's own for this call; styles draw on the
// GUI thread only, where the kept palettes live.
class SharedPaletteStyle::Swap {
public:
    Swap(const SharedPaletteStyle& style, const QStyleOption* option) : m_option(const_cast<QStyleOption*>(option))
    {
        if (!m_option || QThread::currentThread() != style.thread())
            return;
        const QPalette shared = style.shared(m_option->palette);
        if (shared.isCopyOf(m_option->palette))
            return;
        m_own = m_option->palette;
        m_option->palette = shared;
        m_option->palette.setCurrentColorGroup(m_own.currentColorGroup());
        m_swapped = true;
    }
    ~Swap()
    {
        if (m_swapped)
            m_option->palette = m_own;
    }
    Swap(const Swap&) = delete;
    Swap& operator=(const Swap&) = delete;

private:
    QStyleOption* m_option;
    QPalette m_own;
    bool m_swapped = false;
};

SharedPaletteStyle::SharedPaletteStyle(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create(QApplication::style()->name()))
{
}

void SharedPaletteStyle::install()
{
    if (!qobject_cast<SharedPaletteStyle*>(QApplication::style()))
        QApplication::setStyle(new SharedPaletteStyle);
}

QPalette SharedPaletteStyle::shared(const QPalette& palette) const
{
    for (const QPalette& kept : m_palettes)
        if (kept.isCopyOf(palette) || (kept.resolveMask() == palette.resolveMask() && kept == palette))
            return kept;
    if (m_palettes.size() >= kMaxSharedPalettes)
        return palette;
    m_palettes.append(palette);
    return m_palettes.constLast();
}

void SharedPaletteStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const
{
    Swap swap(*this, option);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SharedPaletteStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    Swap swap(*this, option);
    QProxyStyle::drawControl(element, option, painter, widget);
}

void SharedPaletteStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                            const QWidget* widget) const
{
    Swap swap(*this, option);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace teqa
