#pragma once
#include <QStringList>

// The texts of the message dialogs (MyDialog) open now, which are then closed, as a
// user reads and dismisses them.
QStringList takeMessages();
