#pragma once
class QWidget;

// A plain QWidget subclass ignores its style sheet's background unless it paints it
// through the style; every custom widget of the shell calls this from paintEvent.
void paintStyledBackground(QWidget *widget);

// A 1 px border and a soft inner shade along the edges of a dialog, so one without a
// window manager's frame (frameless, or any window on a bare X session) stands apart
// from the page under it. Drawn by a child above the dialog's content that lets every
// click through; it follows the dialog's size.
void addDialogFrame(QWidget *dialog);

// Moves a window (a dialog that grew, or one the window manager does not place) over the
// middle of its parent's window and then inside the screen's free area, so none of it,
// its buttons least of all, is off the screen.
void keepOnScreen(QWidget *window);
