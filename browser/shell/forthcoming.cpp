// Until the in-place frame is built, this entry point leaves the browser as it is.
#include "forthcoming.h"

int AddInPlaceToolBar(CFrameWnd*, CFrameWnd*, const std::string&, const UINT*, int) {
    return -1;
}
