// Buffered named file streams over the C run-time, and the stored form of search automatons.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <io.h>

#include "lkutil.h"
#include "module_state.h"

struct NB_FILE_TAG {
    FILE* stream = nullptr;
    SESSION_RECORD* session = nullptr;
    char* name = nullptr;
    int write_error = 1;  // 1: report the next failed write; 2: already reported
    char* buffer = nullptr;
};

namespace {

constexpr size_t kBufferSize = 2048;
constexpr int kReported = 2;

const char* ModeFor(uint32_t flags, bool exists) {
    const bool text = (flags & NB_TEXT) != 0;
    if (flags & NB_WRITE) return text ? "wt" : "wb";
    if (flags & NB_READWRITE) return exists ? (text ? "r+t" : "r+b") : (text ? "w+t" : "w+b");
    if (flags & NB_APPEND) return text ? "a+t" : "a+b";
    return text ? "rt" : "rb";
}

void Free(NB_FILE* f) {
    if (!f) return;
    std::free(f->buffer);
    std::free(f->name);
    delete f;
}

class NbStream final : public lk::ByteStream {
public:
    explicit NbStream(NB_FILE* file) : m_file(file) {}
    bool Write(const void* data, uint32_t size) override {
        const auto* in = static_cast<const uint8_t*>(data);
        while (size > 0) {
            const uint32_t piece = size > 0x8000 ? 0x8000 : size;
            if (nb_write(in, 1, piece, m_file) != piece) return false;
            in += piece;
            size -= piece;
        }
        return true;
    }
    bool Read(void* data, uint32_t size) override {
        // Counts are 16 bits, so large reads go in pieces.
        auto* out = static_cast<uint8_t*>(data);
        while (size > 0) {
            const uint32_t piece = size > 0x8000 ? 0x8000 : size;
            if (nb_read(out, 1, piece, m_file) != piece) return false;
            out += piece;
            size -= piece;
        }
        return true;
    }

private:
    NB_FILE* m_file;
};

}  // namespace

extern "C" {

NB_FILE* LKAPI nb_open(SESSION_RECORD* session, const char* name, uint32_t flags, uint32_t, uint32_t,
                       uint32_t, uint32_t) {
    if (!name || !*name) return nullptr;
    if ((flags & NB_MAKE_FOLDER) && !utilCheckDir(session, name) && utilConfirmDir(session, name))
        utilCreateDir(session, name);
    auto* f = new (std::nothrow) NB_FILE_TAG;
    if (!f) return nullptr;
    f->session = session;
    f->name = _strdup(name);
    f->buffer = static_cast<char*>(std::malloc(kBufferSize));
    const bool exists = GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
    if (f->name && f->buffer) f->stream = std::fopen(name, ModeFor(flags, exists));
    if (!f->stream) {
        Free(f);
        return nullptr;
    }
    std::setvbuf(f->stream, f->buffer, _IOFBF, kBufferSize);
    if (flags & NB_APPEND) std::fseek(f->stream, 0, SEEK_END);
    return f;
}

int LKAPI nb_close(NB_FILE* f) {
    if (!f) return -1;
    const int flushed = std::fflush(f->stream);
    std::setvbuf(f->stream, nullptr, _IONBF, 0);
    const int closed = std::fclose(f->stream);
    Free(f);
    // A failed flush lost data even when the close itself succeeds.
    return flushed != 0 ? -1 : closed;
}

uint16_t LKAPI nb_read(void* buffer, uint16_t element_size, uint32_t count, NB_FILE* f) {
    if (!f || !buffer) return 0;
    return static_cast<uint16_t>(std::fread(buffer, element_size, count, f->stream));
}

uint16_t LKAPI nb_write(const void* buffer, uint16_t element_size, uint32_t count, NB_FILE* f) {
    if (!f || !buffer) return 0;
    const size_t written = std::fwrite(buffer, element_size, count, f->stream);
    if (written < count && f->write_error == 1) {
        f->write_error = kReported;
        char text[512];
        const std::string format = lk::LoadText(f->session, lk::kStrCannotWrite);
        std::snprintf(text, sizeof text, format.c_str(), f->name);
        udllReportError(nullptr, 0, 0, 0x20, text, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    return static_cast<uint16_t>(written);
}

long LKAPI nb_tell(NB_FILE* f) {
    return f ? std::ftell(f->stream) : -1;
}

int LKAPI nb_seek(NB_FILE* f, long offset, uint16_t origin) {
    if (!f) return -1;
    // A relative seek counts from the position the caller sees, before the buffer is dropped.
    if (origin == SEEK_CUR) {
        const long here = std::ftell(f->stream);
        if (here < 0) return -1;
        offset += here;
        origin = SEEK_SET;
    }
    std::fflush(f->stream);
    return std::fseek(f->stream, offset, origin);
}

char* LKAPI nb_gets(char* buffer, int size, NB_FILE* f) {
    return f ? std::fgets(buffer, size, f->stream) : nullptr;
}
int LKAPI nb_puts(const char* text, NB_FILE* f) {
    return f ? std::fputs(text, f->stream) : -1;
}
int LKAPI nb_flush(NB_FILE* f) {
    return f ? std::fflush(f->stream) : 0;
}
int LKAPI nb_fileno(NB_FILE* f) {
    return f ? _fileno(f->stream) : -1;
}
int LKAPI nb_errclr(NB_FILE* f) {
    if (!f) return -1;
    std::clearerr(f->stream);
    return 0;
}
int LKAPI nb_error(NB_FILE* f) {
    return f ? std::ferror(f->stream) : 1;
}
const char* LKAPI nb_name(NB_FILE* f) {
    return f ? f->name : nullptr;
}
int LKAPI nb_filbuf(NB_FILE* f) {
    return f ? _filbuf(f->stream) : -1;
}
int LKAPI nb_flsbuf(int character, NB_FILE* f) {
    return f ? _flsbuf(character, f->stream) : -1;
}
int LKAPI nb_fgetc(NB_FILE* f) {
    return std::fgetc(f->stream);
}
int LKAPI nb_fputc(int character, NB_FILE* f) {
    return std::fputc(character, f->stream);
}
int LKAPI nb_fungetc(int character, NB_FILE* f) {
    return std::ungetc(character, f->stream);
}
int LKAPI nb_purgefile(uint32_t, uint32_t) {
    return -1;
}

uint16_t LKAPI StrSrchStorage(STRSRCH_HANDLE automaton, NB_FILE* stream, uint32_t* size) {
    if (!stream) return lk::StrSrchSave(automaton, nullptr, size);
    NbStream out(stream);
    return lk::StrSrchSave(automaton, &out, size);
}

uint16_t LKAPI StrSrchRestore(STRSRCH_HANDLE* out, NB_FILE* stream) {
    if (out) *out = nullptr;
    if (!stream) return STRSRCH_ERR_STREAM;
    NbStream in(stream);
    return lk::StrSrchLoad(out, in);
}

}  // extern "C"
