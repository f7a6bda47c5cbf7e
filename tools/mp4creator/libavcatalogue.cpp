// The formats, codecs, parsers, bitstream filters and protocols mp4creator can use, when it is linked
// against libav's static archives (see CMakeLists.txt). The archives' own catalogues name every
// component libav was built with, and linking one pulls in every codec, device and network library
// Debian's build knows: about 130 shared libraries, which take a muxer run about 50 ms to load and
// relocate before it reads a byte. The functions below replace the catalogues' look-ups, so that
// only what is named here is linked.
//
// A component is named by the symbol libav gives it (ff_<name>_<kind>); each such object begins
// with the public structure the look-ups hand out, so a pointer to it is a pointer to that.
//
// What mp4creator reads and writes: raw MPEG-4 Part 2, H.264 and ADTS AAC into MP4 (and an MP4
// of its own to add a track to); and for the check, every file the converter makes: AVI, MP4, 3GP
// and FLV holding MPEG-4, H.264, H.263, Sorenson H.263 (FLV), MP3, MP2, AAC or AMR-NB, and the
// MPEG program and transport streams a camera or an older version may have made. The source's
// measure only reads packets, so it needs no decoder, but a demuxer for every kind of file the
// converter takes: Matroska and WebM, ASF (WMV), RealMedia, Ogg, DV and Flash besides the above.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <iterator>

// The components, by libav's names for them. Their types are libav's private wrappers of the
// structures named here; only the address is used.
// NOLINTBEGIN(readability-identifier-naming): the names are libav's
extern "C" {
extern const AVCodec ff_h264_decoder, ff_mpeg4_decoder, ff_h263_decoder, ff_flv_decoder,
    ff_mpeg1video_decoder, ff_mpeg2video_decoder, ff_mp2float_decoder, ff_mp2_decoder, ff_mp3float_decoder,
    ff_mp3_decoder, ff_aac_decoder, ff_amrnb_decoder, ff_ac3_decoder, ff_pcm_s16le_decoder;
extern const AVCodecParser ff_h264_parser, ff_mpeg4video_parser, ff_h263_parser, ff_mpegvideo_parser,
    ff_mpegaudio_parser, ff_aac_parser, ff_ac3_parser;
extern const AVBitStreamFilter ff_aac_adtstoasc_bsf, ff_extract_extradata_bsf, ff_null_bsf;
extern const AVOutputFormat ff_mp4_muxer;
extern const AVInputFormat ff_mov_demuxer, ff_avi_demuxer, ff_flv_demuxer, ff_mpegps_demuxer,
    ff_mpegts_demuxer, ff_h264_demuxer, ff_m4v_demuxer, ff_aac_demuxer, ff_mp3_demuxer,
    ff_mpegvideo_demuxer, ff_matroska_demuxer, ff_asf_demuxer, ff_rm_demuxer, ff_ogg_demuxer,
    ff_dv_demuxer, ff_swf_demuxer;

// A protocol's private structure begins with its name.
struct URLProtocol {
    const char *name;
};
extern const URLProtocol ff_file_protocol;
}
// NOLINTEND(readability-identifier-naming)

