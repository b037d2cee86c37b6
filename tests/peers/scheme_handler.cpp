// A URL-scheme handler program that records what it was given: its arguments as its run time
// split them and, for "/MapFile:pid:handle", the request block it takes over. The record goes
// to the file that LK_SCHEME_HANDLER_RECORD names, written whole under its name at the end.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kBlockSize = 1828;
constexpr size_t kUrlField = 16, kResultField = 1820;

struct SectionBasicInformation {
    PVOID base;
    ULONG attributes;
    LARGE_INTEGER size;
};
using QuerySection = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

unsigned Word(const unsigned char* block, size_t offset) {
    return block[offset] | block[offset + 1] << 8 | block[offset + 2] << 16 |
           static_cast<unsigned>(block[offset + 3]) << 24;
}

// Takes the block over as a real ftp program would: duplicates the browser's handle, maps it,
// reads the request and answers in the result word.
std::string TakeOver(const char* argument) {
    unsigned long pid = 0;
    unsigned long long value = 0;
    if (std::sscanf(argument, "/MapFile:%lu:%llu", &pid, &value) != 2) return "block=unreadable\n";
    HANDLE browser = ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
    if (!browser) return "block=no process\n";
    HANDLE mapping = nullptr;
    const BOOL duplicated =
        ::DuplicateHandle(browser, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value)),
                          ::GetCurrentProcess(), &mapping, 0, FALSE, DUPLICATE_SAME_ACCESS);
    ::CloseHandle(browser);
    if (!duplicated) return "block=not duplicated\n";
    std::string record;
    SectionBasicInformation info{};
    auto query = reinterpret_cast<QuerySection>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySection")));
    if (query && query(mapping, 0, &info, sizeof info, nullptr) == 0)
        record += "size=" + std::to_string(info.size.QuadPart) + "\n";
    auto* block = static_cast<unsigned char*>(::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kBlockSize));
    if (block) {
        record += "window=" + std::to_string(Word(block, 0)) + "\n";
        record += "version=" + std::to_string(Word(block, 4)) + "\n";
        record += "values=" + std::to_string(Word(block, 8)) + "," + std::to_string(Word(block, 12)) + "\n";
        record += "url=" +
                  std::string(reinterpret_cast<const char*>(block + kUrlField),
                              strnlen(reinterpret_cast<const char*>(block + kUrlField), 1024)) +
                  "\n";
        record += "result=" + std::to_string(Word(block, kResultField)) + "\n";
        record += "reserved=" + std::to_string(Word(block, kBlockSize - 4)) + "\n";
        const unsigned answer = 1;
        std::memcpy(block + kResultField, &answer, sizeof answer);
        ::UnmapViewOfFile(block);
    }
    ::CloseHandle(mapping);
    return record;
}

}  // namespace

int main(int argc, char** argv) {
    std::string record = "argc=" + std::to_string(argc) + "\n";
    for (int i = 1; i < argc; ++i) record += "arg=" + std::string(argv[i]) + "\n";
    if (argc == 2 && std::strncmp(argv[1], "/MapFile:", 9) == 0) record += TakeOver(argv[1]);
    const char* path = std::getenv("LK_SCHEME_HANDLER_RECORD");
    if (!path) return 1;
    const std::string partial = std::string(path) + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) return 1;
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
    return ::MoveFileExA(partial.c_str(), path, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
