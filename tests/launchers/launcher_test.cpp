// The fax launchers, run as real programs beside a probe that stands in for their targets.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "process_start.h"
#include "temp_dir.h"

namespace {

// The two folders are string literals passed in by the build, so a binary compiled for another
// tree would look for the launchers and the probe in the wrong place.
const std::string kBin = LK_BIN_DIR;
const std::string kProbe = std::string(LK_PEER_DIR) + "\\launch_probe.exe";

struct Outcome {
    DWORD exit_code;
    std::string child_command_line;  // empty when the probe did not run
};

// gtest builds a new fixture for each TEST_F, so one test never sees another's files. Rows of a
// table inside one test do share the folder.
class Launcher : public ::testing::Test {
protected:
    // Copies |launcher| into the test folder as |as_name|, and the probe as |target| (if any).
    void Place(const std::string& launcher, const std::string& as_name, const std::string& target) {
        // FALSE lets the copy overwrite, which the second row of a table needs when it places
        // TLVIEW.exe again. A failed ASSERT leaves Place but not the test that called it.
        ASSERT_TRUE(CopyFileA((kBin + "\\" + launcher).c_str(), (m_dir / as_name).c_str(), FALSE));
        if (!target.empty()) {
            ASSERT_TRUE(CopyFileA(kProbe.c_str(), (m_dir / target).c_str(), FALSE));
        }
    }

    // Runs a placed program to its end and gathers both results: the exit code from the process
    // handle, the command line from the file the probe leaves.
    Outcome Start(const std::string& name, const std::string& arguments, int probe_exit) {
        const std::string out = m_dir / "probe.txt";
        // Without this, the record of an earlier row would pass for the output of a probe that
        // never ran.
        DeleteFileA(out.c_str());
        // Set in the test's own environment, because the probe is a grandchild and gets the two
        // values only by inheritance through the launcher.
        SetEnvironmentVariableA("LK_PROBE_OUT", out.c_str());
        SetEnvironmentVariableA("LK_PROBE_EXIT", std::to_string(probe_exit).c_str());
        PROCESS_INFORMATION process{};
        EXPECT_TRUE(lktest::StartProcess(
            "\"" + (m_dir / name) + "\"" + (arguments.empty() ? "" : " " + arguments), &process));
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
        // None of the tests expects 0xDEAD, so a failed query cannot look like a pass.
        DWORD code = 0xDEAD;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        const auto bytes = lktest::ReadFileBytes(out);
        return {code, std::string(bytes.begin(), bytes.end())};
    }

    lktest::TempDir m_dir;
};

TEST_F(Launcher, StartsItsTargetWithExactlyItsArgumentsAndReturnsItsExitCode) {
    const struct {
        const char* launcher;
        const char* target;
        const char* arguments;
        int exit_code;
    } cases[] = {
        {"TLVIEW.exe", "TLFV32.EXE", "/p doc.fax", 3},
        {"TLVIEW.exe", "TLFV32.EXE", "  \"a b.fax\"  x", 0},
        {"TLCOVER.exe", "TLFCV32.EXE", "/n cover.cov", 250},
    };
    for (const auto& c : cases) {
        Place(c.launcher, c.launcher, c.target);
        const Outcome run = Start(c.launcher, c.arguments, c.exit_code);
        EXPECT_EQ(run.exit_code, static_cast<DWORD>(c.exit_code)) << c.launcher;
        std::string expected = c.arguments;
        // For the second row find_first_not_of gives 2, so the two leading blanks go, while the
        // two before x stay and must arrive unchanged.
        expected.erase(0, expected.find_first_not_of(' '));
        EXPECT_EQ(run.child_command_line, expected) << c.launcher;
    }
}

TEST_F(Launcher, EmptyArgumentsReachTheTargetAsItsOwnPath) {
    Place("TLVIEW.exe", "TLVIEW.exe", "TLFV32.EXE");
    const Outcome run = Start("TLVIEW.exe", "", 0);
    EXPECT_EQ(run.exit_code, 0u);
    // Windows gives a program started with an empty command line its own path; Wine quotes it.
    std::string seen = run.child_command_line;
    // Strips one pair of quotes, so the quoted and the bare form of the path compare equal.
    if (seen.size() >= 2 && seen.front() == '"' && seen.back() == '"') seen = seen.substr(1, seen.size() - 2);
    EXPECT_EQ(seen, m_dir / "TLFV32.EXE");
}

TEST_F(Launcher, ReplacementCountsCharactersNotNames) {
    // VIEW.EXE has the same eight characters as FV32.EXE, so the whole name is replaced although
    // it lacks the usual TL in front.
    Place("TLVIEW.exe", "VIEW.EXE", "FV32.EXE");
    const Outcome run = Start("VIEW.EXE", "x", 5);
    EXPECT_EQ(run.exit_code, 5u);
    EXPECT_EQ(run.child_command_line, "x");
}

TEST_F(Launcher, FailsWithOneWhenNothingSensibleCanBeStarted) {
    const struct {
        const char* launcher;
        const char* as_name;
        const char* why;
    } cases[] = {
        {"TLVIEW.exe", "TLVIEW.exe", "target missing"},
        {"TLCOVER.exe", "TLCOVER.exe", "target missing"},
        {"TLVIEW.exe", "TLFV32.EXE", "a copy under its target's name would start itself"},
    };
    for (const auto& c : cases) {
        // The empty target means no probe is placed. The last row leaves a TLFV32.EXE in the
        // shared folder, so it has to stay after the first row, which needs that file to be
        // absent.
        Place(c.launcher, c.as_name, "");
        const Outcome run = Start(c.as_name, "/p doc.fax", 0);
        EXPECT_EQ(run.exit_code, 1u) << c.why;
        EXPECT_EQ(run.child_command_line, "") << c.why;
    }
}

}  // namespace
