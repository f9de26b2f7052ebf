#pragma once
#include <QStringList>

// Suffix lists (lower case, no dot). Filled once at start-up by StartupContext::init();
// the drop zones keep pointers to them, so they live for the whole run.
extern QStringList videoBurnFormats;
extern QStringList audioBurnFormats;
extern QStringList dropFormats;

void fillFormatLists();
