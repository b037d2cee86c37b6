// The browser's way to the registry beside the profile functions: a key named by a root and a
// path, opened afresh for every operation.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

// Company and product names, loaded from the resource library at start-up.
extern std::string g_strCompanyName;
extern std::string g_strProductName;

enum class RegistrySection { General = 0, Clsid = 1, Schemes = 2, UrlTypes = 3, Named = 4 };

class CRegistryKey {
public:
    // The application's key under the root.
    explicit CRegistryKey(HKEY root);
    CRegistryKey(HKEY root, const std::string& path);
    // A section of the product key: "General", "CLSID", "Schemes", "URLTypes", or the given name.
    CRegistryKey(HKEY root, int section, const std::string& name = std::string());

    // Creates the current key when it is missing.
    bool Create();
    void SetSubKey(const std::string& name);
    bool CreateSubKey(const std::string& name);
    bool KeyExists(const std::string& name);
    bool EnumKey(DWORD index, std::string& name);
    bool EnumValue(DWORD index, std::string& name);

    // Raw data, or nullptr when missing; the buffer belongs to the caller.
    std::unique_ptr<BYTE[]> QueryValue(const char* name, DWORD* type, DWORD* size);
    // The text stays valid until the next read on this object.
    const std::string& GetString(const char* name);
    const std::string& GetDefault() { return GetString(""); }
    const std::string& GetStringById(UINT id, HINSTANCE module = nullptr);
    DWORD GetInt(const char* name);
    std::vector<BYTE> GetBinary(const char* name);
    bool ValueExists(const char* name);

    void SetValue(const char* name, DWORD type, const void* data, DWORD size);
    void SetString(const char* name, const std::string& text);
    void SetInt(const char* name, DWORD value);
    void SetBinary(const char* name, const void* data, DWORD size);
    void SetDefault(const std::string& text) { SetString(nullptr, text); }

    bool DeleteValue(const char* name);
    bool DeleteKey(const std::string& name);
    static bool DeleteTree(HKEY root, const std::string& path);

    const std::string& BasePath() const { return m_strBase; }
    const std::string& CurrentPath() const { return m_strCurrent; }
    HKEY Root() const { return m_hRoot; }

    // Where one of the product's machine keys (or a class key) is kept for a user who cannot write
    // there; false for every other key.
    static bool UserMirror(HKEY root, const std::string& path, HKEY& mirrorRoot, std::string& mirrorPath);

private:
    // Opens (creating when it can) the current key; nullptr on failure.
    HKEY OpenKey(bool forWriting = false);
    static std::string ProductPath();

    std::string m_strBase;
    std::string m_strCurrent;
    std::string m_strLast;
    HKEY m_hRoot;
};
