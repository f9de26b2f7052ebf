#pragma once
#include <QCoreApplication>

// The one translation context of the program: every text of the interface is written in
// Chinese as Velmora::tr("…") (or marked QT_TRANSLATE_NOOP("Velmora", "…") where it is
// translated later), and translations/velmora_en.ts holds their English.
class Velmora
{
    Q_DECLARE_TR_FUNCTIONS(Velmora)
};
