#pragma once

// Whether a file is shorter than its own top-level structure says it is, or breaks off into bytes
// that are none of its parts. MP4 and QuickTime files are a row of boxes, AVI files of RIFF chunks,
// ASF files of objects, each with its size up front; a Matroska file is one segment whose size
// follows the file's header, and whose parts (clusters, cues, ...) each give theirs; an Ogg file is
// a row of pages and an MPEG program stream one of packs and packets, each with its size up front. A copy cut
// short (a download that stopped) ends inside the last of them; a file whose data turns to noise has
// noise where the next part should begin. A file whose header merely gives a wrong length holds every
// byte its structure declares. Files of other kinds, and sizes a live writer leaves unknown, say
// nothing either way.

#include <cstdint>
#include <string>

namespace mp4creator {

struct DeclaredExtent {
    std::int64_t bytes = -1; // what the structure declares; -1: nothing this knows of
    bool broken = false;     // a part that should begin is not one
};

// Read from the file's first bytes and the heads of its parts.
DeclaredExtent declaredExtent(const std::string &path);

} // namespace mp4creator
