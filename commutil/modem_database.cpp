// CModemDatabase: the Windows side of the modem database reader (finding and reading the file).
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "lkmutili.h"
#include "modem_database_image.h"

using lkmutili::ModemDatabaseImage;
using lkmutili::ModemSection;

namespace {

constexpr const char* kFileName = "zrcmodem.dat";
constexpr WORD kSuiteTable = 24931;
constexpr WORD kCommonPathItem = 24932;
constexpr WORD kNotFoundWord = 0xFFFF;
constexpr BYTE kNotFoundByte = 0xFF;
constexpr DWORD kNotFoundDWord = 0xFFFFFFFF;
constexpr WORD kNameProperty = 0;
constexpr WORD kTagProperty = 4;
constexpr WORD kHardwareIdProperty = 5;
constexpr WORD kFaxRecordProperties[] = {23, 24, 25, 26};
constexpr WORD kFaxClassProperty = 0;
constexpr size_t kNameBufferSize = 80;

struct FaxClassBit {
    BYTE code;
    DWORD bit;
};
constexpr FaxClassBit kFaxClassBits[] = {{1, 0x01},  {2, 0x02},  {3, 0x04}, {12, 0x04},
                                         {13, 0x04}, {14, 0x04}, {4, 0x08}, {15, 0x10}};

ModemDatabaseImage* Image(void* image) {
    return static_cast<ModemDatabaseImage*>(image);
}

void CopyText(const std::string& text, char* out, int size) {
    if (!out || size <= 0) return;
    duStrCopy(out, text.c_str(), size);
}

bool FileExists(const std::string& path) {
    return _access(path.c_str(), 0) == 0;
}

std::string FindDatabaseFile() {
    DString common;
    duGetString(common, DU_CURRENTUSER, kSuiteTable, kCommonPathItem);
    if (!common.IsEmpty()) {
        // The setting ends in a separator by convention; none is added here.
        const std::string glued = std::string(common) + kFileName;
        if (FileExists(glued)) return glued;
    }
    char program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    char* slash = std::strrchr(program, '\\');
    if (!slash) return {};
    *slash = 0;
    const std::string beside = std::string(program) + "\\" + kFileName;
    return FileExists(beside) ? beside : std::string();
}

// The comma-separated pieces of a hardware id list, taken as they stand.
bool ListHolds(const std::string& list, const char* id) {
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string piece =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!piece.empty() && lstrcmpA(piece.c_str(), id) == 0) return true;
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

}  // namespace

CModemDatabase::CModemDatabase()
    : m_image(nullptr),
      m_address(nullptr),
      m_file(INVALID_HANDLE_VALUE),
      m_start(nullptr),
      m_sections{},
      m_vendors(nullptr),
      m_vendorPosition(0),
      m_vendorCount(0),
      m_modems(nullptr),
      m_modemPosition(0),
      m_modemCount(0) {}

CModemDatabase::~CModemDatabase() {
    Close();
}

void* CModemDatabase::operator new(size_t size) {
    return ::operator new(size);
}
void CModemDatabase::operator delete(void* object) {
    ::operator delete(object);
}

