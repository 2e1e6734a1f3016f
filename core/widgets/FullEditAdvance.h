#pragma once
// Moving on from a full edit. An edit of a fixed length moves the focus on when the key that fills
// it is released; keys still typed in the same burst were meant for the full edit, and the control
// it moved to drops them rather than take them as its own input (a code edit there would silently
// pick a code with them).
class QKeyEvent;
class QWidget;

// Moves on from an edit that the key just released had filled.
void AdvanceFromFullEdit(QWidget* from);
// True for a character key reaching the control a full edit has just moved on to, within the
// interval that separates one burst of typing from the next (each such key extends it); the
// caller drops the key. Any other key, or a later one, ends the guard.
bool SwallowsOverflowKey(QWidget* receiver, const QKeyEvent& event);
