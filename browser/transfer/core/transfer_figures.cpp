/*
 * Holds the calculations and formats of a file transfer: progress and time left, names cut from
 * paths, the reading of a scan answer, and what is passed to the image viewer. The functions keep
 * no state between calls. For the viewer, ImageViewTag makes one tag, from which the block name,
 * both event names and the command line are built, while WriteNotice fills the fixed-layout block.
 */
#include "transfer_figures.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace transfer {
namespace {

constexpr std::uint32_t kFullPercent = 100;
constexpr std::uint32_t kMsPerSecond = 1000;
constexpr std::uint32_t kEstimateStep = 5;
constexpr std::uint32_t kHiddenUpTo = 5;
constexpr std::uint32_t kSecondsUpTo = 120;

constexpr char kScannedExtensions[][4] = {"com", "exe", "dll", "ovl", "dat"};
// Must stay upper case, since only the path's ending is converted before the comparison.
constexpr char kPictureEndings[][5] = {".GIF", ".JPG", ".BMP", ".TIF"};

constexpr std::string_view kNamePrefix = "__WAVEFARER IMAGEVIEW MAP ";
constexpr std::string_view kBlockPart = "_STARTUP_";
constexpr std::string_view kReadyPart = "_TEVENT_";
constexpr std::string_view kDataPart = "_TEVENT2_";
constexpr std::string_view kCommandKeyword = " WaveFarer_Memory_File";
constexpr std::size_t kLongestPart = std::max({kBlockPart.size(), kReadyPart.size(), kDataPart.size()});
// Room left for the tag beside the prefix and the longest middle part, so each of the three names
// stays within kMaxObjectName.
constexpr std::size_t kMaxTag = kMaxObjectName - kNamePrefix.size() - kLongestPart;

// Offsets of the notice block.
constexpr std::size_t kKindAt = 0, kPathAt = 4, kLastAt = 264, kPictureAt = 268, kScanAt = 272,
                      kDownloadAt = 276, kUnusedAt = 280, kEventAt = 284;
// Ties the offsets to the sizes: the path field must end where the next field begins, and the last
// field must end the block.
static_assert(kPathAt + kNoticePathSize == kLastAt && kEventAt + 4 == kNoticeSize);

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && Upper(a) == Upper(b);
}

// Writes the lowest byte first whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
void PutU32(std::span<std::uint8_t, kNoticeSize> block, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) block[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// Multiplies in 64 bits, as position * 100 would overflow 32 bits above 42,949,672. Rounds down,
// so 1 of 3 gives 33 and 100 appears only once position reaches total; a position beyond total is
// held at 100.
std::uint32_t PercentOf(std::uint32_t position, std::uint32_t total) {
    if (total == 0) return 0;
    const std::uint64_t percent = std::uint64_t{position} * kFullPercent / total;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(percent, kFullPercent));
}

// Assumes the rest runs at the average speed so far: 30,000 ms at 25 percent means 120,000 ms in
// all, so 90 seconds are left. At 0 percent there is no basis for an estimate and the result is 0,
// which EstimateFormOf hides.
std::uint32_t RemainingSeconds(std::uint64_t elapsedMs, std::uint32_t percent) {
    if (percent == 0) return 0;
    const std::uint64_t whole = elapsedMs * kFullPercent / percent;
    const std::uint64_t left = whole > elapsedMs ? whole - elapsedMs : 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(left / kMsPerSecond, UINT32_MAX));
}

// Subtracts the smaller from the larger to avoid unsigned wrap. With 60 shown, 56 is no move but
// 55 is.
bool EstimateMoved(std::uint32_t shown, std::uint32_t fresh) {
    const std::uint32_t moved = shown > fresh ? shown - fresh : fresh - shown;
    return moved >= kEstimateStep;
}

// Both limits are inclusive: 5 is hidden, 6 and 120 are seconds, 121 is minutes.
EstimateForm EstimateFormOf(std::uint32_t seconds) {
    if (seconds <= kHiddenUpTo) return EstimateForm::Hidden;
    if (seconds <= kSecondsUpTo) return EstimateForm::Seconds;
    return EstimateForm::Minutes;
}

