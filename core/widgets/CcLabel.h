#pragma once
// TBoundLabel: the caption label bound to a Cc edit. It lives beside the edit (same parent) and
// follows it: parent, visibility and enabled state, and its place on every move or resize
// (above and below left-aligned, left and right vertically centred, Spacing pixels away).
#include <QLabel>
#include <QPointer>

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

class TBoundLabel : public QLabel {
    Q_OBJECT
public:
    explicit TBoundLabel(QWidget* edit);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    TLabelPosition Position() const { return m_position; }
    void SetPosition(TLabelPosition position);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int spacing);
    // Places the label beside the edit again.
    void UpdatePlacement();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FollowParent();

    QPointer<QWidget> m_edit;
    TLabelPosition m_position = lpLeft;
    int m_spacing = 1;
};
