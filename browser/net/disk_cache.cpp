/*
 * Keeps fetched documents as numbered files in one directory, with an index file mapped into
 * memory that several processes may share. Open() maps the index; calls that look up or change
 * records then take the named mutex, remap when another process has grown the file, and walk the
 * index afresh, because it may have changed since the last call. Records found by a walk are good
 * only until the next removal. Without a view, as after a failed mapping, lookups miss and nothing
 * is stored. m_runningTotal and m_verified belong to this object alone.
 */
#include "disk_cache.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

constexpr char kMutexName[] = "ZRIDX_M";
constexpr char kSizeBlockName[] = "ZRIDX_SZ";
constexpr char kIndexName[] = "WebIndex.Idx";
constexpr char kDataPattern[] = "WebCache.*";
constexpr char kFailureText[] = "Cache failure - cache will be disabled.";
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kFullShare = 100;

struct SettingValue {
    const char* name;
    int CacheSettings::*field;
    int fallback;
};

constexpr SettingValue kSettingValues[] = {
    {"Cache Mode", &CacheSettings::mode, 0},
    {"Cache Size", &CacheSettings::sizePercent, 25},
    {"Cache Expiry", &CacheSettings::expiry, 0},
    {"Cache Expiry Time", &CacheSettings::expiryDays, 0},
    {"Cache Verification", &CacheSettings::verification, 0},
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool WriteWholeFile(const std::string& path, const void* data, int size) {
    CNetHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    const bool ok = size == 0 || (WriteFile(file.Get(), data, static_cast<DWORD>(size), &written, nullptr) &&
                                  written == static_cast<DWORD>(size));
    // The file is opened without sharing, so the handle has to be closed before a partly written
    // file can be deleted.
    file.Close();
    if (!ok) DeleteFileA(path.c_str());
    return ok;
}

}  // namespace

CacheSettings ReadCacheSettings(HKEY settings) {
    CacheSettings out;
    for (const SettingValue& v : kSettingValues) {
        // The fallback stands whenever the value is missing, has another type or is too long for
        // the buffer.
        out.*v.field = v.fallback;
        char buffer[32] = {};
        // One byte is held back and the buffer starts zeroed, because a registry string may come
        // without its NUL.
        DWORD type = 0, length = sizeof buffer - 1;
        if (!settings || RegQueryValueExA(settings, v.name, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                                          &length) != ERROR_SUCCESS) {
            continue;
        }
        if (type == REG_DWORD && length == sizeof(DWORD)) {
            DWORD value = 0;
            std::memcpy(&value, buffer, sizeof value);
            out.*v.field = static_cast<int>(value);
        } else if (type == REG_SZ) {
            out.*v.field = static_cast<int>(std::strtol(buffer, nullptr, 10));
        }
    }
    return out;
}

std::string CacheDirectoryFrom(const std::string& extensionPath) {
    std::string path = extensionPath;
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + "Web\\Cache\\";
}

std::string FreeSpaceRoot(const std::string& directory) {
    // "C:\Web\" gives "C:\"; a path that is neither on a drive letter nor a network path gives an
    // empty string, for which DiskSpacePercent() asks about the current drive.
    if (directory.size() >= 2 && directory[1] == ':') return directory.substr(0, 3);
    if (directory.rfind("\\\\", 0) != 0) return {};
    // A network folder is asked about by its share; the server alone names no drive.
    const std::size_t server = directory.find('\\', 2);
    if (server == std::string::npos || server == 2) return {};
    const std::size_t share = directory.find('\\', server + 1);
    // "\\srv\docs\web\" gives "\\srv\docs\"; a share at the end of the text gets the closing
    // backslash GetDiskFreeSpaceA() requires.
    return share == std::string::npos ? directory + "\\" : directory.substr(0, share + 1);
}

CDiskCache::CDiskCache()
    : m_mutex(CreateMutexA(nullptr, FALSE, kMutexName)),
      m_sizeMapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       sizeof(std::uint32_t), kSizeBlockName)),
      m_now([] { return static_cast<std::int64_t>(std::time(nullptr)); }),
      m_reportFailure([] { MessageBoxA(nullptr, kFailureText, nullptr, MB_OK); }) {
    // The block is backed by the paging file and shared by its name; it holds the index size that
    // RemapIfGrown() compares with.
    if (m_sizeMapping) {
        m_sizeView =
            CMappedView(MapViewOfFile(m_sizeMapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(std::uint32_t)),
                        sizeof(std::uint32_t));
    }
}

CDiskCache::~CDiskCache() {
    // With this expiry the cached documents last no longer than the object, so index and data
    // files are emptied here.
    if (m_view && m_settings.expiry == static_cast<int>(CacheExpiry::EverySession)) {
        CMutexLock lock(m_mutex.Get());
        Reset();
    }
}

