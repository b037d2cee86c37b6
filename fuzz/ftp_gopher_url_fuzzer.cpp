// ftp and gopher URLs come from pages and the user. Every text gets a class; a file has a name,
// a directory that was given ends with "/", and the request block never takes what would not fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ftp_gopher_url.h"
#include "ftp_request_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    FtpUrlParts parts;
    const int ftp = ParseFtpUrl(url, parts);
    if (ftp < 0 || ftp > 2) std::abort();
    if (ftp == 2 && parts.fileName.empty()) std::abort();
    if (ftp != 0 && (parts.host.empty() || (!parts.directory.empty() && parts.directory.back() != '/')))
        std::abort();
    if (ClassifyFtpUrl(url) != ftp) std::abort();
    const int gopher = ParseGopherUrl(url);
    if (gopher < 0 || gopher > 2) std::abort();
    const auto block = BuildFtpRequestBlock(1, url, url, 0, 0);
    if (block.has_value() != (url.size() < 260 && url.find('\0') == std::string::npos)) std::abort();
    if (block && (ReadBlockWord(block->data(), ftp_block::kResult) != 0 ||
                  block->at(ftp_block::kUrl + url.size()) != 0))
        std::abort();
    return 0;
}
