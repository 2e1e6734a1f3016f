// A function opened again and again leaves nothing alive of its earlier opens: once the main loop
// has run the deferred deletions, only the open function's pages exist, and the pages and client
// datasets alive after every round equal those after the first.
#include "app/tests/function_rounds.h"

#include "shell/SharedPaletteStyle.h"

#include <QIcon>
#include <QSet>
#include <QStyleFactory>
#include <QStyleOption>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace page_memory_tests {

using functionrounds::FunctionRounds;

class PageMemory : public FunctionRounds {};

TEST_F(PageMemory, RoundsOfTheSameFunctionsLeaveNothingBehind)
{
    // The status change register first: 17 pages, the most of any function.
    const QList<int> functions = {33, 35, 37, 26};
    struct Alive {
        int Pages, DataSets;
    };
    QList<Alive> rounds;
    for (int round = 0; round < 4; ++round) {
        for (int id : functions) {
            Open(id);
            ReturnToLoop();
            // Only the open function's pages are alive.
            ASSERT_EQ(LivePages(), FunctionPages(id).Classes.size()) << "function " << id << ", round " << round + 1;
        }
        rounds.append({LivePages(), LiveClientDataSets()});
    }
    for (int round = 1; round < rounds.size(); ++round) {
        EXPECT_EQ(rounds[round].Pages, rounds[0].Pages) << "round " << round + 1;
        EXPECT_EQ(rounds[round].DataSets, rounds[0].DataSets) << "round " << round + 1;
    }
}

// The style under the client's own, noting the palettes and icons it was handed: the identities
// the style and the icons keep their drawn pixmaps under in the pixmap cache.
class Recording : public QProxyStyle {
public:
    Recording() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    mutable QSet<qint64> Keys;

    void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override
    {
        Note(o);
        QProxyStyle::drawPrimitive(e, o, p, w);
    }
    void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override
    {
        Note(o);
        QProxyStyle::drawControl(e, o, p, w);
    }
    void drawComplexControl(ComplexControl c, const QStyleOptionComplex* o, QPainter* p, const QWidget* w) const override
    {
        Note(o);
        QProxyStyle::drawComplexControl(c, o, p, w);
    }

private:
    void Note(const QStyleOption* o) const
    {
        Keys << o->palette.cacheKey();
        QIcon icon;
        if (auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(o))
            icon = button->icon;
        else if (auto* push = qstyleoption_cast<const QStyleOptionButton*>(o))
            icon = push->icon;
        else if (auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(o))
            icon = item->icon;
        if (!icon.isNull())
            Keys << icon.cacheKey();
    }
};

class PageDrawing : public FunctionRounds {
protected:
    Recording* recording = new Recording;

    void SetUp() override
    {
        // In place before the control panel, which keeps a style of this kind.
        QApplication::setStyle(new teqa::SharedPaletteStyle(recording));
        FunctionRounds::SetUp();
    }
    void TearDown() override
    {
        FunctionRounds::TearDown();
        QApplication::setStyle(new teqa::SharedPaletteStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    }
};

// The pixmap cache keeps what was drawn under the palette's and the icon's identity and never
// gives those keys back: pages that came with palettes or icons of their own at every open left
// new keys behind each time. Past the first rounds (a link shown hot, a row chosen), a function
// opened again draws with nothing new.
TEST_F(PageDrawing, FunctionsOpenedAgainDrawWithThePalettesAndIconsOfEarlierOpens)
{
    const QList<int> functions = {33, 35, 37, 26};
    QSet<qint64> seen;
    for (int round = 0; round < 4; ++round) {
        for (int id : functions) {
            Open(id);
            ReturnToLoop();
            recording->Keys.clear();
            host->grab();
            if (round >= 2) {
                EXPECT_TRUE(seen.contains(recording->Keys))
                    << "function " << id << ", round " << round + 1 << ": " << (recording->Keys - seen).size() << " new";
            }
            seen += recording->Keys;
        }
    }
}

} // namespace page_memory_tests
