/*
 * Looks up the transfer code's texts by passing the id to LoadAppString.
 */
#include "transfer_parts.h"

#include "utilities.h"

namespace transfer_parts {

std::string TransferText(UINT id) {
    return LoadAppString(id);
}

}  // namespace transfer_parts
