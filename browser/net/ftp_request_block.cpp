#include "ftp_request_block.h"

#include <cstring>

namespace {

void PutWord(FtpRequestBlock& block, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutText(FtpRequestBlock& block, std::size_t offset, const std::string& text) {
    std::memcpy(block.data() + offset, text.data(), text.size());
}

}  // namespace

std::optional<FtpRequestBlock> BuildFtpRequestBlock(std::uint32_t window, const std::string& url,
                                                    const std::string& path, std::int32_t first,
                                                    std::int32_t second) {
    using namespace ftp_block;
    // A text with a NUL inside would reach the program cut short.
    if (url.size() >= kUrlSize || path.size() >= kLocalPathSize || url.find('\0') != std::string::npos ||
        path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    FtpRequestBlock block{};
    PutWord(block, kWindow, window);
    PutWord(block, kVersion, kBlockVersion);
    PutWord(block, kFirstValue, static_cast<std::uint32_t>(first));
    PutWord(block, kSecondValue, static_cast<std::uint32_t>(second));
    PutText(block, kUrl, url);
    PutText(block, kLocalPath, path);
    return block;
}

std::uint32_t ReadBlockWord(const std::uint8_t* block, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(block[offset + i]) << (8 * i);
    return value;
}
