#include "sourcemeasure.h"

#include "declaredsize.h"
#include "libav.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace mp4creator {

namespace {

// A clock that goes back by more than this, or leaps ahead by more than the longest gap, starts a
// new stretch: a recording joined to another, a transport stream's clock reset. A still picture of
// a screen recording may stand for minutes; a leap beyond that is no pause.
constexpr double kClockResetSeconds = 0.5;
constexpr double kLongestGapSeconds = 300;
// A measure that stops at a time reads on this far past it: a container may hold one stream's
// packets seconds ahead of the other's.
constexpr double kReadPastUntilSeconds = 10;
// A demuxer that cannot read on may say so again at every call.
constexpr int kMostErrorsInARow = 100;

// How long one stream's packets last, stretch by stretch.
class StreamSpan {
public:
    void add(const AVStream *stream, const AVPacket &packet)
    {
        ++m_packets;
        const double base = av_q2d(stream->time_base);
        const std::int64_t shown = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        const std::int64_t decoded = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
        if (shown == AV_NOPTS_VALUE)
            return;
        const double time = double(shown) * base;
        const double decodeTime = double(decoded) * base;
        if (m_lastDecodeTime) {
            const double step = decodeTime - *m_lastDecodeTime;
            if (step < -kClockResetSeconds || step > kLongestGapSeconds) {
                m_closed += stretch();
                m_start.reset();
                m_end.reset();
            } else if (step > 0) {
                m_gapSum += step;
                ++m_gaps;
            }
        }
        m_lastDecodeTime = decodeTime;
        // Many containers give a picture no duration: it lasts until the next one, as the others do.
        const double duration = packet.duration > 0 ? double(packet.duration) * base : typicalGap();
        m_start = std::min(m_start.value_or(time), time);
        m_end = std::max(m_end.value_or(time + duration), time + duration);
    }

    double held() const { return m_closed + stretch(); }
    // When the stream ends, from `fileStart`; -1 when its clock was reset on the way, which leaves
    // no one time line.
    double endsAt(double fileStart) const { return m_closed > 0 || !m_end ? -1 : *m_end - fileStart; }
    long packets() const { return m_packets; }

private:
    double stretch() const { return m_start && m_end ? *m_end - *m_start : 0; }
    double typicalGap() const { return m_gaps > 0 ? m_gapSum / double(m_gaps) : 0; }

    long m_packets = 0;
    double m_closed = 0;
    std::optional<double> m_start;
    std::optional<double> m_end;
    std::optional<double> m_lastDecodeTime;
    double m_gapSum = 0;
    long m_gaps = 0;
};

enum class ReadingEnd { Whole, IndexPastEnd, ContainerPastEnd, ContainerBroken, ReadError, PacketCut };

const char *endName(ReadingEnd end)
{
    switch (end) {
    case ReadingEnd::IndexPastEnd: return "index-past-end";
    case ReadingEnd::ContainerPastEnd: return "container-past-end";
    case ReadingEnd::ContainerBroken: return "container-broken";
    case ReadingEnd::ReadError: return "read-error";
    case ReadingEnd::PacketCut: return "packet-cut";
    case ReadingEnd::Whole: break;
    }
    return "whole";
}

bool isMeasured(const AVStream *stream)
{
    const AVMediaType type = stream->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) ||
           type == AVMEDIA_TYPE_AUDIO;
}

// What the demuxer's index promises: a packet whose bytes lie past the file's last one was cut off.
bool indexReachesPast(const AVFormatContext *input, std::int64_t fileSize)
{
    for (unsigned int i = 0; i < input->nb_streams; ++i) {
        AVStream *stream = input->streams[i];
        const int entries = avformat_index_get_entries_count(stream);
        for (int entry = 0; entry < entries; ++entry) {
            const AVIndexEntry *at = avformat_index_get_entry(stream, entry);
            if (at && at->pos + std::max(at->size, 0) > fileSize)
                return true;
        }
    }
    return false;
}

double seconds(std::int64_t duration, AVRational base)
{
    return duration == AV_NOPTS_VALUE || duration <= 0 ? -1 : double(duration) * av_q2d(base);
}

