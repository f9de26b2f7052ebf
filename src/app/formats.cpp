#include "app/formats.h"

QStringList videoBurnFormats;
QStringList audioBurnFormats;
QStringList dropFormats;

void fillFormatLists()
{
    videoBurnFormats = QStringList{"mp4", "mpg", "mka", "mpeg", "wmv", "mov",
                                   "flv", "f4v", "m4v", "mkv", "mtv"};
    audioBurnFormats = QStringList{"mp3", "wav", "flac", "aac", "ogg", "m4a", "wma", "ac3"};
    // Order and the doubled mp4/mka entries are kept as they are: nothing depends on
    // uniqueness and the drop check only asks "does any entry end with the suffix".
    dropFormats = QStringList{
        "mp3", "wav", "flac", "aac", "ogg", "m4a", "wma", "ac3", "m4r", "ape",
        "3gpp", "amr", "mp2", "aiff", "m4b", "awb", "cda", "mka", "aif", "aifc",
        "caf", "mmf", "wv", "voc", "dff", "dsd", "dsf", "dst", "scad", "mpga",
        "oggl", "oggh", "mid", "dts", "silk", "slk", "aud",
        "mxf", "webm", "avi", "mp4", "mpg", "mka", "mpeg", "wmv", "mov", "flv",
        "f4v", "m4v", "mkv", "mtv"};
}
