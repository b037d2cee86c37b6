/*
 * Turns the bytes of a session file into a sorted list of items and back. Parse checks the header,
 * walks the length-prefixed records and hands over the image once the walk is done; Get and Put
 * then work on the list by binary search, and Serialize writes header and items out again. The
 * search, the ordered output and Parse's shortcut for rising ids all rest on the list's ascending
 * id order. MakeTempName stands apart: it works on path text and asks a callback which names are
 * taken.
 */
#include "session_image.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lksf {
namespace {

constexpr char kDefaultHeaderText[] =
    "LK V7.0 -- Linkora TAV session file\r\n"
    "Please do not attempt to modify this file directly\r\n\r\n\r\n";
// The 93 characters fill h[0] to h[92], the end-of-text byte goes to h[93], and zeros fill the
// rest of the 256.
static_assert(sizeof kDefaultHeaderText - 1 == 93);
constexpr std::uint8_t kEndOfText = 0x1A;

// Serialize writes no such record; reading also ends when fewer than 4 bytes are left.
constexpr std::uint16_t kEndRecordLength = 0xFFFF;  // with id 0: the end of the records

constexpr std::uint8_t kOlderHeader[] = {0x48, 0x41, 0x20, 0x56};
// The default header begins with the first of these, so a file written with it can be opened
// again.
constexpr std::string_view kHeaderPrefixes[] = {"LK V7.", "LK V1."};

// Bounds-checked little-endian reading of a byte span.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::size_t Remaining() const { return m_bytes.size() - m_pos; }
    std::optional<std::uint16_t> U16() {
        if (Remaining() < 2) return std::nullopt;
        // Low byte first: 0x34 0x12 gives 0x1234.
        const auto value = static_cast<std::uint16_t>(m_bytes[m_pos] | m_bytes[m_pos + 1] << 8);
        m_pos += 2;
        return value;
    }
    // Does no check of its own: the caller compares count with Remaining() first, as Parse does.
    // The result is a view into the file's bytes, not a copy.
    std::span<const std::uint8_t> Bytes(std::size_t count) {
        const auto out = m_bytes.subspan(m_pos, count);
        m_pos += count;
        return out;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

const Header& DefaultHeader() {
    static const Header header = [] {
        Header h{};
        std::memcpy(h.data(), kDefaultHeaderText, sizeof kDefaultHeaderText - 1);
        h[sizeof kDefaultHeaderText - 1] = kEndOfText;
        return h;
    }();
    return header;
}

bool IsAcceptedHeader(std::span<const std::uint8_t> head) {
    for (const auto prefix : kHeaderPrefixes) {
        if (head.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), head.begin()))
            return true;
    }
    return head.size() >= sizeof kOlderHeader &&
           std::equal(std::begin(kOlderHeader), std::end(kOlderHeader), head.begin());
}

// Builds a local image and moves it to |out| at the end, so a refused file leaves |out| as it was.
Result SessionImage::Parse(std::span<const std::uint8_t> file, SessionImage& out, bool& needs_rewrite) {
    needs_rewrite = false;
    if (file.size() > kMaxFileSize) return kTooLarge;
    const auto head = file.first(std::min(file.size(), kHeaderSize));
    if (!IsAcceptedHeader(head)) return kBadHeader;
    try {
        SessionImage image;
        // A header shorter than 256 bytes is kept with zeros after it.
        std::copy(head.begin(), head.end(), image.m_header.begin());
        ByteReader in(file.subspan(head.size()));
        int last_id = 0;
        while (in.Remaining() >= kRecordHeaderSize) {
            // The loop condition guarantees 4 bytes, so both optionals hold a value. The
            // declarators are evaluated left to right, which puts the id before the length.
            const auto id = *in.U16(), length = *in.U16();
            if (id == 0 && length == kEndRecordLength) break;
            // A record that claims more bytes than the file holds ends the reading; it is dropped
            // rather than given bytes that were never read.
            if (length > in.Remaining()) break;
            const auto data = in.Bytes(length);
            // Skipped after its data was consumed, so that the next read starts at the following
            // record.
            if (id == 0 || id > kMaxItemId) continue;
            // An id repeated in place replaces the one before; only a lower id needs the file
            // rewritten in order.
            if (id < last_id) needs_rewrite = true;
            // last_id is the highest id so far, so appending keeps the list sorted. For ids 5, 9,
            // 7, 9 the first two are appended, 7 is inserted between them and asks for a rewrite,
            // and the second 9 replaces the first.
            if (id > last_id) {
                image.m_items.push_back({id, {data.begin(), data.end()}});
                last_id = id;
            } else {
                image.Put(id, length, data.data());
            }
        }
        out = std::move(image);
        return kOk;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

const SessionImage::Item* SessionImage::Find(int id) const {
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), id,
                                     [](const Item& item, int key) { return item.id < key; });
    return it != m_items.end() && it->id == id ? &*it : nullptr;
}