// The stream the encoder would take: libav's choice, or else the one that lasts longest.
int chosenStream(AVFormatContext *input, AVMediaType type, const std::vector<StreamSpan> &spans)
{
    const int best = av_find_best_stream(input, type, -1, -1, nullptr, 0);
    if (best >= 0 && size_t(best) < spans.size() && isMeasured(input->streams[best]) &&
        spans[size_t(best)].packets() > 0)
        return best;
    int longest = -1;
    for (unsigned int i = 0; i < input->nb_streams && i < spans.size(); ++i)
        if (input->streams[i]->codecpar->codec_type == type && isMeasured(input->streams[i]) &&
            spans[i].packets() > 0 && (longest < 0 || spans[i].held() > spans[size_t(longest)].held()))
            longest = int(i);
    return longest;
}

void report(std::FILE *out, const char *kind, AVFormatContext *input, AVMediaType type,
            const std::vector<StreamSpan> &spans)
{
    const double fileStart =
        input->start_time == AV_NOPTS_VALUE ? 0 : double(input->start_time) / AV_TIME_BASE;
    const int index = chosenStream(input, type, spans);
    if (index < 0)
        return;
    const AVStream *stream = input->streams[index];
    const StreamSpan &span = spans[size_t(index)];
    std::fprintf(out, "ID_SOURCE_%s_LENGTH=%.3f\nID_SOURCE_%s_HELD=%.3f\nID_SOURCE_%s_PACKETS=%ld\n", kind,
                 seconds(stream->duration, stream->time_base), kind, span.held(), kind, span.packets());
    std::fprintf(out, "ID_SOURCE_%s_ENDS=%.3f\n", kind, span.endsAt(fileStart));
}

// Whether a packet lies far enough past `until` (below 0: never) for the reading to stop.
bool pastUntil(const AVStream *stream, const AVPacket &packet, double until)
{
    const std::int64_t decoded = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    return until >= 0 && decoded != AV_NOPTS_VALUE &&
           double(decoded) * av_q2d(stream->time_base) > until + kReadPastUntilSeconds;
}

} // namespace

void measureSource(const std::string &path, std::FILE *out, double until)
{
    InputContext input = openInput(path, nullptr);
    std::vector<StreamSpan> spans;
    Packet packet = makePacket();
    bool packetCut = false;
    int errorsInARow = 0;
    bool readError = false;
    for (;;) {
        const int result = av_read_frame(input.get(), packet.get());
        if (result == AVERROR_EOF)
            break;
        if (result < 0) {
            // A demuxer may find its way past damage; at the file's end an error is where it stopped.
            if (++errorsInARow > kMostErrorsInARow || avio_feof(input->pb)) {
                readError = true;
                break;
            }
            continue;
        }
        errorsInARow = 0;
        const AVStream *stream = input->streams[packet->stream_index];
        // At the file's end a demuxer hands over what it holds of every stream; a packet cut off
        // there is marked so, whichever stream's packet comes last.
        if ((packet->flags & AV_PKT_FLAG_CORRUPT) && avio_feof(input->pb))
            packetCut = true;
        // Streams may appear while the file is read (an MPEG program stream has no header).
        if (size_t(packet->stream_index) >= spans.size())
            spans.resize(input->nb_streams);
        const bool measured = isMeasured(stream) && !(packet->flags & AV_PKT_FLAG_DISCARD);
        if (measured)
            spans[size_t(packet->stream_index)].add(stream, *packet);
        const bool past = measured && pastUntil(stream, *packet, until);
        av_packet_unref(packet.get());
        if (past)
            break;
    }
    spans.resize(input->nb_streams);

    const std::int64_t fileSize = avio_size(input->pb);
    const DeclaredExtent declared = declaredExtent(path);
    ReadingEnd end = ReadingEnd::Whole;
    if (fileSize > 0 && indexReachesPast(input.get(), fileSize))
        end = ReadingEnd::IndexPastEnd;
    else if (fileSize > 0 && declared.bytes > fileSize)
        end = ReadingEnd::ContainerPastEnd;
    else if (declared.broken)
        end = ReadingEnd::ContainerBroken;
    else if (readError)
        end = ReadingEnd::ReadError;
    else if (packetCut)
        end = ReadingEnd::PacketCut;

    std::fprintf(out, "ID_SOURCE_LENGTH=%.3f\n", seconds(input->duration, AV_TIME_BASE_Q));
    report(out, "VIDEO", input.get(), AVMEDIA_TYPE_VIDEO, spans);
    report(out, "AUDIO", input.get(), AVMEDIA_TYPE_AUDIO, spans);
    std::fprintf(out, "ID_SOURCE_END=%s\n", endName(end));
}

} // namespace mp4creator
