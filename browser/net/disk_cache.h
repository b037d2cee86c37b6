// The browser's persistent cache of fetched documents, shared by every browser process of the
// user: one index file mapped into memory under the mutex "ZRIDX_M", one data file per
// document, and a small shared block "ZRIDX_SZ" that tells every process how large the index
// has grown.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cache_index.h"
#include "url.h"
#include "win_handle.h"

struct CacheSettings {
    int mode = 0;          // "Cache Mode": 0 none, 1 text only, 2 every type
    int sizePercent = 25;  // "Cache Size": largest share of the drive
    int expiry = 0;        // "Cache Expiry": 0 never, 1 after N days, 2 after every session
    int expiryDays = 0;    // "Cache Expiry Time"
    int verification = 0;  // "Cache Verification": 0 once per session, 1 always, 2 never
};

enum class CacheMode : int { None = 0, TextOnly = 1, All = 2 };
enum class CacheExpiry : int { Never = 0, AfterDays = 1, EverySession = 2 };
enum class CacheVerification : int { OncePerSession = 0, Always = 1, Never = 2 };

// Reads the five values from the "Settings" section key, with their defaults when missing.
CacheSettings ReadCacheSettings(HKEY settings);
// ExtensionPath joined with "Web\Cache", ending in "\".
std::string CacheDirectoryFrom(const std::string& extensionPath);
// The root that free-space queries ask about: "C:\" or "\\server\share\"; empty for the
// current drive.
std::string FreeSpaceRoot(const std::string& directory);

constexpr int kCacheFailureStringId = 61446;

class CDiskCache {
public:
    CDiskCache();
    ~CDiskCache();
    CDiskCache(const CDiskCache&) = delete;
    CDiskCache& operator=(const CDiskCache&) = delete;

    // Opens the index in |directory| (ending in "\") and reads the settings from |readSettings|.
    // A failure reports itself and leaves the cache disabled.
    void Open(const std::string& directory, std::function<CacheSettings()> readSettings);

    BOOL Fetch(const CUrl& url, std::string& mimeType, std::vector<std::uint8_t>& data, int& size, int& date);
    BOOL Store(const CUrl& url, const std::string& mimeType, const void* data, int size, int date);
    BOOL IsStale(const CUrl& url, int date);
    BOOL NeedsVerify(const CUrl& url);
    void Remove(const CUrl& url);
    void ClearAll();
    void ReloadSettings();

    bool IsOpen() const { return static_cast<bool>(m_view); }
    const CacheSettings& Settings() const { return m_settings; }

    // Seconds since 1970 UTC; the system clock unless a test sets another.
    void SetClock(std::function<std::int64_t()> now) { m_now = std::move(now); }
    // Shows "Cache failure - cache will be disabled." unless a test listens instead.
    void SetFailureReporter(std::function<void()> report) { m_reportFailure = std::move(report); }

private:
    using Records = std::vector<cache_index::Record>;

    bool Gates(const CUrl& url) const;
    std::optional<Records> WalkOrReset();
    const cache_index::Record* Find(const Records& records, const CUrl& url) const;
    void RemoveRecord(const cache_index::Record& record);
    void Reset();
    void ReadSettings();
    int DiskSpacePercent(std::uint64_t bytes) const;
    bool IsVerified(const CUrl& url) const;
    void AddVerified(const char* text);
    void RemapIfGrown();
    bool Map(std::size_t size);
    void Disable();
    std::string DataFilePath(int number) const;
    std::int32_t Now() const { return static_cast<std::int32_t>(m_now()); }

    CNetHandle m_mutex;
    CNetHandle m_sizeMapping;
    CMappedView m_sizeView;
    CNetHandle m_file;
    CNetHandle m_mapping;
    CMappedView m_view;
    std::size_t m_mappedSize = 0;
    std::int64_t m_runningTotal = 0;
    CacheSettings m_settings;
    std::function<CacheSettings()> m_readSettings;
    std::vector<std::string> m_verified;
    std::string m_directory;
    std::string m_root;
    std::function<std::int64_t()> m_now;
    std::function<void()> m_reportFailure;
};
