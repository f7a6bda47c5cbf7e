#pragma once

// mp4creator -measure FILE: reads every packet of a source, without decoding any, and says how
// long its picture and its sound really last beside what its header claims, and whether the
// reading ended before the file would have. Prints, one per line:
//   ID_SOURCE_LENGTH=S          the length the header claims (-1 when it claims none)
//   ID_SOURCE_VIDEO_LENGTH=S    the length the header claims for the picture (-1 when none)
//   ID_SOURCE_VIDEO_HELD=S      from the first picture's time to the last one's end; a clock that
//                               starts again or leaps ahead counts the stretches on either side
//   ID_SOURCE_VIDEO_PACKETS=N
//   ID_SOURCE_VIDEO_ENDS=S      when the last picture ends, from the file's start (-1 when a clock
//                               that starts again leaves no one time line)
//   ID_SOURCE_AUDIO_...         the same for the sound (absent: no sound, as above for the picture)
//   ID_SOURCE_END=E             "whole" when the reading ran to the file's end; otherwise the file is
//                               cut short: "index-past-end" (its index places packets past its last
//                               byte), "container-past-end" (its structure declares more bytes than
//                               it holds), "container-broken" (where its structure goes on, there
//                               is noise), "read-error" (the reading stopped at an error),
//                               "packet-cut" (its last packet is cut off)
// With -until=S (a part of the source that ends at S seconds), the reading stops some seconds past S:
// what is held is then held up to there, and the file's end is judged by its index and structure.
// A file that cannot be opened at all throws Failure.

#include <cstdio>
#include <string>

namespace mp4creator {

void measureSource(const std::string &path, std::FILE *out, double until = -1);

} // namespace mp4creator
