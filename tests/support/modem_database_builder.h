// Builds modem database files byte by byte from the file format, for tests. Windows-free.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lktest {

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline Bytes TextField(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}
inline Bytes ByteField(std::uint8_t v) {
    return {v};
}
inline Bytes WordField(std::uint16_t v) {
    Bytes out;
    PutU16(out, v);
    return out;
}
inline Bytes DWordField(std::uint32_t v) {
    Bytes out;
    PutU32(out, v);
    return out;
}

// One record: its length word, an optional list of 16-bit numbers, a bitmap and the stored fields
// of the present properties in ascending order.
inline Bytes RecordBytes(const std::optional<std::vector<std::uint16_t>>& numbers,
                         const std::vector<std::uint32_t>& bitmap, const std::vector<Bytes>& fields) {
    Bytes body;
    if (numbers) {
        PutU16(body, static_cast<std::uint16_t>(numbers->size()));
        for (const auto n : *numbers) PutU16(body, n);
    }
    for (const auto w : bitmap) PutU32(body, w);
    for (const auto& f : fields) body.insert(body.end(), f.begin(), f.end());
    // Sized up front: GCC 12 misreads an insert behind a two-byte prefix as an overrun.
    const auto length = static_cast<std::uint16_t>(body.size() + 2);
    Bytes out(length);
    out[0] = static_cast<std::uint8_t>(length);
    out[1] = static_cast<std::uint8_t>(length >> 8);
    std::copy(body.begin(), body.end(), out.begin() + 2);
    return out;
}

// Bitmap words for the given property numbers (each below 31 in its word); bit 31 links the words.
inline std::vector<std::uint32_t> Bitmap(const std::vector<int>& properties) {
    std::vector<std::uint32_t> words(1, 0);
    for (const int p : properties) {
        const size_t index = static_cast<size_t>(p / 32);
        if (words.size() <= index) words.resize(index + 1, 0);
        words[index] |= 1u << (p % 32);
    }
    for (size_t i = 0; i + 1 < words.size(); ++i) words[i] |= 0x80000000u;
    return words;
}

// Sections in file order: vendor lists, vendors, modems, fax, data, voice; nullopt is absent.
inline Bytes DatabaseFile(const std::array<std::optional<std::vector<Bytes>>, 6>& sections) {
    Bytes out(12, 0);
    const size_t tableAt = out.size();
    out.resize(36, 0);
    for (size_t i = 0; i < sections.size(); ++i) {
        std::uint32_t offset = 0xFFFFFFFF;
        if (sections[i]) {
            offset = static_cast<std::uint32_t>(out.size());
            PutU32(out, 0);
            PutU32(out, 14);  // the first record follows the header
            PutU32(out, 0);
            PutU16(out, static_cast<std::uint16_t>(sections[i]->size()));
            for (const auto& r : *sections[i]) out.insert(out.end(), r.begin(), r.end());
        }
        for (int b = 0; b < 4; ++b) out[tableAt + 4 * i + b] = static_cast<std::uint8_t>(offset >> (8 * b));
    }
    return out;
}

// A small catalogue: one vendor list of two vendors; three modems, the last without a name; two fax
// records of class codes 1 and 13; one data record; no voice section.
inline Bytes SampleDatabase() {
    std::vector<Bytes> lists = {RecordBytes(std::vector<std::uint16_t>{1, 0}, {}, {})};
    std::vector<Bytes> vendors = {
        RecordBytes(std::vector<std::uint16_t>{0, 1}, Bitmap({0}), {TextField("Acme")}),
        RecordBytes(std::vector<std::uint16_t>{2}, Bitmap({0, 3}), {TextField("Zenith"), TextField("zz")}),
    };
    std::vector<Bytes> modems = {
        // name, tag, id list; fax records 0 and 1 (properties 23 and 24); property 40 in word 1
        RecordBytes(std::nullopt, Bitmap({0, 4, 5, 23, 24, 40}),
                    {TextField("Acme 1"), TextField("ACME1"), TextField("A,B,C"), WordField(0), WordField(1),
                     ByteField(9)}),
        // only properties 0 and 5
        RecordBytes(std::nullopt, Bitmap({0, 5}), {TextField("Acme 2"), TextField("X, Y")}),
        RecordBytes(std::nullopt, Bitmap({4}), {TextField("NONAME")}),
    };
    std::vector<Bytes> fax = {
        RecordBytes(std::nullopt, Bitmap({0, 1}), {ByteField(1), DWordField(0x12345678)}),
        RecordBytes(std::nullopt, Bitmap({0}), {ByteField(13)}),
    };
    std::vector<Bytes> data = {RecordBytes(std::nullopt, Bitmap({0, 2}), {DWordField(7), TextField("V.34")})};
    return DatabaseFile({lists, vendors, modems, fax, data, std::nullopt});
}

}  // namespace lktest
