// The figures and names that the download side shows and exchanges: the progress dialog's
// percentage, time estimate and folder names, the picture program's tag and channel names, the
// antivirus library's answer, and the 288-byte transfer notice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace transfer {

// ---- progress dialog

// Whole percent of |total|, at most 100; 0 for an unknown total.
std::uint32_t PercentOf(std::uint32_t position, std::uint32_t total);
// Seconds left when |percent| was reached after |elapsedMs|.
std::uint32_t RemainingSeconds(std::uint64_t elapsedMs, std::uint32_t percent);
// A new estimate is shown only when it moved by 5 seconds or more.
bool EstimateMoved(std::uint32_t shown, std::uint32_t fresh);
enum class EstimateForm { Hidden, Seconds, Minutes };
EstimateForm EstimateFormOf(std::uint32_t seconds);

// An item, source or target text as the dialog names it: what follows the last backslash, a
// bare drive with its backslash.
std::string LastElement(std::string_view text);
// The file part of a path in upper case.
std::string ItemNameOf(std::string_view path);
// The last element of the path's folder, a bare drive with its backslash.
std::string FolderNameOf(std::string_view path);
// Only these are handed to the virus check, compared without case.
bool IsScannedExtension(std::string_view path);

// ---- virus check

enum class ScanResult : std::uint16_t { Clean = 0, Infected = 1, Unchecked = 2 };
constexpr std::size_t kVirusNameSize = 24;
constexpr std::uint16_t kCodeInfected = 1;
constexpr std::uint16_t kCodeUnchecked = 2;
struct ScanOutcome {
    ScanResult result = ScanResult::Clean;
    std::string virusName;
};
// The library's code and name buffer as the browser takes them. An infection without a name is
// still an infection.
ScanOutcome ReadScanAnswer(std::uint16_t code, const std::array<char, kVirusNameSize>& name);

// ---- picture program

constexpr std::size_t kChannelHeaderSize = 20;
constexpr std::size_t kChunkSize = 2048;
constexpr std::size_t kChannelBlockSize = kChannelHeaderSize + kChunkSize;
static_assert(kChannelBlockSize == 2068);
constexpr std::size_t kHeaderWords = 5;
constexpr std::size_t kHeaderWindow = 0, kHeaderCount = 3, kHeaderEnd = 4;
constexpr std::size_t kMaxObjectName = 259;

// Pictures that the picture program is shown while they arrive, by the path's last four characters.
bool IsPictureForImageView(std::string_view path);
// The tag of a channel: the tick, "_", and the path without spaces (each takes the two characters
// after it along), with '/' for '\', which object names may not hold; cut so every name fits.
std::string ImageViewTag(std::int32_t tick, std::string_view path);
std::string ImageViewBlockName(std::string_view tag);
std::string ImageViewReadyEventName(std::string_view tag);
std::string ImageViewDataEventName(std::string_view tag);
// The picture program's command line: the registered server command, the keyword and the tag.
std::string ImageViewCommandLine(std::string_view server, std::string_view tag);

// ---- transfer notice

constexpr std::size_t kNoticeSize = 288;
constexpr std::size_t kNoticePathSize = 260;
enum class NoticeKind : std::uint32_t { Complete = 0, Failed = 1 };
struct NoticeFields {
    NoticeKind kind = NoticeKind::Complete;
    std::string path;
    std::uint32_t lastTransfer = 0;
    std::uint32_t pictureShowing = 0;
    std::uint32_t scanResult = 0;
    std::uint32_t download = 0;
    std::uint32_t event = 0;
};
// Fills the block; false (and nothing written) when the path does not fit its field.
bool WriteNotice(const NoticeFields& fields, std::span<std::uint8_t, kNoticeSize> block);

}  // namespace transfer