namespace {

std::uint32_t SharedSize(const CMappedView& view) {
    if (!view) return 0;
    std::uint32_t value;
    std::memcpy(&value, view.Bytes().data(), sizeof value);
    return value;
}

void SetSharedSize(const CMappedView& view, std::size_t size) {
    if (!view) return;
    const auto value = static_cast<std::uint32_t>(size);
    std::memcpy(view.Bytes().data(), &value, sizeof value);
}

}  // namespace

void CDiskCache::Open(const std::string& directory, std::function<CacheSettings()> readSettings) {
    m_directory = directory;
    m_root = FreeSpaceRoot(directory);
    m_readSettings = std::move(readSettings);
    CMutexLock lock(m_mutex.Get());
    SetSharedSize(m_sizeView, 0);
    const std::string path = m_directory + kIndexName;
    m_file =
        CNetHandle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // OPEN_ALWAYS opens old and new files alike; the last error tells them apart.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (!m_file) return Disable();
    const DWORD fileSize = GetFileSize(m_file.Get(), nullptr);
    // A new or short index is brought up to 10240 bytes, as mapping more than the file holds
    // extends it.
    const std::size_t size =
        std::max<std::size_t>(fileSize == INVALID_FILE_SIZE ? 0 : fileSize, cache_index::kMinFileSize);
    SetSharedSize(m_sizeView, size);
    if (!Map(size)) return Disable();
    // A file without the header is not read as an index but started again, which also deletes the
    // data files.
    if (!existed || !cache_index::HasHeader(m_view.Bytes())) Reset();
    ReadSettings();
}

bool CDiskCache::Map(std::size_t size) {
    // The old view and mapping go first, and m_mappedSize is 0 until both new ones exist, so a
    // failure leaves the cache without a view.
    m_view.Unmap();
    m_mapping.Close();
    m_mappedSize = 0;
    // The mapping has no name: another process may hold an older, smaller mapping, and opening
    // that by name would give its size rather than the file's.
    m_mapping = CNetHandle(
        CreateFileMappingA(m_file.Get(), nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size), nullptr));
    if (!m_mapping) return false;
    m_view = CMappedView(MapViewOfFile(m_mapping.Get(), FILE_MAP_WRITE, 0, 0, size), size);
    if (!m_view) return false;
    m_mappedSize = size;
    return true;
}

void CDiskCache::Disable() {
    // Dropping the view is what turns the cache off: Gates() then refuses each URL.
    m_view.Unmap();
    m_mapping.Close();
    m_mappedSize = 0;
    if (m_reportFailure) m_reportFailure();
}

void CDiskCache::RemapIfGrown() {
    // Another process that extended the index has put the new size in the shared block. Records
    // past the end of this mapping could not be walked without the larger one.
    const std::size_t shared = SharedSize(m_sizeView);
    if (m_view && shared > m_mappedSize && !Map(shared)) Disable();
}

bool CDiskCache::Gates(const CUrl& url) const {
    // True means the cache is not to be used for this URL.
    return !m_view || m_settings.mode == static_cast<int>(CacheMode::None) || !url.IsValid();
}

std::optional<CDiskCache::Records> CDiskCache::WalkOrReset() {
    // An empty optional means only that there is no view; a reset index gives an empty list, so
    // callers go on as with an empty cache.
    if (!m_view) return std::nullopt;
    auto records = cache_index::Walk(m_view.Bytes());
    if (!records) {
        // A damaged index is emptied with its data files.
        Reset();
        return Records{};
    }
    return records;
}

const cache_index::Record* CDiskCache::Find(const Records& records, const CUrl& url) const {
    return cache_index::Find(records, url);
}

std::string CDiskCache::DataFilePath(int number) const {
    return m_directory + "WebCache." + std::to_string(number);
}

// Deletes the data file, takes its size off the running total and closes the gap in the index. The
// caller's list of records no longer fits the index afterwards.
void CDiskCache::RemoveRecord(const cache_index::Record& record) {
    if (!m_view || m_settings.mode == static_cast<int>(CacheMode::None)) return;
    DeleteFileA(DataFilePath(record.fileNumber).c_str());
    m_runningTotal -= record.dataSize;
    cache_index::RemoveRecord(m_view.Bytes(), record);
    m_view.Flush(cache_index::kCountOffset, 4);
    m_view.Flush(record.offset, m_view.Size() - record.offset);
}

