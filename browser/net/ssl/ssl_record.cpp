/*
 * Queues records first in, first out, to be read as one byte stream across record borders or taken
 * a block at a time. Every change keeps m_total equal to the unread bytes of all queued records.
 * Append refuses records with nothing left to read, so an empty FrontBlock means an empty queue.
 */
#include "ssl_record.h"

#include <algorithm>

void CSslRecordQueue::Append(std::unique_ptr<CSslRecord> record) {
    if (!record || record->readPosition >= record->body.Size()) return;
    m_total += record->body.Size() - record->readPosition;
    m_records.push_back(std::move(record));
}

void CSslRecordQueue::Append(std::span<const std::uint8_t> bytes) {
    auto record = std::make_unique<CSslRecord>();
    record->body.Assign(bytes);
    Append(std::move(record));
}

std::size_t CSslRecordQueue::Read(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    // With records of 3 and 5 bytes, a read of 4 takes 3 from the first, drops it and takes 1 from
    // the second, leaving m_total at 4.
    while (done < out.size() && !m_records.empty()) {
        auto& front = *m_records.front();
        const std::size_t count = std::min(out.size() - done, front.body.Size() - front.readPosition);
        std::copy_n(front.body.Data() + front.readPosition, count, out.data() + done);
        front.readPosition += count;
        done += count;
        m_total -= count;
        if (front.readPosition == front.body.Size()) m_records.pop_front();
    }
    return done;
}

std::span<const std::uint8_t> CSslRecordQueue::FrontBlock() const {
    if (m_records.empty()) return {};
    const auto& front = *m_records.front();
    return front.body.Span().subspan(front.readPosition);
}

void CSslRecordQueue::PopFront() {
    if (m_records.empty()) return;
    // Only the unread rest is subtracted, as Read has already deducted the bytes before
    // readPosition.
    m_total -= FrontSize();
    m_records.pop_front();
}

void CSslRecordQueue::Clear() {
    m_records.clear();
    m_total = 0;
}
