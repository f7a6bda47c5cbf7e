#include "orientation.h"

#include "libav.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cctype>
#include <cmath>
#include <vector>

namespace mp4creator {

namespace {

// Past this much of a file whose header counts no pictures, the average rate is the part's.
constexpr int64_t kMostBytesCounted = int64_t(64) * 1024 * 1024;

bool isPicture(const AVStream *stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// ffmpeg's own score for a picture stream when it is told none: a stream it read pictures of
// while probing the file counts above any size.
int64_t choiceScore(const AVStream *stream)
{
    const bool holdsPictures = stream->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS;
    return int64_t(stream->codecpar->width) * stream->codecpar->height +
           100000000 * int64_t(holdsPictures) +
           5000000 * int64_t((stream->disposition & AV_DISPOSITION_DEFAULT) != 0);
}

std::string formatName(const AVCodecParameters *codec)
{
    std::string tag;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = char((codec->codec_tag >> shift) & 0xff);
        if (!std::isprint(static_cast<unsigned char>(c)))
            break;
        tag += c;
    }
    if (tag.size() == 4)
        return tag;
    std::string name = avcodec_get_name(codec->codec_id);
    for (char &c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The stream's pictures over the time from the first one's start to the last one's end: by the
// index where it holds every picture (an MP4's or an AVI's, whose header may claim another length),
// else by its packets.
double averageRate(AVFormatContext *input, AVStream *stream)
{
    const double base = av_q2d(stream->time_base);
    if (const int entries = avformat_index_get_entries_count(stream);
        stream->nb_frames > 1 && entries == stream->nb_frames) {
        int64_t first = avformat_index_get_entry(stream, 0)->timestamp;
        int64_t last = first;
        for (int i = 1; i < entries; ++i) {
            first = std::min(first, avformat_index_get_entry(stream, i)->timestamp);
            last = std::max(last, avformat_index_get_entry(stream, i)->timestamp);
        }
        if (last > first)
            return double(entries - 1) / (double(last - first) * base);
    }
    Packet packet = makePacket();
    int64_t count = 0;
    int64_t first = AV_NOPTS_VALUE;
    int64_t last = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
    bool everyLengthKnown = true;
    while (av_read_frame(input, packet.get()) >= 0) {
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index == stream->index && time != AV_NOPTS_VALUE) {
            ++count;
            first = first == AV_NOPTS_VALUE ? time : std::min(first, time);
            last = last == AV_NOPTS_VALUE ? time : std::max(last, time);
            end = end == AV_NOPTS_VALUE ? time + packet->duration : std::max(end, time + packet->duration);
            everyLengthKnown = everyLengthKnown && packet->duration > 0;
        }
        av_packet_unref(packet.get());
        if (input->pb && avio_tell(input->pb) > kMostBytesCounted)
            break;
    }
    if (everyLengthKnown && count > 0 && end > first)
        return double(count) / (double(end - first) * base);
    if (count > 1 && last > first)
        return double(count - 1) / (double(last - first) * base);
    return av_q2d(stream->avg_frame_rate) > 0 ? av_q2d(stream->avg_frame_rate)
                                              : av_q2d(stream->r_frame_rate);
}

} // namespace

int clockwiseQuarterTurn(const int32_t matrix[9])
{
    // libav gives the turn counter-clockwise; a matrix that also mirrors still turns this far.
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise))
        return 0;
    const long degrees = ((std::lround(-counterClockwise) % 360) + 360) % 360;
    return degrees % 90 == 0 ? int(degrees) : 0;
}

void printOrientation(const std::string &path, std::FILE *out)
{
    const InputContext input = openInput(path, nullptr);
    // A file libav cannot read through still has its header's streams.
    avformat_find_stream_info(input.get(), nullptr);
    std::vector<AVStream *> pictures;
    for (unsigned int i = 0; i < input->nb_streams; ++i)
        if (isPicture(input->streams[i]))
            pictures.push_back(input->streams[i]);
    size_t chosen = 0;
    for (size_t i = 1; i < pictures.size(); ++i)
        if (choiceScore(pictures[i]) > choiceScore(pictures[chosen]))
            chosen = i;
    int rotation = 0;
    if (!pictures.empty()) {
        size_t size = 0;
        const uint8_t *matrix =
            av_stream_get_side_data(pictures[chosen], AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix && size >= 9 * sizeof(int32_t))
            rotation = clockwiseQuarterTurn(reinterpret_cast<const int32_t *>(matrix));
    }
    std::fprintf(out, "ID_VIDEO_ROTATION=%d\n", rotation);
    if (pictures.empty())
        return;
    AVStream *stream = pictures[chosen];
    std::fprintf(out, "ID_PICTURE_STREAMS=%zu\nID_PICTURE_STREAM=%zu\n", pictures.size(), chosen);
    if (stream->codecpar->width > 0 && stream->codecpar->height > 0)
        std::fprintf(out, "ID_PICTURE_SIZE=%dx%d\n", stream->codecpar->width, stream->codecpar->height);
    std::fprintf(out, "ID_PICTURE_FORMAT=%s\n", formatName(stream->codecpar).c_str());
    const AVRational steady = av_guess_frame_rate(input.get(), stream, nullptr);
    const double duration = input->duration != AV_NOPTS_VALUE && input->duration > 0
                                ? double(input->duration) / AV_TIME_BASE
                                : -1;
    // Said before the packets are read, which a time limit may cut short.
    std::fflush(out);
    const double average = averageRate(input.get(), stream);
    if (average > 0 && std::isfinite(average))
        std::fprintf(out, "ID_PICTURE_FPS=%.3f\n", average);
    if (av_q2d(steady) > 0)
        std::fprintf(out, "ID_PICTURE_STEADY_FPS=%.3f\n", av_q2d(steady));
    if (duration > 0)
        std::fprintf(out, "ID_HEADER_LENGTH=%.3f\n", duration);
}

} // namespace mp4creator
