// The log file: every entry with its time stamp, the last five runs kept, and a cap that
// stops a run logging without end from filling the disk.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/LogFile.h"
#include "support/TempFolder.h"

namespace {

using engine::EngineLog;
using engine::LogFile;

TEST(LogFile, KeepsTheLastFiveRunsWithTimeStamps) {
    testing_support::TempFolder folder;
    const std::string logs = folder / "state";
    for (int run = 1; run <= 7; ++run) {
        // Each new LogFile moves the earlier runs up by one number, and it closes at the end of
        // the loop body, so each run has a file of its own.
        LogFile file(logs);
        ASSERT_TRUE(file.isOpen());
        EngineLog::log("run " + std::to_string(run));
    }
    EngineLog::log("after the last run: in no file");
    const auto present = engine::readWholeFile(logs + "/kelvane.log");
    ASSERT_TRUE(present);
    // The whole file must match, not a part of it, so this also proves that neither run 6 nor the
    // line logged after the loop is in it.
    EXPECT_TRUE(std::regex_match(
        *present, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[Log\] run 7\n)")))
        << *present;
    for (int before = 1; before <= 4; ++before) {
        const auto earlier =
            engine::readWholeFile(logs + "/kelvane." + std::to_string(before) + ".log");
        ASSERT_TRUE(earlier) << before;
        // Run 7 is in the unnumbered file, so number 1 holds run 6 and number 4 holds run 3; runs
        // 1 and 2 are gone.
        EXPECT_NE(earlier->find("run " + std::to_string(7 - before) + "\n"), std::string::npos);
    }
    EXPECT_FALSE(engine::fileExists(logs + "/kelvane.5.log"));
}

TEST(LogFile, ErrorsKeepWhereTheyCameFromAndTheCapStopsTheFile) {
    testing_support::TempFolder folder;
    {
        LogFile file(folder.path(), "kelvane.log", 16000);
        // The echo setting is shared by the whole process: it is off to keep a thousand lines out
        // of the test's output and must be put back afterwards.
        EngineLog::setEchoToStderr(false);
        EngineLog::error("first error");
        // The text alone is 31 bytes, so a thousand lines come to 31000, well past the cap even
        // without time stamps.
        for (int i = 0; i < 1000; ++i) {
            EngineLog::log("a line that repeats without end");
        }
        EngineLog::setEchoToStderr(true);
    }
    const auto text = engine::readWholeFile(folder.path() + "/kelvane.log");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("[Error] first error\n"), std::string::npos);
    // The closing note is written on top of the cap; it takes 47 bytes, within the 64 allowed
    // here.
    EXPECT_LE(text->size(), 16000u + 64u);
    EXPECT_NE(text->find("... the log stops here: it reached 16000 bytes\n"), std::string::npos);
}

// A player's terminal: with notices off only the real problems show there, while the log
// file (a subscriber) still gets every entry.
TEST(EngineLog, NoticesCanStayOffTheTerminal) {
    std::vector<std::string> delivered;
    const auto id = engine::EngineLog::subscribe(
        [&delivered](const engine::LogEntry& e) { delivered.push_back(e.text); });
    engine::EngineLog::setEchoNotices(false);
    ::testing::internal::CaptureStderr();
    engine::EngineLog::log("autosaving to slot: 3");
    engine::EngineLog::warning("a real problem");
    engine::EngineLog::error("a worse one");
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    engine::EngineLog::setEchoNotices(true);
    // The subscriber holds a reference to the local list, so it must be removed before the test
    // returns, or a later entry would write to a dead vector.
    engine::EngineLog::unsubscribe(id);
    EXPECT_EQ(terminal, "[Warning] a real problem\n[Error] a worse one\n");
    EXPECT_EQ(delivered,
              (std::vector<std::string>{"autosaving to slot: 3", "a real problem", "a worse one"}));
}

}  // namespace
