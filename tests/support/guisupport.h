#pragma once
#include <QStringList>

// The texts of the message dialogs (MyDialog) open now, which are then closed, as a
// user reads and dismisses them.
QStringList takeMessages();

#include <functional>

class ProgressDialog;

// Starts a job with start() and answers its progress dialog as a user would: waits for
// the job's last word (at most timeoutMs), reads it and closes the dialog. Returns the
// dialog's message then, or "" when none came.
QString runProgressDialog(ProgressDialog *dialog, const std::function<void()> &start, int timeoutMs = 60000);
