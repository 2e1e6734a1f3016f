#pragma once
// The login dialog as shown: borderless, dragged by its title picture, with its version label.
#include "core/forms/LoginBFrm.h"

class TLoginForm : public TLoginBaseForm {
    Q_OBJECT
public:
    explicit TLoginForm(QWidget* parent = nullptr);

    QLabel* imgTitle = nullptr;
    QLabel* lblPwd = nullptr; // "忘记口令?", hidden; its click does nothing

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint m_dragFrom;
    bool m_dragging = false;
};
