#include "filecheck.h"

#include "libav.h"

#include <algorithm>
#include <array>
#include <optional>

namespace mp4creator {

namespace {

// A damaged file may hold packets without end that never reach a time: the reading stops here too.
constexpr int kMaxPacketsPerStream = 2000;

struct StreamDecoder {
    int index = -1;
    CodecContext codec;
    long frames = 0;
    long errors = 0;
    int packets = 0;
    double reached = 0;          // how far into the stream the reading got, within the checked seconds
    std::optional<double> first; // the time of the stream's first packet that carries one
    std::optional<double> firstDecoded; // the decoding time of its first packet that carries one
    bool done = false;
};

StreamDecoder openDecoder(AVFormatContext *input, AVMediaType type)
{
    StreamDecoder decoder;
    const AVCodec *codec = nullptr;
    decoder.index = av_find_best_stream(input, type, -1, -1, &codec, 0);
    if (decoder.index == AVERROR_DECODER_NOT_FOUND) {
        // The stream is there, but nothing here can decode it: it counts as not decodable.
        decoder.index = av_find_best_stream(input, type, -1, -1, nullptr, 0);
        decoder.done = true;
        return decoder;
    }
    if (decoder.index < 0)
        return decoder;
    decoder.codec.reset(avcodec_alloc_context3(codec));
    if (!decoder.codec ||
        avcodec_parameters_to_context(decoder.codec.get(), input->streams[decoder.index]->codecpar) < 0 ||
        avcodec_open2(decoder.codec.get(), codec, nullptr) < 0) {
        decoder.codec.reset();
        decoder.done = true;
    }
    return decoder;
}

void receiveFrames(StreamDecoder &decoder, AVFrame *frame)
{
    for (;;) {
        const int result = avcodec_receive_frame(decoder.codec.get(), frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0) {
            ++decoder.errors;
            return;
        }
        ++decoder.frames;
        av_frame_unref(frame);
    }
}

// The packet's time in seconds, or nothing when it carries none: when it is shown, or
// (`decoding`) when it is decoded.
std::optional<double> secondsOf(const AVStream *stream, const AVPacket &packet, bool decoding = false)
{
    const std::int64_t shown = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    const std::int64_t time = decoding && packet.dts != AV_NOPTS_VALUE ? packet.dts : shown;
    if (time == AV_NOPTS_VALUE)
        return std::nullopt;
    return double(time) * av_q2d(stream->time_base);
}

// The checked seconds count from the stream's first packet: a picture may begin well into the
// file (a transport stream's clock seldom starts at 0), and it is its own start that is decoded.
// They go by the packets' decoding times, which rise packet by packet: a picture decoded early to be
// shown later (a B-frame's reference) may be shown seconds ahead where the pictures are a second
// apart, and the reading went on past it.
void decode(StreamDecoder &decoder, const AVStream *stream, const AVPacket &packet, AVFrame *frame)
{
    if (decoder.done)
        return;
    const std::optional<double> time = secondsOf(stream, packet);
    if (time && !decoder.first)
        decoder.first = *time;
    const std::optional<double> decoded = secondsOf(stream, packet, true);
    if (decoded && !decoder.firstDecoded)
        decoder.firstDecoded = *decoded;
    const double seconds =
        decoded && decoder.firstDecoded ? std::max(0.0, *decoded - *decoder.firstDecoded) : 0;
    if (++decoder.packets > kMaxPacketsPerStream || seconds > kCheckedSeconds) {
        decoder.done = true;
        return;
    }
    decoder.reached = std::max(decoder.reached, seconds);
    if (avcodec_send_packet(decoder.codec.get(), &packet) < 0)
        ++decoder.errors;
    receiveFrames(decoder, frame);
}

double streamLength(const AVStream *stream)
{
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
        return -1;
    return double(stream->duration) * av_q2d(stream->time_base);
}

double lengthOf(const AVFormatContext *input)
{
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        return double(input->duration) / AV_TIME_BASE;
    double longest = -1;
    for (unsigned int i = 0; i < input->nb_streams; ++i)
        longest = std::max(longest, streamLength(input->streams[i]));
    return longest;
}

void report(std::FILE *out, const char *kind, const StreamDecoder &decoder, const AVFormatContext *input)
{
    if (decoder.index < 0)
        return;
    const double fileStart =
        input->start_time != AV_NOPTS_VALUE ? double(input->start_time) / AV_TIME_BASE : 0;
    std::fprintf(out, "ID_CHECK_%s_LENGTH=%.3f\nID_CHECK_%s_START=%.3f\n", kind,
                 streamLength(input->streams[decoder.index]), kind,
                 decoder.first ? std::max(0.0, *decoder.first - fileStart) : 0.0);
    std::fprintf(out, "ID_CHECK_%s_FRAMES=%ld\nID_CHECK_%s_ERRORS=%ld\nID_CHECK_%s_REACHED=%.3f\n", kind,
                 decoder.frames, kind, decoder.errors, kind, decoder.reached);
}

} // namespace

void checkFile(const std::string &path, std::FILE *out)
{
    InputContext input = openInput(path, nullptr);
    check(avformat_find_stream_info(input.get(), nullptr), path + ": unreadable file");
    std::array<StreamDecoder, 2> decoders = {openDecoder(input.get(), AVMEDIA_TYPE_VIDEO),
                                             openDecoder(input.get(), AVMEDIA_TYPE_AUDIO)};
    Packet packet = makePacket();
    Frame frame = makeFrame();
    const auto allDone = [&decoders] {
        return std::ranges::all_of(decoders, [](const StreamDecoder &d) { return d.index < 0 || d.done; });
    };
    // A read error ends the reading as the file's end does: what decoded so far is the verdict.
    while (!allDone() && av_read_frame(input.get(), packet.get()) >= 0) {
        for (StreamDecoder &decoder : decoders)
            if (packet->stream_index == decoder.index)
                decode(decoder, input->streams[decoder.index], *packet, frame.get());
        av_packet_unref(packet.get());
    }
    for (StreamDecoder &decoder : decoders) {
        if (!decoder.codec)
            continue;
        avcodec_send_packet(decoder.codec.get(), nullptr);
        receiveFrames(decoder, frame.get());
    }
    std::fprintf(out, "ID_CHECK_LENGTH=%.3f\n", lengthOf(input.get()));
    report(out, "VIDEO", decoders[0], input.get());
    report(out, "AUDIO", decoders[1], input.get());
}

} // namespace mp4creator
