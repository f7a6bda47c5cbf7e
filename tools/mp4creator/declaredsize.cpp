#include "declaredsize.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace mp4creator {

namespace {

// A fragmented file holds a box pair for every few seconds: an hour at one per second is 7200.
constexpr int kMostUnits = 1000000;

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// `bytes.size()` bytes from `offset`; false when the file ends before.
bool readAt(std::FILE *file, std::int64_t offset, std::span<unsigned char> bytes)
{
    return fseeko(file, offset, SEEK_SET) == 0 &&
           std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

std::uint64_t bigEndian(std::span<const unsigned char> bytes)
{
    std::uint64_t value = 0;
    for (const unsigned char byte : bytes)
        value = value << 8 | byte;
    return value;
}

std::uint64_t littleEndian(std::span<const unsigned char> bytes)
{
    std::uint64_t value = 0;
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte)
        value = value << 8 | *byte;
    return value;
}

// Box types that begin an MP4 or QuickTime file.
bool beginsBoxes(std::span<const unsigned char, 8> head)
{
    static constexpr const char *kFirstBoxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "styp"};
    for (const char *type : kFirstBoxes)
        if (std::memcmp(head.data() + 4, type, 4) == 0)
            return true;
    return false;
}

bool isBoxType(std::span<const unsigned char> type)
{
    for (const unsigned char letter : type)
        if (letter < 0x20 || letter > 0x7e)
            return false;
    return true;
}

// The boxes one after another; one whose size says "to the end of the file" ends the row.
DeclaredExtent boxesExtent(std::FILE *file, std::int64_t fileSize)
{
    std::int64_t at = 0;
    for (int box = 0; box < kMostUnits && at + 8 <= fileSize; ++box) {
        std::array<unsigned char, 16> head{};
        if (!readAt(file, at, std::span(head).first(8)) || !isBoxType(std::span(head).subspan(4, 4)))
            return {at, true};
        std::uint64_t size = bigEndian(std::span(head).first(4));
        if (size == 0)
            return {fileSize};
        if (size == 1) {
            if (!readAt(file, at + 8, std::span(head).subspan(8, 8)))
                return {at + 16}; // the large size itself is cut off
            size = bigEndian(std::span(head).subspan(8, 8));
        }
        if (size < 8 || size > std::uint64_t(INT64_MAX - at))
            return {at, true};
        at += std::int64_t(size);
    }
    return {at};
}

// An AVI of more than a gigabyte goes on in further RIFF chunks ("AVIX"). Some writers leave
// something else after the last: that is no part of it, and no damage.
DeclaredExtent riffExtent(std::FILE *file, std::int64_t fileSize)
{
    std::int64_t at = 0;
    for (int chunk = 0; chunk < kMostUnits && at + 8 <= fileSize; ++chunk) {
        std::array<unsigned char, 8> head{};
        if (!readAt(file, at, head) || std::memcmp(head.data(), "RIFF", 4) != 0)
            return {at};
        const std::uint64_t size = littleEndian(std::span(head).subspan(4, 4));
        if (size == 0)
            return {at == 0 ? -1 : at}; // left for a writer that never came back to it
        at += 8 + std::int64_t(size) + std::int64_t(size & 1);
    }
    return {at};
}

constexpr std::array<unsigned char, 16> kAsfHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66,
                                                            0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA,
                                                            0x00, 0x62, 0xCE, 0x6C};

// The header object, the data object and the indexes after it. A broadcast file may leave a size
// at 0.
DeclaredExtent asfExtent(std::FILE *file, std::int64_t fileSize)
{
    std::int64_t at = 0;
    for (int object = 0; object < kMostUnits && at + 24 <= fileSize; ++object) {
        std::array<unsigned char, 24> head{};
        if (!readAt(file, at, head))
            return {at};
        const std::uint64_t size = littleEndian(std::span(head).subspan(16, 8));
        if (size == 0)
            return {at == 0 ? -1 : at};
        if (size < 24 || size > std::uint64_t(INT64_MAX - at))
            return {at, true};
        at += std::int64_t(size);
    }
    return {at};
}

// An EBML number: its first byte's leading zeros tell its length. Nothing for a number whose bits
// are all set, which a live writer gives for a size it does not know.
struct EbmlNumber {
    std::optional<std::uint64_t> value;
    int length = 0;
};

EbmlNumber ebmlNumber(std::FILE *file, std::int64_t at, bool keepMarker)
{
    std::array<unsigned char, 8> bytes{};
    if (!readAt(file, at, std::span(bytes).first(1)) || bytes[0] == 0)
        return {};
    int length = 1;
    while (!(bytes[0] & (0x80 >> (length - 1))))
        ++length;
    if (length > 1 && !readAt(file, at + 1, std::span(bytes).subspan(1, size_t(length - 1))))
        return {};
    std::uint64_t value = keepMarker ? bytes[0] : bytes[0] & (0xFF >> length);
    bool allSet = value == std::uint64_t(0xFF >> length);
    for (int i = 1; i < length; ++i) {
        value = value << 8 | bytes[size_t(i)];
        allSet = allSet && bytes[size_t(i)] == 0xFF;
    }
    if (!keepMarker && allSet)
        return {std::nullopt, length};
    return {value, length};
}

constexpr std::uint64_t kEbmlHeaderId = 0x1A45DFA3;
constexpr std::uint64_t kSegmentId = 0x18538067;
// The parts of a segment: seek head, info, tracks, cluster, cues, attachments, chapters, tags, and
// the void and checksum elements that may stand anywhere.
constexpr std::uint64_t kSegmentParts[] = {0x114D9B74, 0x1549A966, 0x1654AE6B, 0x1F43B675, 0x1C53BB6B,
                                           0x1941A469, 0x1043A770, 0x1254C367, 0xEC,       0xBF};

