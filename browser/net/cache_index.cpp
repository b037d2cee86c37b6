/*
 * Reads and edits the index as a plain byte block: a header, a 32-bit count and records packed one
 * behind the other. Walk() checks the block and copies its records out, each with its offset;
 * Find() and FindOldest() pick from that list, and the edit functions go back to the block by the
 * offset. RemoveRecord() shifts what follows, so offsets from an earlier Walk() are then out of
 * date. A change behind a record's check word needs a new check, or the next Walk() rejects the
 * whole index. Locking and flushing are left to the caller.
 */
#include "cache_index.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "byte_fields.h"
#include "url.h"

namespace cache_index {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void UpdateCheck(std::span<std::uint8_t> view, const Record& record) {
    const auto bytes = view.subspan(record.offset, record.length);
    StoreU16(bytes, kCheckField, ComputeCheck(bytes));
}

}  // namespace

bool HasHeader(std::span<const std::uint8_t> view) {
    // The size is tested first, so the header and count can be read from a block that passes.
    return view.size() >= kRecordsOffset &&
           std::memcmp(view.data(), kHeaderText.data(), kHeaderText.size()) == 0;
}

void Reset(std::span<std::uint8_t> view) {
    std::memcpy(view.data(), kHeaderText.data(), kHeaderText.size());
    // The 24 characters and CR LF fill bytes 0 to 25, right up to the count at 26. Old record
    // bytes stay behind it, unread while the count is 0.
    view[kHeaderText.size()] = '\r';
    view[kHeaderText.size() + 1] = '\n';
    SetCount(view, 0);
}

std::int32_t Count(std::span<const std::uint8_t> view) {
    return LoadI32(view, kCountOffset);
}
void SetCount(std::span<std::uint8_t> view, std::int32_t count) {
    StoreI32(view, kCountOffset, count);
}

std::uint16_t ComputeCheck(std::span<const std::uint8_t> record) {
    const std::int16_t length = LoadI16(record, kLengthField);
    if (length < 0 || static_cast<std::size_t>(length) > kMaxCheckedLength || length == 4) return 0;
    // The XOR starts behind the length and the check word, so storing the check does not change
    // it. Single bytes are combined, so it stays within 255: 0x12 and 0x30 give 0x22.
    std::uint16_t check = 0;
    const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(length), record.size());
    for (std::size_t i = kFileField; i < end; ++i) check ^= record[i];
    return check;
}

std::optional<std::vector<Record>> Walk(std::span<const std::uint8_t> view) {
    if (!HasHeader(view)) return std::nullopt;
    const std::int32_t count = Count(view);
    if (count < 0) return std::nullopt;
    std::vector<Record> records;
    std::vector<bool> used(kDataFileLimit);
    std::size_t at = kRecordsOffset;
    for (std::int32_t i = 0; i < count; ++i) {
        // The position never passes view.size(), because each length is checked against what is
        // left, so the subtraction cannot wrap.
        if (view.size() - at < kFixedRecordSize) return std::nullopt;
        const std::int16_t length = LoadI16(view, at + kLengthField);
        if (length < static_cast<std::int16_t>(kFixedRecordSize) ||
            static_cast<std::size_t>(length) > view.size() - at) {
            return std::nullopt;
        }
        const auto bytes = view.subspan(at, static_cast<std::size_t>(length));
        if (LoadU16(bytes, kCheckField) != ComputeCheck(bytes)) return std::nullopt;
        Record r;
        r.offset = at;
        r.length = bytes.size();
        r.fileNumber = LoadI16(bytes, kFileField);
        r.dataSize = LoadI32(bytes, kSizeField);
        r.firstStored = LoadI32(bytes, kStoredField);
        r.lastUsed = LoadI32(bytes, kUsedField);
        r.documentDate = LoadI32(bytes, kDateField);
        const std::int16_t urlLength = LoadI16(bytes, kUrlLengthField);
        // The range test comes before the lookup in used, which has one entry per allowed number.
        if (r.fileNumber < 0 || r.fileNumber >= kDataFileLimit ||
            used[static_cast<std::size_t>(r.fileNumber)]) {
            return std::nullopt;
        }
        if (r.dataSize < 0 || urlLength < 0 ||
            kFixedRecordSize + static_cast<std::size_t>(urlLength) > r.length) {
            return std::nullopt;
        }
        const auto n = static_cast<std::size_t>(urlLength);
        const char* text = reinterpret_cast<const char*>(bytes.data());
        const std::size_t mimeAt = kUrlField + n + 1;
        // The 28 fixed bytes count both NULs, so the test above keeps the URL's NUL at 26 + n
        // before the last byte, and an empty MIME type still fits.
        if (bytes[kUrlField + n] != 0 || bytes[r.length - 1] != 0) return std::nullopt;
        r.url.assign(text + kUrlField, n);
        r.mimeType.assign(text + mimeAt, r.length - 1 - mimeAt);
        if (r.url.find('\0') != std::string::npos || r.mimeType.find('\0') != std::string::npos)
            return std::nullopt;
        used[static_cast<std::size_t>(r.fileNumber)] = true;
        records.push_back(std::move(r));
        at += static_cast<std::size_t>(length);
    }
    return records;
}

