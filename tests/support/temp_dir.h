// A folder of its own for one test, removed with everything in it when the test ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lktest {

// Gives a test a new folder under the user's temporary path and deletes the whole tree in the
// destructor, so files in it have to be closed by then. The two free functions move whole files to
// and from byte vectors.
class TempDir {
public:
    TempDir() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        // CreateDirectoryA fails on a name that exists, so success claims the folder for this
        // object alone. Process 100 at tick 5000 tries lk796900, then lk796901.
        for (unsigned n = GetCurrentProcessId() * 7919u + GetTickCount();; ++n) {
            m_path = std::string(base) + "lk" + std::to_string(n);
            if (CreateDirectoryA(m_path.c_str(), nullptr)) break;
        }
    }
    ~TempDir() { RemoveTree(m_path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "\\" + name; }

private:
    static void RemoveTree(const std::string& dir) {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if (name == "." || name == "..") continue;
                const std::string path = dir + "\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(path);
                } else {
                    // DeleteFileA refuses a read-only file, so the attribute is cleared first.
                    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(path.c_str());
                }
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        // Works only on an empty folder, hence after the contents are gone and the search handle
        // is closed.
        RemoveDirectoryA(dir.c_str());
    }
    std::string m_path;
};

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    // Binary mode keeps line ends as they are; a file that can't be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace lktest
