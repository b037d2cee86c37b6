// Blocks of memory that travel between processes. A block is a file mapping; the sender hands
// the receiver a handle duplicated into the receiver's process, and that handle (a 32-bit
// value) is what travels in a message. Whoever holds a handle owns one reference; the memory
// goes when the last one is closed, so a process that dies frees only its own reference.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>

namespace lk {

class SharedBlock {
public:
    SharedBlock() = default;
    ~SharedBlock() { Reset(); }
    SharedBlock(SharedBlock&& other) noexcept { *this = std::move(other); }
    SharedBlock& operator=(SharedBlock&& other) noexcept {
        if (this != &other) {
            Reset();
            std::swap(m_mapping, other.m_mapping);
            std::swap(m_view, other.m_view);
        }
        return *this;
    }
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // A new zero-filled block of size bytes.
    static SharedBlock Create(uint32_t size) {
        SharedBlock block;
        const uint64_t total = uint64_t{size} + sizeof(Header);
        block.m_mapping =
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(total >> 32),
                               static_cast<DWORD>(total), nullptr);
        if (!block.m_mapping) return block;
        block.m_view = static_cast<Header*>(MapViewOfFile(block.m_mapping, FILE_MAP_WRITE, 0, 0, 0));
        if (!block.m_view) {
            block.Reset();
            return block;
        }
        block.m_view->magic = kMagic;
        block.m_view->size = size;
        return block;
    }

    // Takes over a handle that a sender duplicated into this process. Anything that is not one
    // of our blocks, or is smaller than it claims, gives an empty block.
    static SharedBlock Adopt(uint32_t token) {
        SharedBlock block;
        HANDLE mapping = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(token));
        if (!mapping) return block;
        void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
        if (!view) return block;
        MEMORY_BASIC_INFORMATION info{};
        const bool fits =
            VirtualQuery(view, &info, sizeof info) == sizeof info && info.RegionSize >= sizeof(Header);
        auto* header = static_cast<Header*>(view);
        if (!fits || header->magic != kMagic || info.RegionSize - sizeof(Header) < header->size) {
            UnmapViewOfFile(view);
            return block;
        }
        block.m_mapping = mapping;
        block.m_view = header;
        return block;
    }

    // A handle to this block that is valid in the process of window, or 0.
    uint32_t GiveTo(HWND window) const {
        DWORD pid = 0;
        if (!m_mapping || !GetWindowThreadProcessId(window, &pid) || !pid) return 0;
        HANDLE target =
            GetCurrentProcessId() == pid ? GetCurrentProcess() : OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
        if (!target) return 0;
        HANDLE copy = nullptr;
        const BOOL ok =
            DuplicateHandle(GetCurrentProcess(), m_mapping, target, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
        if (target != GetCurrentProcess()) CloseHandle(target);
        return ok ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(copy)) : 0;
    }

    // Takes back a handle given to this very process that was never adopted.
    static void Discard(HWND window, uint32_t token) {
        DWORD pid = 0;
        if (!token || !GetWindowThreadProcessId(window, &pid)) return;
        HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(token));
        if (pid == GetCurrentProcessId()) {
            CloseHandle(handle);
            return;
        }
        HANDLE target = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
        if (!target) return;
        HANDLE none = nullptr;
        DuplicateHandle(target, handle, nullptr, &none, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
        CloseHandle(target);
    }

    explicit operator bool() const { return m_view != nullptr; }
    void* Data() const { return m_view ? m_view + 1 : nullptr; }
    uint32_t Size() const { return m_view ? m_view->size : 0; }

    // Hands the mapping and the view to a caller that keeps them in a plain record.
    std::pair<HANDLE, void*> Release() {
        std::pair<HANDLE, void*> out{m_mapping, Data()};
        m_mapping = nullptr;
        m_view = nullptr;
        return out;
    }
    // Frees what Release handed out.
    static void Free(HANDLE mapping, void* data) {
        if (data) UnmapViewOfFile(static_cast<Header*>(data) - 1);
        if (mapping) CloseHandle(mapping);
    }

private:
    struct Header {
        uint32_t magic;
        uint32_t size;
        uint64_t reserved;  // keeps the data 16-byte aligned
    };
    static constexpr uint32_t kMagic = 0x4B4C4253;

    void Reset() {
        if (m_view) UnmapViewOfFile(m_view);
        if (m_mapping) CloseHandle(m_mapping);
        m_view = nullptr;
        m_mapping = nullptr;
    }

    HANDLE m_mapping = nullptr;
    Header* m_view = nullptr;
};

}  // namespace lk
