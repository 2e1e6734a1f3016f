#pragma once
// TMainForm: the main window that is created after the sign-in: the caption names the product, its
// version and the signed-in unit; the help document is "TeqaClientX.html".
#include "shell/MainBFrm.h"

class TMainForm : public TMainBaseForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr, bool createNavigator = true);
    // Product name and version, "-", then the school's name or the unit's with its bureau kind.
    static QString MainCaption();
    // The caption as the window shows it: the desktop adds the application's name after every
    // title, so the caption's own leading product name is left out.
    static QString WindowCaption();
};
