#pragma once
// TPlaceholderForm: the page that stands in for a page class not yet registered. It answers the
// form protocol (opens, reports ready, never holds changes) and shows the index node it received.
#include "shell/NormalFrm.h"

class QLabel;

class TPlaceholderForm : public TNormalForm {
    Q_OBJECT
public:
    TPlaceholderForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const QString& className);

    QString ClassName() const { return m_className; }
    QString NodeText() const;

    void AfterOpen() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void Dispatch(int message, qintptr wParam, qintptr lParam) override;

private:
    QString m_className;
    QLabel* m_node = nullptr;
};
