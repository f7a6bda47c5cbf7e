/*
 * Turns the command line into an Options value, or throws Failure, which main prints before
 * returning 1. parseOptions first tries the modes that read a single file and returns as soon as
 * the first argument names one; otherwise it walks the arguments of a -c run and checks at the end
 * that both file names came. The number parsers demand that the whole text is used up, so 25fps is
 * refused rather than read as 25.
 */
#include "options.h"

#include "libav.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

namespace mp4creator {

namespace {

constexpr std::string_view kUsage =
    "usage: mp4creator -c RAWFILE [-rate=R] [-priming=N] MP4FILE | -check FILE | -measure FILE [-until=S] | "
    "-orientation FILE";
constexpr double kMaxFrameRate = 1000;

[[noreturn]] void badArguments(const std::string &why)
{
    throw Failure(why + " (" + std::string(kUsage) + ")");
}

// from_chars rather than strtod: the result must not depend on the caller's locale.
std::optional<double> parseNumber(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts inf and nan, so a successful parse still has to be tested for a
    // finite value.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The text must contain a slash, since its position is used without a test. Each number must fill
// its side exactly: 24000/1001 passes, while 24000/1001/2 stops at the second slash and gives
// nothing.
std::optional<AVRational> parseFraction(std::string_view text)
{
    const auto slash = text.find('/');
    int num = 0;
    int den = 0;
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const auto first = std::from_chars(begin, begin + slash, num);
    const auto second = std::from_chars(begin + slash + 1, end, den);
    if (first.ec != std::errc() || first.ptr != begin + slash || second.ec != std::errc() ||
        second.ptr != end || num <= 0 || den <= 0)
        return std::nullopt;
    return av_make_q(num, den);
}

// People write NTSC rates rounded (29.97, 23.976, 14.985); the real rate is N*1000/1001.
std::optional<AVRational> ntscRate(double value)
{
    const double scaled = value * 1.001;
    const double whole = std::round(scaled);
    // 29.97 scales to 29.99997, within 0.01 of 30, and becomes 30000/1001; 12.5 scales to 12.5125,
    // too far from 13. Whole rates are excluded first because low ones would match too: 5 scales
    // to 5.005.
    if (value == std::floor(value) || std::fabs(scaled - whole) > 0.01)
        return std::nullopt;
    return av_make_q(int(whole) * 1000, 1001);
}

// A count of samples, no more than a second's worth at the highest rate.
std::int64_t parsePriming(std::string_view text)
{
    constexpr std::int64_t kMostPriming = 192000;
    std::int64_t samples = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), samples);
    if (error != std::errc() || end != text.data() + text.size() || samples < 0 || samples > kMostPriming)
        throw Failure("bad priming '" + std::string(text) + "'");
    return samples;
}

} // namespace

AVRational parseFrameRate(std::string_view text)
{
    std::optional<AVRational> rate;
    if (text.find('/') != std::string_view::npos) {
        rate = parseFraction(text);
    } else if (const auto value = parseNumber(text); value && *value > 0) {
        rate = ntscRate(*value);
        if (!rate)
            rate = av_d2q(*value, 1000000);
    }
    // A tiny rate can round down to nothing: 0.005 comes back from ntscRate as 0/1001 and is
    // refused here.
    if (!rate || rate->num <= 0 || rate->den <= 0 || av_q2d(*rate) > kMaxFrameRate)
        throw Failure("bad frame rate '" + std::string(text) + "'");
    return *rate;
}

Options parseOptions(int argc, char **argv)
{
    Options options;
    // Each mode is paired with the Options member that receives its file, so one loop body serves
    // them all.
    for (const auto &[mode, file] :
         {std::pair{"-check", &Options::checkedFile}, std::pair{"-measure", &Options::measuredFile},
          std::pair{"-orientation", &Options::orientedFile}}) {
        if (argc < 2 || std::string_view(argv[1]) != mode)
            continue;
        // The measure may be told where the part it is for ends.
        const bool until = file == &Options::measuredFile && argc == 4 &&
                           std::string_view(argv[3]).starts_with("-until=");
        if ((argc != 3 && !until) || std::string_view(argv[2]).empty())
            badArguments(std::string(mode) + " needs one file");
        options.*file = argv[2];
        if (until) {
            const std::optional<double> seconds = parseNumber(std::string_view(argv[3]).substr(7));
            // Negative times are refused because -1 in measuredUntil means no limit.
            if (!seconds || *seconds < 0)
                badArguments("bad time '" + std::string(argv[3]) + "'");
            options.measuredUntil = *seconds;
        }
        return options;
    }
    bool create = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-c") {
            if (create || i + 1 >= argc)
                badArguments(create ? "-c given twice" : "-c needs a raw file");
            create = true;
            // Takes the next argument as it stands, even one starting with a dash, and steps past
            // it; an empty name is caught after the loop.
            options.rawFile = argv[++i];
        } else if (argument.starts_with("-rate=")) {
            options.frameRate = parseFrameRate(argument.substr(6));
        } else if (argument.starts_with("-priming=")) {
            options.primingSamples = parsePriming(argument.substr(9));
        } else if (argument.starts_with("-") && argument.size() > 1) {
            badArguments("unknown option '" + std::string(argument) + "'");
        } else if (options.mp4File.empty()) {
            // A lone dash also ends up here, as a file name.
            options.mp4File = argument;
        } else {
            badArguments("more than one MP4 file given");
        }
    }
    if (!create || options.rawFile.empty())
        badArguments("no raw file given");
    if (options.mp4File.empty())
        badArguments("no MP4 file given");
    return options;
}

} // namespace mp4creator