int CModemDatabase::Open() {
    Close();
    const std::string path = FindDatabaseFile();
    if (path.empty()) return 0;
    m_file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size{};
    std::vector<std::uint8_t> bytes;
    bool read = GetFileSizeEx(m_file, &size) && size.QuadPart >= 0 && size.QuadPart < 0x7FFFFFFF;
    if (read) {
        bytes.assign(static_cast<size_t>(size.QuadPart), 0);
        DWORD got = 0;
        read = bytes.empty() ||
               (ReadFile(m_file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                got == bytes.size());
    }
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    if (!read) return 0;
    auto image = ModemDatabaseImage::FromBytes(std::move(bytes));
    if (!image) return 0;
    auto* owned = new (std::nothrow) ModemDatabaseImage(std::move(*image));
    if (!owned) return 0;
    m_image = owned;
    // The addresses say which sections exist; every read goes through the checked image.
    m_address = reinterpret_cast<const BYTE*>(owned);
    m_start = m_address;
    for (int i = 0; i < 6; ++i) {
        m_sections[i] = owned->HasSection(static_cast<ModemSection>(i)) ? m_start : nullptr;
    }
    return 1;
}

int CModemDatabase::Close() {
    std::fill(std::begin(m_sections), std::end(m_sections), nullptr);
    delete Image(m_image);
    m_image = nullptr;
    m_address = nullptr;
    m_start = nullptr;
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    EnumVendorsEnd();
    EnumModemsEnd();
    return 1;
}

int CModemDatabase::EnumVendorsInit(WORD vendorList) {
    EnumVendorsEnd();
    const auto* image = Image(m_image);
    if (!image || image->RecordCount(ModemSection::Vendors) == 0 ||
        vendorList >= image->RecordCount(ModemSection::VendorLists)) {
        return 0;
    }
    const auto numbers = image->NumberList(ModemSection::VendorLists, vendorList);
    if (!numbers || numbers->empty()) return 0;
    m_vendors = new (std::nothrow) WORD[numbers->size()];
    if (!m_vendors) return 0;
    std::copy(numbers->begin(), numbers->end(), m_vendors);
    m_vendorCount = static_cast<WORD>(numbers->size());
    m_vendorPosition = 0;
    return 1;
}

int CModemDatabase::EnumVendors(char* name, int size, WORD* vendor) {
    CopyText("", name, size);
    if (vendor) *vendor = kNotFoundWord;
    const auto* image = Image(m_image);
    if (!image || !m_vendors || m_vendorPosition >= m_vendorCount) return 0;
    const WORD number = m_vendors[m_vendorPosition];
    if (number >= image->RecordCount(ModemSection::Vendors)) return 0;
    CopyText(image->VendorName(number).value_or(""), name, size);
    if (vendor) *vendor = number;
    ++m_vendorPosition;
    return 1;
}

int CModemDatabase::EnumVendorsEnd() {
    delete[] m_vendors;
    m_vendors = nullptr;
    m_vendorCount = m_vendorPosition = 0;
    return 1;
}

int CModemDatabase::EnumModemsInit(WORD vendor) {
    EnumModemsEnd();
    const auto* image = Image(m_image);
    if (!image || image->RecordCount(ModemSection::Modems) == 0 ||
        vendor >= image->RecordCount(ModemSection::Vendors)) {
        return 0;
    }
    const auto numbers = image->NumberList(ModemSection::Vendors, vendor);
    if (!numbers || numbers->empty()) return 0;
    m_modems = new (std::nothrow) WORD[numbers->size()];
    if (!m_modems) return 0;
    std::copy(numbers->begin(), numbers->end(), m_modems);
    m_modemCount = static_cast<WORD>(numbers->size());
    m_modemPosition = 0;
    return 1;
}

int CModemDatabase::EnumModems(char* name, int size, WORD* modem) {
    CopyText("", name, size);
    if (modem) *modem = kNotFoundWord;
    if (!m_modems || m_modemPosition >= m_modemCount) return 0;
    const WORD number = m_modems[m_modemPosition];
    if (!GetModemPropString(number, kNameProperty, name, size)) return 0;
    if (modem) *modem = number;
    ++m_modemPosition;
    return 1;
}

int CModemDatabase::EnumModemsEnd() {
    delete[] m_modems;
    m_modems = nullptr;
    m_modemCount = m_modemPosition = 0;
    return 1;
}

int CModemDatabase::ReadText(int section, WORD record, WORD property, char* text, int size) {
    CopyText("", text, size);
    const auto* image = Image(m_image);
    if (!image) return 0;
    const auto value = image->PropertyText(static_cast<ModemSection>(section), record, property);
    if (!value) return 0;
    CopyText(*value, text, size);
    return 1;
}

namespace {

template <typename T, typename Read>
int ReadNumber(void* image, T* out, T notFound, Read read) {
    if (out) *out = notFound;
    if (!image) return 0;
    const auto value = read(*Image(image));
    if (!value) return 0;
    if (out) *out = *value;
    return 1;
}

}  // namespace

int CModemDatabase::GetVendorPropString(WORD vendor, WORD property, char* text, int size) {
    return ReadText(static_cast<int>(ModemSection::Vendors), vendor, property, text, size);
}
int CModemDatabase::GetModemPropString(WORD modem, WORD property, char* text, int size) {
    return ReadText(static_cast<int>(ModemSection::Modems), modem, property, text, size);
}
int CModemDatabase::GetFaxPropString(WORD fax, WORD property, char* text, int size) {
    return ReadText(static_cast<int>(ModemSection::Fax), fax, property, text, size);
}
int CModemDatabase::GetDataPropString(WORD data, WORD property, char* text, int size) {
    return ReadText(static_cast<int>(ModemSection::Data), data, property, text, size);
}
int CModemDatabase::GetVoicePropString(WORD voice, WORD property, char* text, int size) {
    return ReadText(static_cast<int>(ModemSection::Voice), voice, property, text, size);
}

#define LK_MODEM_GETTER(Name, Section, Type, NotFound, Reader)                                   \
    int CModemDatabase::Name(WORD record, WORD property, Type* value) {                          \
        return ReadNumber<Type>(m_image, value, NotFound, [&](const ModemDatabaseImage& image) { \
            return image.Reader(ModemSection::Section, record, property);                        \
        });                                                                                      \
    }
LK_MODEM_GETTER(GetModemPropByte, Modems, BYTE, kNotFoundByte, PropertyByte)
LK_MODEM_GETTER(GetModemPropWord, Modems, WORD, kNotFoundWord, PropertyWord)
LK_MODEM_GETTER(GetFaxPropByte, Fax, BYTE, kNotFoundByte, PropertyByte)
LK_MODEM_GETTER(GetFaxPropDWord, Fax, DWORD, kNotFoundDWord, PropertyDWord)
LK_MODEM_GETTER(GetDataPropByte, Data, BYTE, kNotFoundByte, PropertyByte)
LK_MODEM_GETTER(GetDataPropDWord, Data, DWORD, kNotFoundDWord, PropertyDWord)
LK_MODEM_GETTER(GetVoicePropByte, Voice, BYTE, kNotFoundByte, PropertyByte)
LK_MODEM_GETTER(GetVoicePropWord, Voice, WORD, kNotFoundWord, PropertyWord)
LK_MODEM_GETTER(GetVoicePropDWord, Voice, DWORD, kNotFoundDWord, PropertyDWord)
#undef LK_MODEM_GETTER

namespace {

// Walks every modem of every vendor of a list, in order, on a reader of its own.
template <typename Matches>
int FindModem(WORD vendorList, WORD* modem, Matches matches) {
    if (modem) *modem = kNotFoundWord;
    CModemDatabase reader;
    if (!reader.Open() || !reader.EnumVendorsInit(vendorList)) return 0;
    char name[kNameBufferSize];
    WORD vendor = 0;
    while (reader.EnumVendors(name, sizeof name, &vendor)) {
        if (!reader.EnumModemsInit(vendor)) continue;
        WORD candidate = 0;
        while (reader.EnumModems(name, sizeof name, &candidate)) {
            if (matches(reader, candidate)) {
                if (modem) *modem = candidate;
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace

int CModemDatabase::MatchModemTag(const char* tag, WORD* modem, WORD vendorList) {
    constexpr int kTagBufferSize = 128;
    return FindModem(vendorList, modem, [tag](CModemDatabase& reader, WORD candidate) {
        char text[kTagBufferSize];
        return reader.GetModemPropString(candidate, kTagProperty, text, sizeof text) &&
               lstrcmpA(text, tag) == 0;
    });
}

int CModemDatabase::MatchHardwareID(const char* id, WORD* modem, WORD vendorList) {
    constexpr int kIdBufferSize = 2048;
    return FindModem(vendorList, modem, [id](CModemDatabase& reader, WORD candidate) {
        std::vector<char> text(kIdBufferSize);
        return reader.GetModemPropString(candidate, kHardwareIdProperty, text.data(), kIdBufferSize) &&
               ListHolds(text.data(), id);
    });
}

int CModemDatabase::GetFaxClassSupport(WORD modem, DWORD* classes) {
    DWORD bits = 0;
    for (const WORD property : kFaxRecordProperties) {
        WORD fax = 0;
        if (!GetModemPropWord(modem, property, &fax)) continue;
        BYTE code = 0;
        if (!GetFaxPropByte(fax, kFaxClassProperty, &code)) continue;
        for (const auto& entry : kFaxClassBits) {
            if (entry.code == code) bits |= entry.bit;
        }
    }
    if (classes) *classes = bits;
    return 1;
}

// Record and property walks, kept for the class's own use.
int CModemDatabase::SkipToVendorRec(WORD record) {
    return m_image && record < Image(m_image)->RecordCount(ModemSection::Vendors);
}
int CModemDatabase::SkipToModemRec(WORD record) {
    return m_image && record < Image(m_image)->RecordCount(ModemSection::Modems);
}
int CModemDatabase::SkipToFaxRec(WORD record) {
    return m_image && record < Image(m_image)->RecordCount(ModemSection::Fax);
}
int CModemDatabase::SkipToDataRec(WORD record) {
    return m_image && record < Image(m_image)->RecordCount(ModemSection::Data);
}
int CModemDatabase::SkipToVoiceRec(WORD record) {
    return m_image && record < Image(m_image)->RecordCount(ModemSection::Voice);
}
int CModemDatabase::SkipToVendorProp(WORD record, WORD property) {
    return m_image && Image(m_image)->HasProperty(ModemSection::Vendors, record, property);
}
int CModemDatabase::SkipToModemProp(WORD record, WORD property) {
    return m_image && Image(m_image)->HasProperty(ModemSection::Modems, record, property);
}
int CModemDatabase::SkipToFaxProp(WORD record, WORD property) {
    return m_image && Image(m_image)->HasProperty(ModemSection::Fax, record, property);
}
int CModemDatabase::SkipToDataProp(WORD record, WORD property) {
    return m_image && Image(m_image)->HasProperty(ModemSection::Data, record, property);
}
int CModemDatabase::SkipToVoiceProp(WORD record, WORD property) {
    return m_image && Image(m_image)->HasProperty(ModemSection::Voice, record, property);
}
int CModemDatabase::SkipField(int type) {
    // Text is measured where it lies; the other types have fixed sizes, and 5 and 7 store nothing.
    switch (type) {
        case 1:
        case 2: return 1;
        case 3:
        case 6: return 2;
        case 4: return 4;
        default: return 0;
    }
}
