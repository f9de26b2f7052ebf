#pragma once
class QWidget;

// A plain QWidget subclass ignores its style sheet's background unless it paints it
// through the style; every custom widget of the shell calls this from paintEvent.
void paintStyledBackground(QWidget *widget);
