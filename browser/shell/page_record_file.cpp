#include "page_record_file.h"

#include <objbase.h>
#include <ole2.h>

#include <algorithm>

#include "framework/text.h"

namespace {
constexpr size_t kWriteBlock = 512;
}  // namespace

std::string WritePageRecordFile(const CLSID& clsid, const PageRecord& record) {
    char folder[MAX_PATH] = {}, path[MAX_PATH] = {};
    if (!::GetTempPathA(sizeof folder, folder) || !::GetTempFileNameA(folder, "afx", 0, path)) return {};
    IStorage* storage = nullptr;
    if (FAILED(::StgCreateDocfile(WideText(path).c_str(),
                                  STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE | STGM_CREATE, 0,
                                  &storage))) {
        ::DeleteFileA(path);
        return {};
    }
    bool written = SUCCEEDED(::WriteClassStg(storage, clsid));
    IStream* stream = nullptr;
    if (written && SUCCEEDED(storage->CreateStream(
                       L"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream))) {
        CArchive archive;
        WritePageRecord(archive, record);
        const auto& bytes = archive.Bytes();
        for (size_t at = 0; at < bytes.size() && written; at += kWriteBlock) {
            const ULONG chunk = static_cast<ULONG>(std::min(kWriteBlock, bytes.size() - at));
            ULONG done = 0;
            written = SUCCEEDED(stream->Write(bytes.data() + at, chunk, &done)) && done == chunk;
        }
        stream->Release();
    } else {
        written = false;
    }
    written = written && SUCCEEDED(storage->Commit(STGC_DEFAULT));
    storage->Release();
    if (!written) {
        ::DeleteFileA(path);
        return {};
    }
    return path;
}
