#include "sound_events.h"

#include <mmsystem.h>

#include "respack_ids.h"
#include "shell/registry_key.h"
#include "shell/utilities.h"

namespace {

std::string g_strAppGroup;
std::string g_strAppLabel;
constexpr const char* kEventTree = "AppEvents";
constexpr const char* kFlatList = "Control Panel\\Sounds";

bool HasEventTree() {
    return CRegistryKey(HKEY_CURRENT_USER, "").KeyExists(kEventTree);
}

std::string EventPath(const std::string& eventKey, const char* which) {
    return std::string(kEventTree) + "\\Schemes\\Apps\\" + g_strAppGroup + "\\" + eventKey + "\\" + which;
}

// Whether the key exists, without creating it.
bool KeyPresent(const std::string& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

}  // namespace

void LoadSoundEventNames() {
    g_strAppGroup = LoadResString(ResInst, IDS_PRODUCT_NAME);
    g_strAppLabel = LoadResString(ResInst, IDS_APPLICATION_LABEL);
}

void RegisterSoundEvent(const std::string& event, UINT labelId, const std::string& defaultSound,
                        HINSTANCE module) {
    RegisterSoundEventText(event, LoadResString(module, labelId), defaultSound);
}

void RegisterSoundEventText(const std::string& event, const std::string& label,
                            const std::string& defaultSound) {
    std::string sound = defaultSound;
    if (!sound.empty() && sound.find('\\') == std::string::npos) {
        CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
        sound = JoinPath(
            JoinPath(general.GetString("ExtensionPath"), LoadResString(ResInst, IDS_SOUND_FOLDER)), sound);
    }
    const std::string eventKey = g_strAppGroup + event;
    if (HasEventTree()) {
        for (const char* which : {".current", ".default"}) {
            const std::string path = EventPath(eventKey, which);
            if (KeyPresent(path)) continue;  // the user's assignment stays
            CRegistryKey key(HKEY_CURRENT_USER, path);
            key.Create();
            if (!sound.empty()) key.SetDefault(sound);
        }
        CRegistryKey labelKey(HKEY_CURRENT_USER, std::string(kEventTree) + "\\EventLabels\\" + eventKey);
        labelKey.SetDefault(label);
        return;
    }
    CRegistryKey flat(HKEY_CURRENT_USER, kFlatList);
    if (!flat.ValueExists(eventKey.c_str()))
        flat.SetString(eventKey.c_str(), sound + "," + g_strAppLabel + " " + label);
}

std::string GetEventSoundFile(const std::string& event) {
    const std::string eventKey = g_strAppGroup + event;
    if (HasEventTree()) {
        const std::string path = EventPath(eventKey, ".current");
        if (!KeyPresent(path)) return {};
        CRegistryKey key(HKEY_CURRENT_USER, path);
        return key.GetDefault();
    }
    CRegistryKey flat(HKEY_CURRENT_USER, kFlatList);
    std::string value = flat.GetString(eventKey.c_str());
    const size_t comma = value.find(',');
    if (comma != std::string::npos) value.erase(comma);
    return value;
}

BOOL PlayEventSound(const std::string& event, bool loop) {
    const std::string file = GetEventSoundFile(event);
    // An event without a sound still reaches the player, which then gives the default beep.
    return ::sndPlaySoundA(file.c_str(), SND_ASYNC | SND_FILENAME | (loop ? SND_LOOP : 0));
}

void StopSound() {
    ::sndPlaySoundA(nullptr, 0);
}
