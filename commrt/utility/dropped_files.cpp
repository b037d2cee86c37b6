// Names of files dropped on a host window, through the utility library's drag-query wrapper.
#include <windows.h>

#include "lkutil.h"
#include "module_state.h"

namespace {

// Turns a drop handle into a list of file names, using a query function fetched by ordinal from
// the utility library. GetDroppedFiles asks for the count, then adds each name to a new list. The
// list is handed out only when complete, and the caller then owns it; otherwise the output stays
// null, with 0 for nothing to query and -1 for a null output pointer or a list failure.
constexpr WORD kDragQueryOrdinal = 5011;
constexpr UINT kNameBytes = 260;
constexpr UINT kCountQuery = 0xFFFFFFFF;

using DragQuery = UINT(WINAPI*)(HDROP, UINT, LPSTR, UINT);

DragQuery Wrapper() {
    HMODULE utility = GetModuleHandleA("lkmutili.dll");
    if (!utility) utility = LoadLibraryA("lkmutili.dll");  // kept for the life of the process
    return utility ? reinterpret_cast<DragQuery>(GetProcAddress(utility, MAKEINTRESOURCEA(kDragQueryOrdinal)))
                   : nullptr;
}

}  // namespace

extern "C" int LKAPI GetDroppedFiles(SESSION_RECORD* session, HDROP drop, LIST_HANDLE* out) {
    if (!out) return -1;
    *out = nullptr;
    DragQuery query = Wrapper();
    if (!query || !drop) return 0;
    const UINT count = query(drop, kCountQuery, nullptr, 0);
    if (count == 0) return 0;
    LIST_HANDLE list = ListCreateList();
    if (!list) return -1;
    for (UINT i = 0; i < count; ++i) {
        char name[kNameBytes] = {};
        const UINT length = query(drop, i, name, sizeof name);
        // This limit keeps the stored item inside name whatever length the query reports.
        const UINT kept = length < sizeof name ? length : sizeof name - 1;
        if (ListAddItem(list, LIST_LAST, name, kept, nullptr) != LIST_OK) {
            ListDestroyList(list);
            const std::string what = lk::LoadText(session, lk::kStrAcceptDroppedFiles);
            utilReportError(session, MB_ICONSTOP, lk::kStrNoMemory, what.c_str());
            return -1;
        }
    }
    *out = list;
    return static_cast<int>(count);
}
