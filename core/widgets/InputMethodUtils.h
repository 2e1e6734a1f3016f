#pragma once
// The desktop's input method, as far as a Qt edit can steer it. Edits of digits and codes turn
// it off, so a Chinese input method left on by the user does not swallow the keys of a number
// or a code; edits of Chinese text leave it on. A named input method cannot be chosen here
// (README, "What it does not do"), so the names the forms pass switch nothing.
#include <Qt>

class QWidget;

enum TEditInput {
    eiAuto,    // a Cc edit decides by its key set and key mode; any other edit keeps it on
    eiChinese, // Chinese text: on
    eiCode,    // codes, digits and other Latin text: off
};

// Marks an edit (a line edit, memo, Cc edit, editable combo box or spin box) for Chinese text
// or for codes and digits. The mark holds through read-only switches.
void MarkEditInput(QWidget* edit, TEditInput input);
// Turns the input method on or off for the widget with the hints; what MarkEditInput and the Cc
// edits use.
void SetInputMethodOn(QWidget* edit, bool on, Qt::InputMethodHints hints = Qt::ImhNone);
// What the widget answers the desktop when it asks whether the input method may be used.
bool InputMethodOn(QWidget* edit);
