#pragma once
#include <QString>
#include <QStringList>

// What the command line asks before any window: "--help" and "--version" are answered on
// the terminal (in the interface's language) and the program ends; anything else starts
// the window, with the files and folders named.
namespace commandline {

enum class Request { Window, Help, Version };

// The request of these arguments (the program's name first, as argv has it).
Request requestOf(const QStringList &arguments);
// The text "--help" prints: how to start it, what it does with files, the variables it
// reads, where its files go.
QString helpText();
QString versionText();

} // namespace commandline
