// The page's form controls. Until the form side's classes are in, a page shows no controls and
// its form tags lay out as text flow only.
#include "html_renderer.h"

std::unique_ptr<CHtmlFormControls> CreateFormControls(CHtmlRenderer& renderer) {
    return std::make_unique<CHtmlFormControls>(renderer);
}