void CDiskCache::Reset() {
    m_runningTotal = 0;
    if (!m_view) return;
    cache_index::Reset(m_view.Bytes());
    m_view.Flush(0, cache_index::kRecordsOffset);
    if (m_directory.empty()) return;
    WIN32_FIND_DATAA found;
    // The pattern also finds data files no record names, so strays from a damaged index go too;
    // the index has another name and stays.
    HANDLE find = FindFirstFileA((m_directory + kDataPattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((m_directory + found.cFileName).c_str());
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

void CDiskCache::ReadSettings() {
    m_settings = m_readSettings ? m_readSettings() : CacheSettings{};
    if (!m_view || m_settings.mode == static_cast<int>(CacheMode::None)) return;
    // The view was checked above, so the optional holds a list, empty after a reset.
    const auto records = WalkOrReset();
    m_runningTotal = 0;
    for (const auto& r : *records) m_runningTotal += r.dataSize;
}

int CDiskCache::DiskSpacePercent(std::uint64_t bytes) const {
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(m_root.empty() ? nullptr : m_root.c_str(), &sectorsPerCluster, &bytesPerSector,
                           &freeClusters, &clusters)) {
        // A failed query counts as a full disk, so any lower limit makes Store() evict.
        return kFullShare;
    }
    const double freeBytes = static_cast<double>(freeClusters) * static_cast<double>(sectorsPerCluster) *
                             static_cast<double>(bytesPerSector);
    const double used = static_cast<double>(bytes);
    if (used + freeBytes <= 0) return 0;
    // The share is of what the cache could fill, its own bytes plus the free ones: 20 MB with 60
    // MB free gives 25. Fractions are cut off.
    return static_cast<int>(100.0 * used / (used + freeBytes));
}

bool CDiskCache::IsVerified(const CUrl& url) const {
    const std::string_view text = url.GetText() ? url.GetText() : "";
    return std::any_of(m_verified.begin(), m_verified.end(), [&](const std::string& entry) {
        return EqualsNoCase(entry, text) && CUrl(entry.c_str()).IsSameResource(url);
    });
}

void CDiskCache::AddVerified(const char* text) {
    if (!text) return;
    for (const std::string& entry : m_verified) {
        if (EqualsNoCase(entry, text)) return;
    }
    // Fetch() and Store() add their URLs here, and NeedsVerify() then asks for no further check of
    // them unless the setting is Always.
    m_verified.emplace_back(text);
}

BOOL CDiskCache::Fetch(const CUrl& url, std::string& mimeType, std::vector<std::uint8_t>& data, int& size,
                       int& date) {
    if (Gates(url)) return FALSE;
    CMutexLock lock(m_mutex.Get());
    RemapIfGrown();
    const auto records = WalkOrReset();
    if (!records) return FALSE;
    const auto* record = Find(*records, url);
    if (!record) return FALSE;
    // The age runs from firstStored, not the last use: with 2 days a record from time 1000 expires
    // after 173800. The product is 64-bit, so large day counts do not overflow.
    if (m_settings.expiry == static_cast<int>(CacheExpiry::AfterDays) &&
        static_cast<std::int64_t>(record->firstStored) + m_settings.expiryDays * kSecondsPerDay < m_now()) {
        RemoveRecord(*record);
        return FALSE;
    }
    // A data file that is missing, unreadable or not of the recorded size is a miss, and its
    // record goes, so the next fetch does not come back to it.
    bool read = false;
    CNetHandle file(CreateFileA(DataFilePath(record->fileNumber).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Walk() admits no negative dataSize, so INVALID_FILE_SIZE cannot match it.
    if (file && GetFileSize(file.Get(), nullptr) == static_cast<DWORD>(record->dataSize)) {
        try {
            data.assign(static_cast<std::size_t>(record->dataSize), 0);
            DWORD got = 0;
            read = record->dataSize == 0 ||
                   (ReadFile(file.Get(), data.data(), static_cast<DWORD>(record->dataSize), &got, nullptr) &&
                    got == static_cast<DWORD>(record->dataSize));
        } catch (const std::bad_alloc&) {
            // Lack of memory says nothing about the file, so this miss keeps the record.
            data.clear();
            return FALSE;
        }
    }
    file.Close();
    if (!read) {
        data.clear();
        RemoveRecord(*record);
        return FALSE;
    }
    cache_index::SetLastUsed(m_view.Bytes(), *record, Now());
    m_view.Flush(record->offset + cache_index::kUsedField, 4);
    m_view.Flush(record->offset + cache_index::kCheckField, 2);
    size = record->dataSize;
    date = record->documentDate;
    mimeType = record->mimeType;
    AddVerified(url.GetText());
    return TRUE;
}

BOOL CDiskCache::Store(const CUrl& url, const std::string& mimeType, const void* data, int size, int date) {
    if (Gates(url) || size < 0 || (size > 0 && !data)) return FALSE;
    if (m_settings.mode == static_cast<int>(CacheMode::TextOnly)) {
        // Five characters are enough: "TEXT/html" gives "text/" and is stored, "image/gif" gives
        // "image" and is not.
        std::string head = mimeType.substr(0, 5);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head != "text/") return FALSE;
    }
    const std::string text = url.GetText();
    CMutexLock lock(m_mutex.Get());
    RemapIfGrown();
    auto records = WalkOrReset();
    if (!records) return FALSE;

    if (const auto* record = Find(*records, url)) {
        // The document is written again whatever its size: a changed page of the same length
        // must not keep the old bytes and date.
        if (!WriteWholeFile(DataFilePath(record->fileNumber), data, size)) {
            RemoveRecord(*record);
            return FALSE;
        }
        m_runningTotal += static_cast<std::int64_t>(size) - record->dataSize;
        cache_index::SetLastUsed(m_view.Bytes(), *record, Now());
        cache_index::SetData(m_view.Bytes(), *record, size, date);
        m_view.Flush(record->offset, record->length);
        AddVerified(text.c_str());
        return TRUE;
    }

    const std::size_t length = cache_index::RecordLength(text, mimeType);
    // The record stores its length in a signed 16-bit field, so 28 bytes plus both texts may not
    // pass 32767.
    if (length > cache_index::kMaxRecordLength) return FALSE;
    // The new document is counted before it is written; with a limit of 25, a share of 25 still
    // fits, while at 26 the least recently used record has to go first.
    if (DiskSpacePercent(static_cast<std::uint64_t>(std::max<std::int64_t>(0, m_runningTotal)) +
                         static_cast<std::uint64_t>(size)) > m_settings.sizePercent) {
        const auto* oldest = cache_index::FindOldest(*records);
        if (!oldest) return FALSE;
        RemoveRecord(*oldest);
        // The removal shifted later records, so the list is read again for current offsets and
        // file numbers.
        records = cache_index::Walk(m_view.Bytes());
        if (!records) return FALSE;
    }
    // Counted afresh from the index, which other processes may have changed since the last total.
    m_runningTotal = 0;
    for (const auto& r : *records) m_runningTotal += r.dataSize;
    const auto number = cache_index::FreeFileNumber(*records);
    if (!number) return FALSE;

    // The data file comes first, then the record, then the count: a failure on the way leaves
    // no record without its document.
    if (!WriteWholeFile(DataFilePath(*number), data, size)) return FALSE;
    const std::size_t end = cache_index::EndOfRecords(*records);
    // An exact fit grows too. With end at 10200 and a record of 60, 10260 passes a mapping of
    // 10240 and gives 20500.
    if (m_mappedSize <= end + length) {
        const std::size_t grown = end + length + cache_index::kMinGrowth;
        SetSharedSize(m_sizeView, grown);
        if (!Map(grown)) {
            DeleteFileA(DataFilePath(*number).c_str());
            Disable();
            return FALSE;
        }
    }
    cache_index::WriteRecord(m_view.Bytes(), end, {*number, size, Now(), date, text, mimeType});
    m_view.Flush(end, length);
    // Until the count goes up, Walk() stops before the new record.
    cache_index::SetCount(m_view.Bytes(), static_cast<std::int32_t>(records->size() + 1));
    m_view.Flush(cache_index::kCountOffset, 4);
    m_runningTotal += size;
    AddVerified(text.c_str());
    return TRUE;
}

BOOL CDiskCache::IsStale(const CUrl& url, int date) {
    // TRUE covers both a document the cache cannot supply and one older than the given date; an
    // equal date is still current.
    if (Gates(url)) return TRUE;
    CMutexLock lock(m_mutex.Get());
    RemapIfGrown();
    const auto records = WalkOrReset();
    if (!records) return TRUE;
    const auto* record = Find(*records, url);
    if (!record) return TRUE;
    if (record->documentDate < date) {
        RemoveRecord(*record);
        return TRUE;
    }
    return FALSE;
}

BOOL CDiskCache::NeedsVerify(const CUrl& url) {
    switch (static_cast<CacheVerification>(m_settings.verification)) {
        case CacheVerification::Never: return FALSE;
        case CacheVerification::Always: return TRUE;
        default: return IsVerified(url) ? FALSE : TRUE;
    }
}

void CDiskCache::Remove(const CUrl& url) {
    if (!m_view || m_settings.mode == static_cast<int>(CacheMode::None)) return;
    CMutexLock lock(m_mutex.Get());
    RemapIfGrown();
    const auto records = WalkOrReset();
    if (!records) return;
    if (const auto* record = Find(*records, url)) RemoveRecord(*record);
}

void CDiskCache::ClearAll() {
    CMutexLock lock(m_mutex.Get());
    RemapIfGrown();
    Reset();
    ReadSettings();
}

void CDiskCache::ReloadSettings() {
    // The mutex is needed even for a reload: ReadSettings() walks the index and may reset it.
    CMutexLock lock(m_mutex.Get());
    RemapIfGrown();
    ReadSettings();
}
