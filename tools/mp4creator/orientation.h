#pragma once

// mp4creator -orientation FILE: says which of a source's picture streams the converter's tools
// read, how far its picture is to be turned to be seen upright, as its display matrix tells
// (phones store footage shot upright lying on its side, with such a matrix), and what the picture
// holds. Reads the file's header, and where the header counts no pictures, the packets of its
// first 64 MB. Prints, one per line:
//   ID_VIDEO_ROTATION=D         D is 0, 90, 180 or 270, degrees clockwise; 0 also for a file
//                               without a picture or without a matrix, and for a turn that is no
//                               quarter (within a degree), which the tools make inside the frame
//   ID_PICTURE_STREAMS=K        how many picture streams the file has (cover pictures not counted)
//   ID_PICTURE_STREAM=N         the one the tools take, counted from 0 among them: as ffmpeg
//                               chooses, one that holds pictures before one that holds none, then
//                               the largest, then the one marked default
//   ID_PICTURE_SIZE=WxH         its stored size
//   ID_PICTURE_FORMAT=F         its four-letter tag, or libav's name of its codec, upper case
//   ID_PICTURE_FPS=R            its pictures over the time they span: the average rate
//   ID_PICTURE_STEADY_FPS=R     the rate a constant-rate encode of it takes (libav's guess)
//   ID_HEADER_LENGTH=S          the length libav finds (for a transport stream, from its clock)
// The lines after the first are left out for a file without a picture; a figure libav cannot tell
// is left out. A file that cannot be opened at all throws Failure.

#include <cstdint>
#include <cstdio>
#include <string>

namespace mp4creator {

void printOrientation(const std::string &path, std::FILE *out);

// The clockwise quarter turn the tools make of what a display matrix does to the stored picture:
// a turn of 89.5 to 90.5 degrees is a quarter; any other turn is made inside the frame, which
// keeps its sides (0).
int clockwiseQuarterTurn(const int32_t matrix[9]);

} // namespace mp4creator