std::string LastElement(std::string_view text) {
    const std::size_t slash = text.find_last_of('\\');
    std::string rest(slash == std::string_view::npos ? text : text.substr(slash + 1));
    // A bare drive gets its backslash back, so "C:" becomes "C:\"; this is how FolderNameOf names
    // the root for "C:\FILE.TXT".
    if (rest.size() > 1 && rest.back() == ':') rest += '\\';
    return rest;
}

std::string ItemNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('\\');
    return Upper(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('\\');
    if (slash == std::string_view::npos) return {};
    return LastElement(path.substr(0, slash));
}

bool IsScannedExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of('\\');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Looks for the dot in the name alone, so a dot in a folder name does not count as an
    // extension.
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot + 1);
    return std::any_of(std::begin(kScannedExtensions), std::end(kScannedExtensions),
                       [&](const char* known) { return SameNoCase(extension, known); });
}

// The name is filled in only for an infected file, and other codes leave the outcome at its
// defaults. The length is bounded because the name may fill the array without a terminating null.
ScanOutcome ReadScanAnswer(std::uint16_t code, const std::array<char, kVirusNameSize>& name) {
    ScanOutcome outcome;
    if (code == kCodeUnchecked) {
        outcome.result = ScanResult::Unchecked;
    } else if (code == kCodeInfected) {
        outcome.result = ScanResult::Infected;
        outcome.virusName.assign(name.data(), strnlen(name.data(), name.size()));
    }
    return outcome;
}

bool IsPictureForImageView(std::string_view path) {
    if (path.size() < 4) return false;
    const std::string ending = Upper(path.substr(path.size() - 4));
    return std::any_of(std::begin(kPictureEndings), std::end(kPictureEndings),
                       [&](const char* known) { return ending == known; });
}

std::string ImageViewTag(std::int32_t tick, std::string_view path) {
    std::string tag = std::to_string(tick) + "_";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == ' ') {
            i += 2;  // the space and the two characters after it
            continue;
        }
        // Windows does not allow a backslash within the name part of a kernel object name, so
        // separators become slashes.
        tag += path[i] == '\\' ? '/' : path[i];
    }
    // Cuts from the end, which keeps the tick at the front; long paths with the same beginning
    // then differ by it.
    if (tag.size() > kMaxTag) tag.resize(kMaxTag);
    return tag;
}

std::string ImageViewBlockName(std::string_view tag) {
    return std::string(kNamePrefix) + std::string(kBlockPart) + std::string(tag);
}
std::string ImageViewReadyEventName(std::string_view tag) {
    return std::string(kNamePrefix) + std::string(kReadyPart) + std::string(tag);
}
std::string ImageViewDataEventName(std::string_view tag) {
    return std::string(kNamePrefix) + std::string(kDataPart) + std::string(tag);
}
std::string ImageViewCommandLine(std::string_view server, std::string_view tag) {
    return std::string(server) + std::string(kCommandKeyword) + std::string(tag);
}

bool WriteNotice(const NoticeFields& fields, std::span<std::uint8_t, kNoticeSize> block) {
    // Refuses a path that leaves no room for a terminating null, before the block is touched. The
    // zero fill then supplies that null.
    if (fields.path.size() >= kNoticePathSize) return false;
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    PutU32(block, kKindAt, static_cast<std::uint32_t>(fields.kind));
    std::memcpy(block.data() + kPathAt, fields.path.data(), fields.path.size());
    PutU32(block, kLastAt, fields.lastTransfer);
    // For other kinds these three fields stay 0 from the fill, whatever the caller has set in
    // them.
    if (fields.kind == NoticeKind::Complete) {
        PutU32(block, kPictureAt, fields.pictureShowing);
        PutU32(block, kScanAt, fields.scanResult);
        PutU32(block, kDownloadAt, fields.download);
    }
    PutU32(block, kUnusedAt, 0);
    PutU32(block, kEventAt, fields.event);
    return true;
}

}  // namespace transfer
