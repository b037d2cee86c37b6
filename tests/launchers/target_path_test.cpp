/*
 * Checks, without starting a process, how a launcher's own path becomes the path of its target,
 * and when there is none. A single table pairs own paths with a target and the expected result,
 * where null stands for an empty optional.
 */
#include <gtest/gtest.h>

#include "target_path.h"

namespace {

TEST(TargetPath, ReplacesTheLastCharactersOfTheOwnPath) {
    const struct {
        const char* own;
        const launcher::Target* target;
        const char* expected;  // null: nothing is started
    } cases[] = {
        {"C:\\Fax\\TLVIEW.EXE", &launcher::kViewer, "C:\\Fax\\TLFV32.EXE"},
        {"C:\\Fax\\TLCOVER.EXE", &launcher::kCoverDesigner, "C:\\Fax\\TLFCV32.EXE"},
        {"C:\\Fax\\VIEW.EXE", &launcher::kViewer, "C:\\Fax\\FV32.EXE"},
        {"VIEW.EXE", &launcher::kViewer, "FV32.EXE"},
        {"IEW.EXE", &launcher::kViewer, nullptr},
        {"C:\\Fax\\TLFV32.EXE", &launcher::kViewer, nullptr},
        {"C:\\Fax\\tlfv32.exe", &launcher::kViewer, nullptr},
        {"C:\\Fax\\TLFCV32.EXE", &launcher::kCoverDesigner, nullptr},
    };
    // IEW.EXE has seven characters, one fewer than FV32.EXE, so nothing can be replaced. The
    // lower-case tlfv32.exe row shows that the comparison with the own name ignores case.
    for (const auto& c : cases) {
        const auto path = launcher::TargetPath(c.own, *c.target);
        if (c.expected) {
            ASSERT_TRUE(path) << c.own;
            EXPECT_EQ(*path, c.expected);
        } else {
            EXPECT_FALSE(path) << c.own << " gave " << path.value_or("");
        }
    }
}

}  // namespace
