// Records and record queues of the SSL connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>

#include "secure_bytes.h"

constexpr std::size_t kMaxRecordPlain = 16360;  // 16383 less 7 bytes of padding and the 16-byte MAC
constexpr std::size_t kMaxTwoByteLength = 0x7FFF;

struct CSslRecord {
    CSecureBytes body;
    std::size_t readPosition = 0;
    std::uint8_t padding = 0;
    bool escape = false;
};

class CSslRecordQueue {
public:
    // Empty records are dropped.
    void Append(std::unique_ptr<CSslRecord> record);
    void Append(std::span<const std::uint8_t> bytes);
    // Copies up to out.size() bytes from the front records; emptied records are freed.
    std::size_t Read(std::span<std::uint8_t> out);
    std::span<const std::uint8_t> FrontBlock() const;
    std::size_t FrontSize() const { return FrontBlock().size(); }
    void PopFront();
    std::size_t TotalSize() const { return m_total; }
    bool Empty() const { return m_records.empty(); }
    void Clear();

private:
    std::deque<std::unique_ptr<CSslRecord>> m_records;
    std::size_t m_total = 0;
};
