// Help topics of dialog controls: the control id, or the topic an id map gives it, plus 0x50000.
// Windows-free.
#pragma once

#include <cstdint>

namespace lkmutili {

constexpr std::uint32_t kHelpTopicBase = 0x50000;

// The id map is {row length r, then rows of r values: control id, topic, ...}, ended by a row whose
// control id is 0. A row length below 2 holds no topics (and 0 would never move on): no map.
template <typename Value>
std::uint32_t HelpTopic(std::uint32_t controlId, const Value* idMap) {
    if (idMap && idMap[0] >= 2) {
        const auto rowLength = idMap[0];
        for (const Value* row = idMap + 1; row[0] != 0; row += rowLength) {
            if (row[0] == controlId) return static_cast<std::uint32_t>(row[1]) + kHelpTopicBase;
        }
    }
    return controlId + kHelpTopicBase;
}

}  // namespace lkmutili
