// The page control draws its panel's frame from a kept picture: what it shows must be what a
// plain tab widget shows, after the size, the palette or the tabs' place change too.
#include "core/widgets/CcPageControl.h"
#include "core/widgets/tests/WidgetFixture.h"

#include <QImage>
#include <QLabel>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace cc_page_control_tests {

namespace {

void AddSheets(QTabWidget& pages)
{
    for (const char* caption : {"基本信息", "学习简历"}) {
        auto* sheet = new QWidget;
        auto* layout = new QVBoxLayout(sheet);
        layout->addWidget(new QLabel(QString::fromUtf8(caption), sheet));
        pages.addTab(sheet, QString::fromUtf8(caption));
    }
}

QImage Shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

TEST(CcPageControlTest, ShowsWhatAPlainTabWidgetShows)
{
    QPixmapCache::clear();
    TCcPageControl kept;
    QTabWidget plain;
    for (QTabWidget* pages : {static_cast<QTabWidget*>(&kept), &plain}) {
        AddSheets(*pages);
        pages->show(); // a tab widget lays its panel out when shown
    }
    const auto same = [&](const char* step) {
        const QImage a = Shot(kept), b = Shot(plain);
        ASSERT_EQ(a.size(), b.size()) << step;
        EXPECT_TRUE(a == b) << step;
    };
    struct Step {
        const char* Name;
        std::function<void(QTabWidget&)> Apply;
    };
    const QList<Step> steps{
        {"first paint", [](QTabWidget& p) { p.resize(420, 300); }},
        {"painted again from the kept frame", [](QTabWidget&) {}},
        {"taller", [](QTabWidget& p) { p.resize(420, 520); }},
        {"another palette",
         [](QTabWidget& p) {
             QPalette palette = p.palette();
             palette.setColor(QPalette::Button, QColor(200, 120, 60));
             palette.setColor(QPalette::Window, QColor(30, 60, 90));
             p.setPalette(palette);
         }},
        {"another sheet chosen", [](QTabWidget& p) { p.setCurrentIndex(1); }},
        {"tabs below", [](QTabWidget& p) { p.setTabPosition(QTabWidget::South); }},
        {"disabled", [](QTabWidget& p) { p.setEnabled(false); }},
    };
    for (const Step& step : steps) {
        step.Apply(kept);
        step.Apply(plain);
        QCoreApplication::processEvents();
        same(step.Name);
    }
}

} // namespace

} // namespace cc_page_control_tests
