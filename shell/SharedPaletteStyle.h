#pragma once
// teqa::SharedPaletteStyle: the application's style, handed one palette per set of colours. The
// style keeps the frames, buttons and headers it drew in the pixmap cache, keyed by the identity of
// the palette they were drawn with, and every widget whose colours were set (an edit's background,
// a grid's header) has a palette of its own: each page opened drew its frames again and left new
// keys behind, which the pixmap cache does not give back, so the client grew with every function
// opened. Drawn with a palette of the same colours, a page opened again meets the frames it drew
// before.
#include <QList>
#include <QPalette>
#include <QProxyStyle>

namespace teqa {

class SharedPaletteStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Draws through base (a new one of the application's current style when null), taking it over.
    explicit SharedPaletteStyle(QStyle* base = nullptr);

    // Makes the application draw through this style, once; later calls leave it.
    static void install();

    // The palette kept for palette's colours (and the roles it sets), palette itself once as many
    // palettes as kept are known: what the style draws with in its place.
    QPalette shared(const QPalette& palette) const;
    int sharedCount() const { return int(m_palettes.size()); }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    class Swap;
    mutable QList<QPalette> m_palettes;
};

} // namespace teqa
