#pragma once
// What the tree pick dialogs share: the tree whose clicks count only when the press hit a node's
// text, icon or row (keyboard moves and the expand buttons change no answer), the code each node
// holds, and the call of "pub_open_query_tree".
#include <QByteArray>
#include <QString>
#include <QTreeWidget>

class TClientDataSet;

class TPickTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TPickTree(QWidget* parent = nullptr);

    // A node with its caption and code; parent nullptr: a top node. Image 0 for the upper
    // levels, 2 for the leaves.
    static QTreeWidgetItem* AddNode(TPickTree* tree, QTreeWidgetItem* parent, const QString& caption,
                                    const QString& code, int image);
    static QString NodeCode(const QTreeWidgetItem* node);
    // Children are fetched once per node, also when the server had none.
    static bool Fetched(const QTreeWidgetItem* node);
    static void SetFetched(QTreeWidgetItem* node);
    static int Level(const QTreeWidgetItem* node);
    static QTreeWidgetItem* TopAncestor(QTreeWidgetItem* node);

    // The press armed the click (tvDataMouseDown); the release disarms it (tvDataMouseUp).
    bool ClickArmed() const { return m_armed; }

signals:
    // A click that began on a node (tvDataClick); never sent for keyboard moves.
    void NodeClicked(QTreeWidgetItem* node);
    void NodeDoubleClicked(QTreeWidgetItem* node);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QTreeWidgetItem* HitNode(const QPoint& pos) const;

    bool m_armed = false;
    QTreeWidgetItem* m_pressed = nullptr;
};

// "pub_open_query_tree" [Op, UserType, UserId, SXM, Code1, Code2, ""] on the server at Address
// (empty: the login server) for AppId (empty: the session's).
QByteArray CallQueryTreeProc(const QString& Address, const QString& AppId, int Op, const QString& Code1,
                             const QString& Code2);

// The captions of the user rows of "pub_open_sys_group_user"; the key, the kind code and the tick
// column stay hidden.
void LabelPickUserFields(TClientDataSet& Users);
