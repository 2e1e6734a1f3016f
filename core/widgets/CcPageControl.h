#pragma once
// TCcPageControl: the tab widget of the data pages, drawing its panel's frame from a picture kept
// for the frame's size, palette and tabs. Qt's raster engine hands every fill taller than about a
// hundred rows to its worker threads, so the frame's full-height lines cost several thread
// hand-offs on every paint of the page; the kept picture is one copy.
#include <QTabWidget>

class TCcPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TCcPageControl(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
