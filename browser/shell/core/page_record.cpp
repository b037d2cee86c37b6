#include "page_record.h"

namespace {
constexpr std::int32_t kVersionMark = -1;
}

void WritePageRecord(CArchive& archive, const PageRecord& record) {
    archive.WriteI32(kVersionMark);
    archive.WriteI32(record.valueA);
    archive.WriteI32(record.valueB);
    archive.WriteString(record.url);
    archive.WriteString(record.host);
    archive.WriteString(record.title);
}

std::optional<PageRecord> ReadPageRecord(CArchive& archive) {
    PageRecord record;
    const auto first = archive.ReadI32();
    if (!first) return std::nullopt;
    if (*first == kVersionMark) {
        const auto a = archive.ReadI32();
        const auto b = archive.ReadI32();
        if (!a || !b) return std::nullopt;
        record.valueA = *a;
        record.valueB = *b;
    } else {
        record.valueB = *first;
    }
    auto url = archive.ReadString();
    auto host = url ? archive.ReadString() : std::nullopt;
    auto title = host ? archive.ReadString() : std::nullopt;
    if (!title) return std::nullopt;
    record.url = std::move(*url);
    record.host = std::move(*host);
    record.title = std::move(*title);
    return record;
}
