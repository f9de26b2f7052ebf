#pragma once
#include <QUrl>

#include <functional>

class QWidget;

// Opens a folder or a web address with the desktop. Where nothing can open it (no file
// manager, no browser), a dialog shows it with a button that copies it, so the user can
// still get there.
void openOrShow(QWidget *parent, const QUrl &url);

// Tests: how the desktop is asked (true: it took the address); null restores the default.
void setDesktopOpener(std::function<bool(const QUrl &)> opener);
