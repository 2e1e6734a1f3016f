// The style the client draws with: widgets whose colours were set each carry a palette of their
// own, and the style hands its base one palette per set of colours, so that the frames the base
// keeps under a palette's identity are met again when the same widgets are made again, while
// every widget still looks exactly as it does drawn by the base alone.
#include "shell/SharedPaletteStyle.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSet>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOption>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Its own namespace: the test files of a binary are compiled together.
namespace shared_palette_style_tests {

// The base style, noting the palette each drawing was handed.
class Recording : public QProxyStyle {
public:
    Recording() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    mutable QSet<qint64> Palettes;

    void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override
    {
        Palettes << o->palette.cacheKey();
        QProxyStyle::drawPrimitive(e, o, p, w);
    }
    void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override
    {
        Palettes << o->palette.cacheKey();
        QProxyStyle::drawControl(e, o, p, w);
    }
    void drawComplexControl(ComplexControl c, const QStyleOptionComplex* o, QPainter* p, const QWidget* w) const override
    {
        Palettes << o->palette.cacheKey();
        QProxyStyle::drawComplexControl(c, o, p, w);
    }
};

QImage Drawn(QWidget& widget, QStyle& style)
{
    widget.setStyle(&style);
    widget.resize(160, 28);
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

void SetColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    // Disabled in another shade, as a disabled widget is drawn in the palette's disabled colours.
    palette.setColor(QPalette::Disabled, role, colour.darker(130));
    widget.setPalette(palette);
}

struct Case {
    const char* Name;
    std::function<std::unique_ptr<QWidget>(const QColor&)> Make;
};

std::unique_ptr<QWidget> Header(const QColor& colour)
{
    auto header = std::make_unique<QHeaderView>(Qt::Horizontal);
    header->setModel(new QStandardItemModel(0, 3, header.get()));
    SetColour(*header, QPalette::Button, colour);
    return header;
}

const Case kCases[] = {
    {"an edit's background",
     [](const QColor& c) {
         auto edit = std::make_unique<QLineEdit>(QStringLiteral("张三"));
         SetColour(*edit, QPalette::Base, c);
         return std::unique_ptr<QWidget>(std::move(edit));
     }},
    {"a disabled edit",
     [](const QColor& c) {
         auto edit = std::make_unique<QLineEdit>(QStringLiteral("张三"));
         SetColour(*edit, QPalette::Base, c);
         edit->setEnabled(false);
         return std::unique_ptr<QWidget>(std::move(edit));
     }},
    {"a combo box's button",
     [](const QColor& c) {
         auto combo = std::make_unique<QComboBox>();
         combo->addItem(QStringLiteral("转入"));
         SetColour(*combo, QPalette::Button, c);
         return std::unique_ptr<QWidget>(std::move(combo));
     }},
    {"a grid's header", Header},
};

TEST(SharedPaletteStyle, WidgetsOfTheSameColoursDrawWithOnePaletteAndLookAsTheBaseDrawsThem)
{
    const QColor yellow(255, 255, 192), blue(192, 224, 255);
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    auto* recording = new Recording;
    // One style for all: an enabled and a disabled edit of the same colours share a palette.
    teqa::SharedPaletteStyle shared(recording);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);

        // Made again, as a page opened again makes its widgets: a palette of its own each time.
        QSet<qint64> first, again;
        for (QSet<qint64>* palettes : {&first, &again}) {
            auto widget = c.Make(yellow);
            const QImage expected = Drawn(*widget, *plain);
            recording->Palettes.clear();
            EXPECT_EQ(Drawn(*widget, shared), expected);
            *palettes = recording->Palettes;
        }
        EXPECT_FALSE(first.isEmpty());
        EXPECT_EQ(again, first);

        // Other colours are drawn with a palette of their own, in their colours.
        auto other = c.Make(blue);
        const QImage expected = Drawn(*other, *plain);
        recording->Palettes.clear();
        EXPECT_EQ(Drawn(*other, shared), expected);
        EXPECT_FALSE(recording->Palettes.intersects(first));
    }
}

TEST(SharedPaletteStyle, KeepsABoundedNumberOfPalettesAndNeverHandsOutOtherColours)
{
    teqa::SharedPaletteStyle shared(QStyleFactory::create(QStringLiteral("Fusion")));

    // A palette that sets one more role is not taken for one of the same colours.
    QPalette base;
    base.setColor(QPalette::Base, QColor::fromRgb(1, 0, 0));
    QPalette more = base;
    more.setColor(QPalette::Text, base.color(QPalette::Text));
    EXPECT_EQ(shared.shared(base).resolveMask(), base.resolveMask());
    EXPECT_EQ(shared.shared(more).resolveMask(), more.resolveMask());

    for (int i = 0; i < 200; ++i) {
        QPalette palette;
        palette.setColor(QPalette::Base, QColor::fromRgb(i, 0, 0));
        const QPalette handed = shared.shared(palette);
        ASSERT_EQ(handed, palette) << i;
        ASSERT_EQ(handed.resolveMask(), palette.resolveMask()) << i;
    }
    EXPECT_LE(shared.sharedCount(), 64);
}

} // namespace shared_palette_style_tests
