#pragma once
// TCcScroll: lines of text that a timer scrolls over a picture (upwards, or downwards with
// ScrollDown). A run ends when the last line has left the window: the scroller deactivates,
// fires OnDone, then OnScrollDone, and starts again when AutoScroll is set.
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class TCcScroll : public QWidget {
    Q_OBJECT
public:
    explicit TCcScroll(QWidget* parent = nullptr);

    bool Active() const { return m_active; }
    // True does nothing while Items is empty.
    void SetActive(bool active);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment) { m_alignment = alignment; }
    bool AutoScroll() const { return m_autoScroll; }
    void SetAutoScroll(bool value) { m_autoScroll = value; }
    bool Center() const { return m_center; }
    void SetCenter(bool value) { m_center = value; update(); }
    int Interval() const { return m_timer.interval(); }
    void SetInterval(int milliseconds) { m_timer.setInterval(milliseconds); }
    QStringList Items() const { return m_items; }
    void SetItems(const QStringList& items) { m_items = items; }
    QPixmap Picture() const { return m_picture; }
    void SetPicture(const QPixmap& picture) { m_picture = picture; update(); }
    bool ScrollDown() const { return m_scrollDown; }
    void SetScrollDown(bool value) { m_scrollDown = value; }
    int ScrollPixels() const { return m_scrollPixels; }
    void SetScrollPixels(int pixels) { m_scrollPixels = pixels; }
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool value) { m_stretch = value; update(); }

    std::function<void(QObject*)> OnDone;
    std::function<void(QObject*)> OnScrollDone;

    // One step of the timer: moves the text by ScrollPixels or ends the run.
    void TimerTick();
    int ScrollOffset() const { return m_scrollOffset; }
    int TextHeight() const { return m_text.height(); }

protected:
    virtual void DoDone();
    virtual void BuildBitmaps();
    virtual void DoScrollDone();
    void paintEvent(QPaintEvent* event) override;

private:
    QRect WindowRect() const;

    bool m_active = false;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    bool m_autoScroll = false;
    bool m_center = false;
    QStringList m_items;
    QPixmap m_picture;
    bool m_scrollDown = false;
    int m_scrollPixels = 5;
    bool m_stretch = false;
    QTimer m_timer;
    QRect m_window;
    QImage m_background;
    QImage m_text;
    QImage m_work;
    int m_scrollOffset = 0;
};
