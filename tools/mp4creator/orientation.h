#pragma once

// mp4creator -orientation FILE: says how far a source's picture is to be turned to be seen upright,
// as its display matrix tells (phones store footage shot upright lying on its side, with such a
// matrix). Reads the file's header only. Prints one line:
//   ID_VIDEO_ROTATION=D         D is 0, 90, 180 or 270, degrees clockwise; 0 also for a file
//                               without a picture or without a matrix
// A file that cannot be opened at all throws Failure.

#include <cstdint>
#include <cstdio>
#include <string>

namespace mp4creator {

void printOrientation(const std::string &path, std::FILE *out);

// The clockwise quarter turn nearest to what a display matrix does to the stored picture.
int clockwiseQuarterTurn(const int32_t matrix[9]);

} // namespace mp4creator
