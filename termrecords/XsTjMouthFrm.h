#pragma once
// TXsTjMouthForm: the state of the teeth by quadrant, which the physical examination keeps as
// one text in its mouth finding.
#include "core/forms/DialogFrm.h"

class TCcEdit;

class TXsTjMouthForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TXsTjMouthForm(QWidget* parent = nullptr);

    TCcEdit* cedtRS = nullptr; // 右上
    TCcEdit* cedtLS = nullptr; // 左上
    TCcEdit* cedtRX = nullptr; // 右下
    TCcEdit* cedtLX = nullptr; // 左下
};

// The finding's text: each filled quadrant's word followed by its text, in the order 右上, 左上,
// 右下, 左下, separated by ";"; "正常" when nothing is filled.
QString MouthText(const QString& RS, const QString& LS, const QString& RX, const QString& LX);

// The dialog starts empty; on OK AText is its MouthText. Returns the modal result.
int ShowXsTjMouth(const QString& ImeName, QString& AText);
