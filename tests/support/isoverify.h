#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

// What an image must hold, as its Joliet tree (Windows) and its Rock Ridge tree (Linux)
// show it: folders, and files with the source each must equal.
struct IsoManifest
{
    QStringList dirs;               // "/a", "/a/b"
    QMap<QString, QString> files;   // "/a/x.txt" -> source path
    // What Rock Ridge shows, where it differs from Joliet (the original names); empty:
    // the same as above.
    QStringList rrDirs;
    QMap<QString, QString> rrFiles;
    QMap<QString, QString> rrLinks; // links kept as links: path -> link text
    // The image carries UDF (else it must not). What UDF shows, where it differs from
    // Rock Ridge (links to files show as the files): empty, the same.
    bool udf = false;
    QStringList udfDirs;
    QMap<QString, QString> udfFiles;
};

// Reads the image with pycdlib, 7z, bsdtar and xorriso (and udfinfo for UDF) and
// compares every file with its source. Returns the problems found, one per line; empty when the image is right.
QString verifyIsoImage(const QString &image, const IsoManifest &manifest);
