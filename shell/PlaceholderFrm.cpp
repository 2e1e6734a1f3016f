/*
 * Builds a page of two labels, one naming the class that was asked for and one showing the path of
 * the current index node. With nothing to load, it reports ready to the main window as soon as it
 * is opened. Node changes rewrite the second label, and the function message decides whether the
 * index is used.
 */
#include "shell/PlaceholderFrm.h"

#include "core/forms/FormMessages.h"

#include <QLabel>
#include <QVBoxLayout>

TPlaceholderForm::TPlaceholderForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet,
                                   const QString& className)
    : TNormalForm(AControlForm, AIndex, ASheet), m_className(className)
{
    setObjectName(className);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("%1: 此功能页面尚未提供").arg(className), this);
    title->setObjectName(QStringLiteral("lblClass"));
    m_node = new QLabel(this);
    m_node->setObjectName(QStringLiteral("lblNode"));
    layout->addWidget(title);
    layout->addWidget(m_node);
    layout->addStretch(1);
}

QString TPlaceholderForm::NodeText() const { return m_node->text(); }

void TPlaceholderForm::AfterOpen() { SendToMainWindow(WM_FORM_READY, 0, 0); }

void TPlaceholderForm::NodeChanged(const TNaviNode* ANode, int AParam)
{
    Q_UNUSED(AParam);
    if (!ANode || ANode->Level < 0) {
        m_node->clear();
        return;
    }
    // Level is the position of the deepest name, so Level 2 joins the first three names with " >
    // ". The bound of 5 in the loop keeps a deeper level inside this array.
    const QString names[] = {ANode->Level0Name, ANode->Level1Name, ANode->Level2Name, ANode->Level3Name,
                             ANode->Level4Name};
    QStringList path;
    for (int i = 0; i <= ANode->Level && i < 5; ++i)
        path << names[i];
    m_node->setText(QStringLiteral("当前索引: %1").arg(path.join(QStringLiteral(" > "))));
    SetLoadedNode(ANode);
}

void TPlaceholderForm::Dispatch(int message, qintptr wParam, qintptr lParam)
{
    // A function with index levels shows the index tree while its placeholder page is shown.
    if (message == WM_NAVI_FUNCTION && wParam == 1 && lParam)
        UsesIndex = reinterpret_cast<const TBaseTreeNode*>(lParam)->NaviLevel1 != 0;
    // The base gets each message, and gets it after UsesIndex is set, so its handling sees the new
    // value.
    TNormalForm::Dispatch(message, wParam, lParam);
}