namespace {

// In libav's own order where it matters: a float decoder before the fixed-point one of its codec.
constexpr const AVCodec *kCodecs[] = {
    &ff_h264_decoder,       &ff_mpeg4_decoder,      &ff_h263_decoder,     &ff_flv_decoder,
    &ff_mpeg1video_decoder, &ff_mpeg2video_decoder, &ff_mp2float_decoder, &ff_mp2_decoder,
    &ff_mp3float_decoder,   &ff_mp3_decoder,        &ff_aac_decoder,      &ff_amrnb_decoder,
    &ff_ac3_decoder,        &ff_pcm_s16le_decoder,
};
constexpr const AVCodecParser *kParsers[] = {
    &ff_h264_parser,      &ff_mpeg4video_parser, &ff_h263_parser, &ff_mpegvideo_parser,
    &ff_mpegaudio_parser, &ff_aac_parser,        &ff_ac3_parser,
};
// The muxer adds aac_adtstoasc for ADTS input; the demuxer's stream probe asks for
// extract_extradata.
constexpr const AVBitStreamFilter *kFilters[] = {&ff_aac_adtstoasc_bsf, &ff_extract_extradata_bsf,
                                                 &ff_null_bsf};
constexpr const AVOutputFormat *kMuxers[] = {&ff_mp4_muxer};
constexpr const AVInputFormat *kDemuxers[] = {
    &ff_mov_demuxer,    &ff_avi_demuxer,       &ff_flv_demuxer, &ff_mpegps_demuxer,
    &ff_mpegts_demuxer, &ff_h264_demuxer,      &ff_m4v_demuxer, &ff_aac_demuxer,
    &ff_mp3_demuxer,    &ff_mpegvideo_demuxer, &ff_asf_demuxer, &ff_matroska_demuxer,
    &ff_rm_demuxer,     &ff_ogg_demuxer,       &ff_dv_demuxer,  &ff_swf_demuxer,
};

// libav's iteration: *opaque starts empty and then points at the next entry to hand out.
template <typename T, std::size_t N> const T *next(const T *const (&table)[N], void **opaque)
{
    const T *const *entry = *opaque ? static_cast<const T *const *>(*opaque) : std::begin(table);
    if (entry == std::end(table))
        return nullptr;
    *opaque = const_cast<const T **>(entry + 1);
    return *entry;
}

// As libav finds a codec: the first of the id, unless it is experimental and another one follows.
const AVCodec *findCodec(bool decoder, AVCodecID id, const char *name)
{
    const AVCodec *experimental = nullptr;
    for (const AVCodec *codec : kCodecs) {
        if ((decoder ? av_codec_is_decoder(codec) : av_codec_is_encoder(codec)) == 0)
            continue;
        if (name ? std::strcmp(codec->name, name) != 0 : codec->id != id)
            continue;
        if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) == 0)
            return codec;
        if (!experimental)
            experimental = codec;
    }
    return experimental;
}

} // namespace

extern "C" {

const AVCodec *av_codec_iterate(void **opaque) { return next(kCodecs, opaque); }
const AVCodec *avcodec_find_decoder(AVCodecID id) { return findCodec(true, id, nullptr); }
const AVCodec *avcodec_find_encoder(AVCodecID id) { return findCodec(false, id, nullptr); }
const AVCodec *avcodec_find_decoder_by_name(const char *name)
{
    return name ? findCodec(true, AV_CODEC_ID_NONE, name) : nullptr;
}
const AVCodec *avcodec_find_encoder_by_name(const char *name)
{
    return name ? findCodec(false, AV_CODEC_ID_NONE, name) : nullptr;
}

const AVCodecParser *av_parser_iterate(void **opaque) { return next(kParsers, opaque); }

const AVBitStreamFilter *av_bsf_iterate(void **opaque) { return next(kFilters, opaque); }
const AVBitStreamFilter *av_bsf_get_by_name(const char *name)
{
    for (const AVBitStreamFilter *filter : kFilters)
        if (name && std::strcmp(filter->name, name) == 0)
            return filter;
    return nullptr;
}
// The classes of the filters' options, for libav's option look-up.
const AVClass *ff_bsf_child_class_iterate(void **opaque)
{
    while (const AVBitStreamFilter *filter = next(kFilters, opaque))
        if (filter->priv_class)
            return filter->priv_class;
    return nullptr;
}

const AVOutputFormat *av_muxer_iterate(void **opaque) { return next(kMuxers, opaque); }
const AVInputFormat *av_demuxer_iterate(void **opaque) { return next(kDemuxers, opaque); }

// Local files only. The list is the caller's to free, as libav's is.
const URLProtocol **ffurl_get_protocols(const char *whitelist, const char *blacklist)
{
    // Two pointers: the file protocol and the list's end.
    auto **protocols = static_cast<const URLProtocol **>(av_calloc(2, sizeof(void *)));
    if (protocols && (!whitelist || av_match_name(ff_file_protocol.name, whitelist)) &&
        (!blacklist || !av_match_name(ff_file_protocol.name, blacklist)))
        protocols[0] = &ff_file_protocol;
    return protocols;
}
// The file protocol's options are not looked up through the URL context.
const AVClass *ff_urlcontext_child_class_iterate(void ** /*opaque*/) { return nullptr; }

} // extern "C"
