#pragma once

// mp4creator -check FILE: reads a finished file back and says what it holds, for the converter to
// judge before it calls the file converted. Prints, one per line:
//   ID_CHECK_LENGTH=S          the length in seconds (-1 when the file gives none)
//   ID_CHECK_VIDEO_LENGTH=S    the picture's own length, as the file gives it (-1 when it gives none)
//   ID_CHECK_VIDEO_START=S     where in the file the picture begins
//   ID_CHECK_VIDEO_FRAMES=N    pictures decoded in the first seconds (absent: no video stream)
//   ID_CHECK_VIDEO_ERRORS=N    packets of the picture that failed to decode
//   ID_CHECK_VIDEO_REACHED=S   how far from its beginning the picture could be read, up to the
//                              checked seconds: a file whose data breaks off early stops short
//   ID_CHECK_AUDIO_...         the same for the sound (absent: no sound)
// A file that cannot be opened at all throws Failure.

#include <cstdio>
#include <string>

namespace mp4creator {

// How much of the file's start is decoded.
inline constexpr double kCheckedSeconds = 3.0;

void checkFile(const std::string &path, std::FILE *out);

} // namespace mp4creator