std::size_t EndOfRecords(const std::vector<Record>& records) {
    return records.empty() ? kRecordsOffset : records.back().offset + records.back().length;
}

const Record* Find(const std::vector<Record>& records, const CUrl& url) {
    const std::string_view text = url.GetText() ? url.GetText() : "";
    for (const Record& r : records) {
        // The cheap comparisons come first; a CUrl is built only for a text that already matches.
        if (r.url.size() == text.size() && EqualsNoCase(r.url, text) &&
            CUrl(r.url.c_str()).IsSameResource(url)) {
            return &r;
        }
    }
    return nullptr;
}

const Record* FindOldest(const std::vector<Record>& records) {
    const Record* oldest = nullptr;
    for (const Record& r : records) {
        if (!oldest || r.lastUsed < oldest->lastUsed) oldest = &r;
    }
    return oldest;
}

std::optional<int> FreeFileNumber(const std::vector<Record>& records) {
    std::vector<bool> used(kDataFileLimit);
    // Numbers from Walk() are in range and index the table directly; 0, 1 and 3 in use give 2.
    for (const Record& r : records) used[static_cast<std::size_t>(r.fileNumber)] = true;
    const auto free = std::find(used.begin(), used.end(), false);
    if (free == used.end()) return std::nullopt;
    return static_cast<int>(free - used.begin());
}

std::size_t RecordLength(std::string_view url, std::string_view mimeType) {
    // The 28 bytes are 26 up to the URL and two NULs: a URL of 20 and a type of 9 take 57.
    return kFixedRecordSize + url.size() + mimeType.size();
}

std::size_t WriteRecord(std::span<std::uint8_t> view, std::size_t offset, const NewRecord& record) {
    const std::size_t length = RecordLength(record.url, record.mimeType);
    const auto bytes = view.subspan(offset, length);
    // Clearing first supplies both NULs and the unused bytes 6 and 7. The check is computed last,
    // over the finished fields, and the count is left to the caller.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    StoreU16(bytes, kLengthField, static_cast<std::uint16_t>(length));
    StoreU16(bytes, kFileField, static_cast<std::uint16_t>(record.fileNumber));
    StoreI32(bytes, kSizeField, record.dataSize);
    StoreI32(bytes, kStoredField, record.now);
    StoreI32(bytes, kUsedField, record.now);
    StoreI32(bytes, kDateField, record.documentDate);
    StoreU16(bytes, kUrlLengthField, static_cast<std::uint16_t>(record.url.size()));
    std::memcpy(bytes.data() + kUrlField, record.url.data(), record.url.size());
    std::memcpy(bytes.data() + kUrlField + record.url.size() + 1, record.mimeType.data(),
                record.mimeType.size());
    StoreU16(bytes, kCheckField, ComputeCheck(bytes));
    return length;
}

void RemoveRecord(std::span<std::uint8_t> view, const Record& record) {
    const std::size_t from = record.offset + record.length;
    // The two ranges can overlap, hence memmove(). With records at 30 and 90, removing the first
    // moves the second to 30.
    std::memmove(view.data() + record.offset, view.data() + from, view.size() - from);
    std::fill(view.end() - static_cast<std::ptrdiff_t>(record.length), view.end(), std::uint8_t{0});
    SetCount(view, Count(view) - 1);
}

void SetLastUsed(std::span<std::uint8_t> view, const Record& record, std::int32_t now) {
    StoreI32(view, record.offset + kUsedField, now);
    UpdateCheck(view, record);
}

void SetData(std::span<std::uint8_t> view, const Record& record, std::int32_t dataSize,
             std::int32_t documentDate) {
    StoreI32(view, record.offset + kSizeField, dataSize);
    StoreI32(view, record.offset + kDateField, documentDate);
    UpdateCheck(view, record);
}

}  // namespace cache_index
