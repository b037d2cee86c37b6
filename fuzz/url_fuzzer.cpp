// URLs come from pages, redirects and the user. Parsing must answer for any text, and a parsed
// record must survive being parsed again from its own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "http_message.h"
#include "url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::string baseText =
        split == std::string::npos ? std::string("http://h/a/b?c") : input.substr(0, split);
    const std::string text = split == std::string::npos ? input : input.substr(split + 1);
    const CUrl base(baseText.c_str());
    const CUrl url(&base, text.c_str());
    if (!url.IsValid()) return 0;
    if (url.GetHost()) {
        if (!url.GetPath() || url.GetPath()[0] != '/') std::abort();
        if (url.GetPort() <= 0 || url.GetPort() > CUrl::kMaxPort) std::abort();
        const CUrl again(url.GetText());
        if (!again.IsValid() || !again.IsSameResource(url)) std::abort();
        HttpRequest request;
        request.url = &url;
        const std::string wire = BuildHttpRequest(request);
        // Every line ends where the request says, however the URL was written.
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = wire.find('\n', at)) != std::string::npos; ++at) ++lines;
        if (lines != 10 || wire.find('\r') != wire.find("\r\n")) std::abort();
    }
    return 0;
}
