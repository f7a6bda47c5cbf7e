/*
 * Reduces the display matrix of a file's first real video stream to a clockwise quarter turn and
 * prints it, with 0 standing in wherever no usable matrix is found.
 */
#include "orientation.h"

#include "libav.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>

namespace mp4creator {

int clockwiseQuarterTurn(const int32_t matrix[9])
{
    // libav gives the turn counter-clockwise; a matrix that also mirrors still turns this far.
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise))
        return 0;
    const long quarters = std::lround(-counterClockwise / 90.0);
    // C++ remainders keep the sign, hence the added 4: a turn of 90 counter-clockwise gives -1,
    // then 3, so 270.
    return int(((quarters % 4) + 4) % 4) * 90;
}

void printOrientation(const std::string &path, std::FILE *out)
{
    const InputContext input = openInput(path, nullptr);
    int rotation = 0;
    for (unsigned int i = 0; i < input->nb_streams; ++i) {
        const AVStream *stream = input->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        size_t size = 0;
        const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix && size >= 9 * sizeof(int32_t))
            rotation = clockwiseQuarterTurn(reinterpret_cast<const int32_t *>(matrix));
        // The first picture stream decides, even when it has no matrix; later ones are not
        // consulted.
        break;
    }
    std::fprintf(out, "ID_VIDEO_ROTATION=%d\n", rotation);
}

} // namespace mp4creator
