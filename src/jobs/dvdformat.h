#pragma once
#include <QLocale>

namespace jobs {

// The television system and frame shape a video DVD is made for.
enum class TvStandard { Ntsc, Pal };
enum class FrameAspect { Standard, Wide }; // 4:3, 16:9

// The system the players sold in a country play: NTSC in North America, Japan, Korea,
// Taiwan, the Philippines, Myanmar and most of Central and South America; PAL (or SECAM,
// whose players take PAL discs) elsewhere, China included. Unknown: NTSC, which every
// PAL player of this century also plays.
inline TvStandard usualStandard(QLocale::Country country)
{
    switch (country) {
    case QLocale::AnyCountry:
    case QLocale::UnitedStates: case QLocale::Canada: case QLocale::Mexico: case QLocale::Japan:
    case QLocale::SouthKorea: case QLocale::Taiwan: case QLocale::Philippines: case QLocale::Myanmar:
    case QLocale::Brazil: case QLocale::Colombia: case QLocale::Peru: case QLocale::Venezuela:
    case QLocale::Chile: case QLocale::Ecuador: case QLocale::Bolivia: case QLocale::Guatemala:
    case QLocale::Honduras: case QLocale::ElSalvador: case QLocale::Nicaragua: case QLocale::CostaRica:
    case QLocale::Panama: case QLocale::DominicanRepublic: case QLocale::Cuba: case QLocale::PuertoRico:
    case QLocale::Haiti: case QLocale::Jamaica: case QLocale::Bahamas: case QLocale::Suriname:
        return TvStandard::Ntsc;
    default:
        return TvStandard::Pal;
    }
}

// The frame a picture of this shape fills best: 16:9 from 1.55 (between 4:3's 1.33 and
// 16:9's 1.78) up; unknown (0) keeps 4:3.
inline FrameAspect frameFor(double displayAspect)
{
    return displayAspect >= 1.55 ? FrameAspect::Wide : FrameAspect::Standard;
}

} // namespace jobs
