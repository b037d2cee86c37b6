// Help topics from control ids and id maps.
#include <gtest/gtest.h>

#include <cstdint>

#include "help_topics.h"

namespace {

TEST(HelpTopicsTest, MapsGiveTopicsAndBadMapsAreIgnored) {
    const std::uint32_t two[] = {2, 1001, 77, 0};
    const std::uint32_t three[] = {3, 5, 6, 99, 1001, 88, 99, 0};
    const std::uint32_t zero[] = {0, 1001, 77, 0};
    const std::uint32_t one[] = {1, 1001, 77, 0};
    struct Case {
        const std::uint32_t* map;
        std::uint32_t control;
        std::uint32_t topic;
    } cases[] = {
        {nullptr, 1001, 0x503E9}, {two, 1001, 0x5004D},  {two, 1002, 0x503EA}, {three, 1001, 0x50058},
        {three, 5, 0x50006},      {zero, 1001, 0x503E9}, {one, 1001, 0x503E9},
    };
    for (const auto& c : cases) EXPECT_EQ(lkmutili::HelpTopic(c.control, c.map), c.topic) << c.control;
}

}  // namespace
