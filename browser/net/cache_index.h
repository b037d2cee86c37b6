// The disk cache's index file as bytes: its header, the record walk with every field bounded,
// and the edits the cache makes in place. No Windows here; disk_cache.cpp maps the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CUrl;

namespace cache_index {

constexpr std::string_view kHeaderText = "WaveFarer Web Cache v7.1";
constexpr std::size_t kCountOffset = 26;
constexpr std::size_t kRecordsOffset = 30;
constexpr std::size_t kMinFileSize = 10240;
constexpr std::size_t kMinGrowth = 10240;
constexpr std::size_t kFixedRecordSize = 28;
constexpr std::size_t kMaxCheckedLength = 4096;
constexpr std::size_t kMaxRecordLength = 32767;
constexpr int kDataFileLimit = 32767;  // numbers run from 0 up to this, exclusive

// Offsets within a record.
constexpr std::size_t kLengthField = 0, kCheckField = 2, kFileField = 4, kSizeField = 8, kStoredField = 12,
                      kUsedField = 16, kDateField = 20, kUrlLengthField = 24, kUrlField = 26;

struct Record {
    std::size_t offset = 0;
    std::size_t length = 0;
    int fileNumber = 0;
    std::int32_t dataSize = 0;
    std::int32_t firstStored = 0;
    std::int32_t lastUsed = 0;
    std::int32_t documentDate = 0;
    std::string url;
    std::string mimeType;
};

struct NewRecord {
    int fileNumber = 0;
    std::int32_t dataSize = 0;
    std::int32_t now = 0;
    std::int32_t documentDate = 0;
    std::string_view url;
    std::string_view mimeType;
};

bool HasHeader(std::span<const std::uint8_t> view);
// Writes the header and a count of 0.
void Reset(std::span<std::uint8_t> view);
std::int32_t Count(std::span<const std::uint8_t> view);
void SetCount(std::span<std::uint8_t> view, std::int32_t count);

// XOR of the record's bytes from offset 4 on; 0 for a length outside 0 to 4096 or of exactly 4.
std::uint16_t ComputeCheck(std::span<const std::uint8_t> record);

// Every record, or nothing when any of them is damaged: a wrong check word, a length that does
// not hold its fields, a file number out of range or shared, a text without its NUL, or a
// record past the end of the view.
std::optional<std::vector<Record>> Walk(std::span<const std::uint8_t> view);
std::size_t EndOfRecords(const std::vector<Record>& records);

// The first record of the URL: same length, equal text ignoring case, and the same resource.
const Record* Find(const std::vector<Record>& records, const CUrl& url);
// The least recently used record; the first of equals.
const Record* FindOldest(const std::vector<Record>& records);
// The lowest number no record holds, or nothing when all are taken.
std::optional<int> FreeFileNumber(const std::vector<Record>& records);

std::size_t RecordLength(std::string_view url, std::string_view mimeType);
// Writes a record at |offset|; the caller has checked that it fits the view and the length
// field. Returns its length.
std::size_t WriteRecord(std::span<std::uint8_t> view, std::size_t offset, const NewRecord& record);
// Moves everything behind the record down over it and clears the freed tail.
void RemoveRecord(std::span<std::uint8_t> view, const Record& record);
void SetLastUsed(std::span<std::uint8_t> view, const Record& record, std::int32_t now);
void SetData(std::span<std::uint8_t> view, const Record& record, std::int32_t dataSize,
             std::int32_t documentDate);

}  // namespace cache_index
