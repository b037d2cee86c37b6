/*
 * Gives the program one shared disk cache, visited list and type mapping table, and connects them
 * to the registry and to message boxes. Each accessor builds its object on the first call and
 * returns the same one afterwards. The type mapping functions and the cache settings callback open
 * the application's key through CAppKey for one call at a time and check that it is there before
 * using it.
 */
#include "net_services.h"

#include <cstdlib>
#include <string>

#include "forthcoming.h"
#include "registry_key.h"
#include "resource_ids.h"
#include "type_mappings_registry.h"
#include "utilities.h"

namespace {
constexpr char kAppearanceSection[] = "Appearance";
constexpr char kBackgroundValue[] = "Background Color";

// The application's own key below HKEY_CURRENT_USER, opened for the call.
class CAppKey {
public:
    // Without an application object m_key stays null, so callers test Get() first. Otherwise the
    // key is created if it does not exist yet.
    CAppKey() {
        if (CWinApp* app = GetApp())
            ::RegCreateKeyExA(HKEY_CURRENT_USER, app->GetAppKeyPath().c_str(), 0, nullptr, 0,
                              KEY_READ | KEY_WRITE, nullptr, &m_key, nullptr);
    }
    ~CAppKey() {
        if (m_key) ::RegCloseKey(m_key);
    }
    // A copy would close the same handle twice.
    CAppKey(const CAppKey&) = delete;
    CAppKey& operator=(const CAppKey&) = delete;
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

std::string ExtensionPath() {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    return general.GetString("ExtensionPath");
}
}  // namespace

CDiskCache& DiskCache() {
    static CDiskCache cache;
    return cache;
}

CVisitedUrlList& VisitedUrls() {
    static CVisitedUrlList list;
    return list;
}

CTypeMappings& TypeMappings() {
    static CTypeMappings table;
    return table;
}

COLORREF GetPageBackgroundColor() {
    COLORREF colour = ::GetSysColor(COLOR_BTNFACE);
    CWinApp* app = GetApp();
    if (!app) return colour;
    // "face,size,colour"; an empty or negative colour is the default.
    const std::string value = app->GetProfileString(kAppearanceSection, kBackgroundValue, ",-1,-1");
    const size_t second = value.find(',', value.find(',') + 1);
    if (value.find(',') == std::string::npos || second == std::string::npos) return colour;
    // "Arial,12,255" leaves "255", which is red as a COLORREF; the default string leaves "-1" and
    // keeps the button face colour.
    const std::string part = value.substr(second + 1);
    if (part.empty() || part[0] == '-') return colour;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(part.c_str(), &end, 10);
    // When no number can be read, strtoul leaves |end| at the start and the system colour stands.
    return end != part.c_str() ? static_cast<COLORREF>(parsed) : colour;
}

void InitVisitedUrlList() {
    VisitedUrls().Init(VisitedListPath(ExtensionPath()));
}

void LoadTypeMappings() {
    CAppKey key;
    if (key.Get()) ::LoadTypeMappings(key.Get(), TypeMappings());
}

bool TypeMappingsNeedDefaults() {
    CAppKey key;
    return key.Get() &&
           ::TypeMappingsNeedDefaults(key.Get(), [](int id) { return LoadAppString(static_cast<UINT>(id)); });
}

void WriteTypeMappingDefaults() {
    CAppKey key;
    if (key.Get())
        WriteDefaultTypeMappings(key.Get(), [](int id) { return LoadAppString(static_cast<UINT>(id)); });
}

void OpenDiskCache(const std::string& folder) {
    // Set before Open, so that the reporter is already in place while the cache opens.
    DiskCache().SetFailureReporter([] { ShowPlainMessage(LoadAppString(IDS_CACHE_FAILURE)); });
    DiskCache().Open(JoinPath(folder, ""), [] {
        CAppKey key;
        HKEY settings = nullptr;
        // Returned with its initial values when the application key or its "Settings" subkey
        // cannot be opened.
        CacheSettings values;
        if (key.Get() && ::RegOpenKeyExA(key.Get(), "Settings", 0, KEY_READ, &settings) == ERROR_SUCCESS) {
            values = ReadCacheSettings(settings);
            ::RegCloseKey(settings);
        }
        return values;
    });
}