// An item that is not present gives the same kBadArgument as an id out of range.
Result SessionImage::Get(int id, std::uint32_t* length, std::uint8_t* buffer) const {
    if (id < kMinItemId || id > kMaxItemId || !length) return kBadArgument;
    const Item* item = Find(id);
    if (!item) return kBadArgument;
    if (!buffer) {
        *length = static_cast<std::uint32_t>(item->data.size());
    } else {
        std::copy_n(item->data.begin(), std::min<std::size_t>(*length, item->data.size()), buffer);
    }
    return kOk;
}

// Length 0 is accepted, with or without data, and empties the item. The bytes are copied before
// the list is touched, so running out of memory leaves the old contents in place.
Result SessionImage::Put(int id, std::uint32_t length, const std::uint8_t* data) {
    if (id < kMinItemId || id > kMaxItemId || length > kMaxItemLength || (length && !data)) {
        return kBadArgument;
    }
    try {
        std::vector<std::uint8_t> bytes(data, data + length);
        // One search serves both cases: it finds the item itself or the position where inserting
        // keeps the order.
        const auto it = std::lower_bound(m_items.begin(), m_items.end(), id,
                                         [](const Item& item, int key) { return item.id < key; });
        if (it != m_items.end() && it->id == id) {
            it->data = std::move(bytes);
        } else {
            m_items.insert(it, Item{static_cast<std::uint16_t>(id), std::move(bytes)});
        }
        return kOk;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

// Must skip the same items as Serialize. Items of 10 and 0 bytes give 256 + 4 + 10 = 270.
std::size_t SessionImage::SerializedSize() const {
    std::size_t size = kHeaderSize;
    for (const auto& item : m_items) {
        if (!item.data.empty()) size += kRecordHeaderSize + item.data.size();
    }
    return size;
}

std::vector<std::uint8_t> SessionImage::Serialize() const {
    std::vector<std::uint8_t> out;
    out.reserve(SerializedSize());
    // No accepted header begins with a zero byte, so a zero here means that none was read.
    const Header& header = m_header[0] ? m_header : DefaultHeader();
    out.insert(out.end(), header.begin(), header.end());
    for (const auto& item : m_items) {
        if (item.data.empty()) continue;  // an emptied item is kept in memory but not written
        AppendU16(out, item.id);
        // The length fits in 16 bits, since Put refuses more than 0xFFFF and Parse takes it from a
        // 16-bit field.
        AppendU16(out, static_cast<std::uint16_t>(item.data.size()));
        out.insert(out.end(), item.data.begin(), item.data.end());
    }
    return out;
}

std::optional<std::string> MakeTempName(std::string_view path,
                                        const std::function<bool(const std::string&)>& exists) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr std::size_t kBaseLength = 8;

    const auto slash = path.find_last_of("\\/");
    // Keeps the trailing slash; a bare file name gives an empty directory and so a relative
    // candidate.
    const std::string directory(slash == std::string_view::npos ? std::string_view{}
                                                                : path.substr(0, slash + 1));
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string base(name.substr(0, name.find('.')));
    // Short names are padded, but long ones are not cut: "mainframe1" keeps its last two
    // characters, and its first candidate is "mainfraAe1.TMP".
    if (base.size() < kBaseLength) base.resize(kBaseLength, 'X');

    for (std::size_t position = kBaseLength; position-- > 0;) {
        for (const char c : kAlphabet) {
            // A position that has run through the alphabet stays at '9'. For "host.ses" the
            // candidates go from "hostXXXA.TMP" to "hostXXX9.TMP" and then on to "hostXXA9.TMP".
            base[position] = c;
            std::string candidate = directory + base + ".TMP";
            if (!exists(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace lksf
