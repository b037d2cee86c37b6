// DGetString: string resources, with per-country variants chosen by the Windows country setting.
#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "lkmutili.h"
#include "module.h"

namespace {

constexpr int kLoadBufferSize = 255;
constexpr unsigned char kCountryTableMarker = 0x87;
constexpr int kDefaultCountry = 1;

// Rows of {u16 country, zero-ended text}, ended by country 0; the first row serves every country
// without a row of its own. Reads never leave the resource.
std::string PickCountryText(const unsigned char* data, size_t size, unsigned country) {
    std::string first;
    bool haveFirst = false;
    size_t pos = 0;
    while (pos + 2 <= size) {
        const unsigned code = data[pos] | (data[pos + 1] << 8);
        if (code == 0) break;
        pos += 2;
        const void* end = std::memchr(data + pos, 0, size - pos);
        if (!end) break;
        const size_t length = static_cast<size_t>(static_cast<const unsigned char*>(end) - (data + pos));
        std::string text(reinterpret_cast<const char*>(data + pos), length);
        pos += length + 1;
        if (!haveFirst) {
            first = text;
            haveFirst = true;
        }
        if (code == country && !text.empty()) return text;
        if (code == country) break;
    }
    return first;
}

std::string CountryVariant(HINSTANCE module, const std::string& tableName) {
    HRSRC found = FindResourceA(module, tableName.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) return {};
    const auto* data = static_cast<const unsigned char*>(LockResource(loaded));
    const size_t size = SizeofResource(module, found);
    std::string text;
    if (data) {
        const unsigned country = static_cast<unsigned>(GetProfileIntA("Intl", "iCountry", kDefaultCountry));
        text = PickCountryText(data, size, country);
    }
    FreeResource(loaded);
    return text;
}

}  // namespace

DGetString::DGetString(unsigned int id, HINSTANCE module) : m_text(nullptr), m_length(0) {
    if (id == 0) return;
    if (!module) module = lkmutili::OwnModule();
    char loaded[kLoadBufferSize] = {};
    LoadStringA(module, id, loaded, kLoadBufferSize);
    std::string text = loaded;
    if (!text.empty() && static_cast<unsigned char>(text[0]) == kCountryTableMarker) {
        // The marker, one opening character, the table's name and one closing character.
        text = text.size() < 3 ? std::string() : CountryVariant(module, text.substr(2, text.size() - 3));
    }
    m_text = new (std::nothrow) char[text.size() + 1];
    if (!m_text) return;
    std::memcpy(m_text, text.c_str(), text.size() + 1);
    m_length = static_cast<unsigned long>(text.size());
}

DGetString::~DGetString() {
    delete[] m_text;
}

DGetString::operator const char*() const {
    return m_text;
}
DGetString::operator char*() {
    return m_text;
}

int DString::LoadStringA(HINSTANCE module, unsigned int id) {
    DGetString loaded(id, module);
    const char* text = loaded;
    *this = text;
    return IsEmpty() ? 0 : 1;
}
