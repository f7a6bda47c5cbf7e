#pragma once

// Whether a file is shorter than its own top-level structure says it is. MP4 and QuickTime files
// are a row of boxes, AVI files of RIFF chunks, ASF files of objects, each with its size up front;
// a Matroska file is one segment whose size follows the file's header. A copy cut short (a
// download that stopped) ends inside the last of them, while a file whose header merely gives a
// wrong length still holds every byte its structure declares. Files of other kinds, and sizes a
// live writer leaves unknown, say nothing either way.

#include <cstdint>
#include <string>

namespace mp4creator {

// The bytes the file's structure declares, read from its first bytes and the heads of its
// top-level units; -1 when it declares none this knows of.
std::int64_t declaredSize(const std::string &path);

} // namespace mp4creator