// The parts of the segment from `at` to `end`, one after another.
DeclaredExtent segmentExtent(std::FILE *file, std::int64_t at, std::int64_t end, std::int64_t fileSize)
{
    const std::int64_t last = std::min(end, fileSize);
    for (int part = 0; part < kMostUnits && at < last; ++part) {
        const EbmlNumber id = ebmlNumber(file, at, true);
        if (!id.value)
            return {end, at + 8 < last};
        if (std::ranges::find(kSegmentParts, *id.value) == std::end(kSegmentParts))
            return {end, true};
        const EbmlNumber size = ebmlNumber(file, at + id.length, false);
        if (!size.value)
            return {end}; // a live writer's part of no known size: the rest cannot be walked
        if (*size.value > std::uint64_t(INT64_MAX / 2))
            return {end, true};
        at += id.length + size.length + std::int64_t(*size.value);
    }
    return {std::max(end, at)};
}

// The EBML header, then the segment that holds everything else.
DeclaredExtent matroskaExtent(std::FILE *file, std::int64_t fileSize)
{
    std::int64_t at = 0;
    for (const std::uint64_t expected : {kEbmlHeaderId, kSegmentId}) {
        const EbmlNumber id = ebmlNumber(file, at, true);
        if (id.value != expected)
            return {};
        const EbmlNumber size = ebmlNumber(file, at + id.length, false);
        if (!size.value || *size.value > std::uint64_t(INT64_MAX / 2))
            return {};
        at += id.length + size.length;
        if (expected == kSegmentId)
            return segmentExtent(file, at, at + std::int64_t(*size.value), fileSize);
        at += std::int64_t(*size.value);
    }
    return {};
}

// An Ogg file is a row of pages, each with a 27-byte head that ends in the count of its segments'
// sizes, which follow it. A page that runs past the file's end was cut off; a row that stops being
// pages before the end says nothing (what follows is not ours to judge).
DeclaredExtent oggExtent(std::FILE *file, std::int64_t fileSize)
{
    constexpr int kHeadBytes = 27;
    std::int64_t at = 0;
    for (int page = 0; page < kMostUnits && at < fileSize; ++page) {
        std::array<unsigned char, kHeadBytes> head{};
        std::array<unsigned char, 255> sizes{};
        if (!readAt(file, at, head))
            return {at + kHeadBytes, false};
        if (std::memcmp(head.data(), "OggS", 4) != 0)
            return {};
        const auto segments = std::span(sizes).first(head[26]);
        if (!readAt(file, at + kHeadBytes, segments))
            return {at + kHeadBytes + std::int64_t(segments.size()), false};
        std::int64_t body = 0;
        for (const unsigned char size : segments)
            body += size;
        at += kHeadBytes + std::int64_t(segments.size()) + body;
    }
    return {at, false};
}

// An MPEG program stream is a row of packs and packets behind start codes (00 00 01 and the code):
// a pack's head says its stuffing, every packet from the system header on its length. The row
// ends at the end code or at the file's end; a packet that runs past the file's end was cut off.
DeclaredExtent programStreamExtent(std::FILE *file, std::int64_t fileSize)
{
    constexpr unsigned char kPack = 0xBA;
    constexpr unsigned char kEnd = 0xB9;
    constexpr unsigned char kFirstPacket = 0xBB; // the system header; the streams' packets follow
    std::int64_t at = 0;
    for (int unit = 0; unit < kMostUnits * 10 && at < fileSize; ++unit) {
        std::array<unsigned char, 14> head{};
        const bool whole = readAt(file, at, head);
        if (!whole && !readAt(file, at, std::span(head).first(4)))
            return {};
        if (head[0] != 0 || head[1] != 0 || head[2] != 1)
            return {};
        const unsigned char code = head[3];
        if (code == kEnd)
            return {at + 4, false};
        if (!whole)
            return {at + 14, false};
        if (code == kPack) // MPEG-2's pack head holds its stuffing's length; MPEG-1's is 12 bytes
            at += (head[4] & 0xC0) == 0x40 ? 14 + (head[13] & 0x07) : 12;
        else if (code >= kFirstPacket)
            at += 6 + std::int64_t(bigEndian(std::span(head).subspan(4, 2)));
        else
            return {};
    }
    return {at, false};
}

} // namespace

DeclaredExtent declaredExtent(const std::string &path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const File file(std::fopen(path.c_str(), "rb"));
    std::array<unsigned char, 16> head{};
    if (error || !file || !readAt(file.get(), 0, head))
        return {};
    const auto fileSize = std::int64_t(size);
    if (std::memcmp(head.data(), "RIFF", 4) == 0)
        return riffExtent(file.get(), fileSize);
    if (head == kAsfHeaderObject)
        return asfExtent(file.get(), fileSize);
    if (bigEndian(std::span(head).first(4)) == kEbmlHeaderId)
        return matroskaExtent(file.get(), fileSize);
    if (beginsBoxes(std::span(head).first<8>()))
        return boxesExtent(file.get(), fileSize);
    if (std::memcmp(head.data(), "OggS", 4) == 0)
        return oggExtent(file.get(), fileSize);
    if (head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA)
        return programStreamExtent(file.get(), fileSize);
    return {};
}

} // namespace mp4creator
