// The in-memory form of one session file and its on-disk format. No Windows here: the slot
// table and the file system calls live in lksf.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lksf {

enum Result : int {
    kOk = 0,
    kBadHeader = -1,
    kNoMemory = -2,
    kBadArgument = -3,
    kTooLarge = -4,
    kFileError = -5,
};

constexpr std::size_t kHeaderSize = 256;
constexpr std::size_t kMaxFileSize = 32768;
constexpr std::size_t kMaxItemLength = 0xFFFF;
constexpr std::size_t kMaxPathLength = 259;
constexpr int kMinItemId = 1;
constexpr int kMaxItemId = 32767;
constexpr std::size_t kRecordHeaderSize = 4;  // u16 id, u16 length

using Header = std::array<std::uint8_t, kHeaderSize>;

// The header written for a session that never read one.
const Header& DefaultHeader();

// True when the first bytes of a file carry one of the headers that open accepts.
bool IsAcceptedHeader(std::span<const std::uint8_t> head);

class SessionImage {
public:
    // Reads a whole file. |needs_rewrite| is set when the records were not in ascending order,
    // so that the next flush writes them in order. A repeated id keeps its last record.
    static Result Parse(std::span<const std::uint8_t> file, SessionImage& out, bool& needs_rewrite);

    // With a null buffer the item's length is stored through |length|; otherwise at most
    // *length bytes are copied and *length is left as it was.
    Result Get(int id, std::uint32_t* length, std::uint8_t* buffer) const;
    Result Put(int id, std::uint32_t length, const std::uint8_t* data);

    // The file as a flush writes it: the stored header (or the default one), then every item
    // with data in ascending id order.
    std::vector<std::uint8_t> Serialize() const;
    std::size_t SerializedSize() const;

    bool Empty() const { return m_items.empty(); }

private:
    struct Item {
        std::uint16_t id;
        std::vector<std::uint8_t> data;
    };
    const Item* Find(int id) const;

    Header m_header{};          // all zero when the session never read a header
    std::vector<Item> m_items;  // sorted by id, each id once
};

// The temporary file that a flush writes before replacing |path|: in the same folder, the base
// name padded with 'X' to 8 characters and one position at a time run through A-Z and 0-9, from
// the last of the 8 positions to the first. Returns the first candidate that |exists| rejects,
// or nothing when all 288 are taken.
std::optional<std::string> MakeTempName(std::string_view path,
                                        const std::function<bool(const std::string&)>& exists);

}  // namespace lksf
