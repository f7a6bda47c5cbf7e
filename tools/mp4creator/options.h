#pragma once

// The command lines: mp4creator -c RAWFILE [-rate=R] [-priming=N] MP4FILE
//                    mp4creator -check FILE
//                    mp4creator -measure FILE [-until=S]
//                    mp4creator -orientation FILE

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/rational.h>
}

namespace mp4creator {

struct Options {
    std::string rawFile;
    std::string mp4File;
    AVRational frameRate{25, 1}; // raw video carries no rate of its own; 25 is what we assume
    // The samples an audio encoder put before the sound (AAC's 1024), which ADTS cannot say: the
    // track's edit list leaves them out, so that the sound starts with its picture.
    std::int64_t primingSamples = 0;
    std::string checkedFile;   // -check: read this file back instead of muxing
    std::string measuredFile;  // -measure: read this source's packets through instead of muxing
    double measuredUntil = -1; // -until=S: as far as a part that ends at S needs; -1: through
    std::string orientedFile;  // -orientation: say how this source's picture is turned
};

// Throws Failure with a usage hint when the arguments do not fit.
Options parseOptions(int argc, char **argv);

// "25" -> 25/1, "12.5" -> 25/2, "29.970" -> 30000/1001, "24000/1001" -> 24000/1001.
// Throws Failure for anything that is not a sensible positive rate.
AVRational parseFrameRate(std::string_view text);

} // namespace mp4creator
