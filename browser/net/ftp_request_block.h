// The block through which the ftp program takes over a request: 1828 bytes, little-endian
// 32-bit numbers and NUL-terminated texts in fixed fields. No Windows here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ftp_block {
constexpr std::size_t kWindow = 0;
constexpr std::size_t kVersion = 4;
constexpr std::size_t kFirstValue = 8;
constexpr std::size_t kSecondValue = 12;
constexpr std::size_t kUrl = 16, kUrlSize = 1024;
constexpr std::size_t kReservedText1 = 1040, kReservedText2 = 1300, kReservedTextSize = 260;
constexpr std::size_t kLocalPath = 1560, kLocalPathSize = 260;
constexpr std::size_t kResult = 1820;
constexpr std::size_t kReserved = 1824;
constexpr std::size_t kSize = 1828;
constexpr std::uint32_t kBlockVersion = 1;
static_assert(kUrl + kUrlSize == kReservedText1 && kReservedText2 + kReservedTextSize == kLocalPath &&
              kLocalPath + kLocalPathSize == kResult && kReserved + 4 == kSize);
}  // namespace ftp_block

using FtpRequestBlock = std::array<std::uint8_t, ftp_block::kSize>;

// The block as the browser writes it; nothing when the URL or the path does not fit its field
// with its terminating NUL.
std::optional<FtpRequestBlock> BuildFtpRequestBlock(std::uint32_t window, const std::string& url,
                                                    const std::string& path, std::int32_t first,
                                                    std::int32_t second);

std::uint32_t ReadBlockWord(const std::uint8_t* block, std::size_t offset);
