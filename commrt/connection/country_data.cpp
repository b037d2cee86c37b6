// One country entry of a dialing destination.
#include "lk_country_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kCodeNameSize = 18;   // the name of an entry made from its code alone
constexpr size_t kDecorationSize = 4;  // " (", ")" and the terminator
constexpr unsigned long kMaxNameLength = 0xFFFF;

size_t DecimalDigits(unsigned long value) {
    size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

CountryData::CountryData() : m_name(nullptr), m_id(0), m_code(0) {}

CountryData::CountryData(unsigned long code) : m_name(nullptr), m_id(0), m_code(0) {
    init(code);
}

CountryData::~CountryData() {
    std::free(m_name);
}

void CountryData::init(const char* name, unsigned long length, unsigned long code, unsigned long id) {
    std::free(m_name);
    m_name = nullptr;
    const size_t kept = name ? strnlen(name, length) : 0;
    // The text is sized for the length asked for; a length beyond any real name (near 2^32 it
    // would wrap a 32-bit size) is sized for the characters actually kept instead.
    const size_t room = length <= kMaxNameLength ? length : kept;
    const size_t size = room + DecimalDigits(code) + kDecorationSize;
    m_name = static_cast<char*>(std::malloc(size));
    if (m_name) {
        std::memcpy(m_name, name ? name : "", kept);
        std::snprintf(m_name + kept, size - kept, " (%lu)", code);
    }
    m_id = static_cast<uint32_t>(id);
    m_code = static_cast<uint32_t>(code);
}

void CountryData::init(unsigned long code) {
    std::free(m_name);
    m_name = static_cast<char*>(std::malloc(kCodeNameSize));
    if (m_name) std::snprintf(m_name, kCodeNameSize, "%lu", code);
    m_code = static_cast<uint32_t>(code);
}

int CountryData::isValid() const {
    return m_code != 0 ? 1 : 0;
}

const char* CountryData::getName() const {
    return m_name;
}

uint32_t CountryData::getId() const {
    return m_id;
}

uint32_t CountryData::getCode() const {
    return m_code;
}

int CountryData::operator!=(const CountryData& other) const {
    if (!m_name && !other.m_name) return 0;
    if (m_name && other.m_name) return m_code == other.m_code && m_id == other.m_id ? 0 : 1;
    return 1;
}
