#pragma once
#include "iso/isoreader.h"

// A UDF reader, enough to list what a UDF-only disc holds (Windows' "live file system",
// camcorders, mkudffs): the volume found by its anchor, partitions of every map kind a
// disc carries — physical, sparable, the virtual one of write-once discs (through its
// allocation table in the last recorded sector) and the metadata one of UDF 2.50 —, the
// file set's root and every folder below it. Sectors come from the caller; a damaged or
// hostile disc gives a short tree or false, never a hang.
namespace udfread {

// The tree of the UDF volume whose session begins at sessionStart; lastSector, where
// known, is the session's last recorded sector (its second anchor, and on write-once
// discs the allocation table). Nodes as the ISO reader gives them (no extents: the
// listing is for reading, not for carrying the files on). False when no UDF volume is
// found.
bool readTree(const isoread::SectorReader &read, quint32 sessionStart, quint32 lastSector, isoread::Tree *tree);

} // namespace udfread
