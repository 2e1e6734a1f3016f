#pragma once
// TZsShNoForm: the reason of a refusal or forbidding, at most 100 characters (the stored reason's
// width), and whether it serves every ticked student of the run without asking again.
#include "core/forms/DialogFrm.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;

class TZsShNoForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TZsShNoForm(QWidget* parent = nullptr);

    QLabel* lblXM = nullptr;
    QLabel* lblBYXX = nullptr;
    QLabel* lblLQXX = nullptr;
    QPlainTextEdit* memoReason = nullptr;
    QCheckBox* ckbSame = nullptr;
};

// The first 100 characters of AText, never half of one.
QString CutReason(const QString& AText);

// OK: AReason the memo's text cut to 100 characters, ASameForAll the check box; otherwise AReason
// empty and ASameForAll false. Returns the modal result.
int ShowZsShNoForm(const QString& ACaption, const QString& AName, const QString& AGraduationSchool, const QString& AAdmittingSchool,
                   QString& AReason, bool& ASameForAll);
