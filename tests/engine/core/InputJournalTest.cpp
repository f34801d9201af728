// The input journal: every kind of record reads back as it was written, and a journal with a
// damaged line is refused with its file and line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/core/InputJournal.h"
#include "support/LogCapture.h"
#include "support/Succeeded.h"
#include "support/TempFolder.h"

namespace {

using namespace engine;

TEST(InputJournal, EveryRecordReadsBackAsItWasWritten) {
    InputEvent wheel = InputEvent::pointer(InputEvent::Type::Wheel, {12.5f, -3.25f});
    // Like 719.99994 below, -0.1 has no exact binary form, so the journal must write enough digits
    // for the very same float to come back.
    wheel.value = -0.1f;
    InputEvent text;
    text.type = InputEvent::Type::Text;
    const InputEvent cases[] = {
        InputEvent::pointer(InputEvent::Type::PointerDown, {719.99994f, 1280.0001f}, 3),
        InputEvent::pointer(InputEvent::Type::SecondaryClick, {0, 0}),
        wheel,
        InputEvent::keyDown(Key::Tab, ShiftHeld | CtrlHeld, true),
        InputEvent::keyUp(Key::F12),
        InputEvent::padButton(PadButton::RightTrigger, false),
    };
    for (const InputEvent& event : cases) {
        std::int64_t frame = 0;
        InputEvent back;
        ASSERT_TRUE(parseJournalEvent(formatJournalEvent(42, event), frame, back))
            << formatJournalEvent(42, event);
        EXPECT_EQ(frame, 42);
        // Whole events are compared, so a field lost on the way fails here even if the line
        // parsed.
        EXPECT_TRUE(back == event) << formatJournalEvent(42, event);
    }
    // Texts that could upset a line of fields parted by spaces: an empty one, a lone dash that
    // must not be taken for it, spaces and tabs, bytes beyond ASCII, and "%41", which must not
    // come back as "A".
    for (const char* typed : {"", "-", "a b", "100%", "héllo\tdone", "%41"}) {
        text.text = typed;
        std::int64_t frame = 0;
        InputEvent back;
        ASSERT_TRUE(parseJournalEvent(formatJournalEvent(1, text), frame, back)) << typed;
        EXPECT_EQ(back.text, typed);
    }
}

TEST(InputJournal, ADamagedJournalIsRefusedWithItsLine) {
    testing_support::TempFolder folder;
    const std::string path = folder / "run.journal";
    {
        // The block ends the writer before the file is loaded. finish() is not called, so the
        // journal has to be complete once the writer is gone.
        Result<InputJournalWriter> writer = InputJournalWriter::open(path);
        ASSERT_TRUE(writer) << writer.error();
        writer->frame(1, 0, {});
        writer->frame(2, 1.0 / 60, {InputEvent::keyDown(Key::Enter)});
    }
    Result<InputJournal> journal = InputJournal::load(path);
    ASSERT_TRUE(journal) << journal.error();
    EXPECT_EQ(journal->lastFrame(), 2);
    // Compared exactly, not nearly: a replay needs the same step, so the double must survive being
    // written as text.
    EXPECT_EQ(journal->stepOf(2), 1.0 / 60);
    ASSERT_NE(journal->eventsOf(2), nullptr);
    EXPECT_EQ(journal->eventsOf(2)->at(0).key, Key::Enter);

    // The writer left four lines, so this one is the fifth, the number expected in the error. One
    // bad line at the end refuses the whole journal; the good frames before it are not handed out.
    std::ofstream(path, std::ios::app) << "event 3 KeyDown 0 0 0 0 NoSuchKey 0 0 A -\n";
    const Result<InputJournal> damaged = InputJournal::load(path);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().message, path + ":5: not a journal line");
    EXPECT_FALSE(InputJournal::load(folder / "missing"));
}

// What is not a journal is refused at once, with the reason and, for a bad line, its number:
// a device (before, /dev/zero was read without end), a pipe, a file larger than any journal,
// a line longer than any journal line.
TEST(InputJournal, ADeviceAPipeAndOversizedJournalsAreRefused) {
    testing_support::TempFolder folder;
    // Nobody opens the other end of the pipe, so a plain blocking open for reading would hang the
    // test instead of failing it.
    const std::string fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = folder / "huge.journal";
    std::ofstream(huge).close();
    // One byte over the limit, set by resizing so that the test need not write the contents.
    std::filesystem::resize_file(huge, maxJournalBytes + 1);
    const std::string longLine = folder / "long.journal";
    std::ofstream(longLine) << "# journal\nframe 1 0\n"
                            << std::string(maxJournalLineBytes + 1, '9') << "\nframe 2 0\n";
    struct Case {
        std::string path;
        std::string error;
    };
    for (const Case& c : {Case{"/dev/zero", "/dev/zero: not a regular file"},
                          Case{fifo, fifo + ": not a regular file"},
                          Case{folder / "none", folder / "none" + ": cannot be read"},
                          Case{huge, huge + ": larger than 256 MB"},
                          Case{longLine, longLine + ":3: a line of 16385 bytes"}}) {
        const Result<InputJournal> refused = InputJournal::load(c.path);
        ASSERT_FALSE(refused) << c.path;
        // Only the start is compared, as a message may go on with further detail.
        EXPECT_EQ(refused.error().message.substr(0, c.error.size()), c.error);
    }
}

// A journal that cannot be written says so (before, /dev/full lost it without a word), and
// a link in the journal's place is not followed.
TEST(InputJournal, AJournalThatCannotBeWrittenSaysSo) {
    testing_support::LogCapture log;
    // Opening /dev/full succeeds; it is each write that fails for want of space. The error can
    // therefore show only once frames are written.
    Result<InputJournalWriter> full = InputJournalWriter::open("/dev/full");
    ASSERT_TRUE(full) << full.error();
    for (int frame = 1; frame <= 3; ++frame) {
        full->frame(frame, 0.01, {InputEvent::keyDown(Key::Enter)});
    }
    // Asked before finish(), so the writer must notice the failure while frames are still coming;
    // finish() then returns that same message.
    ASSERT_TRUE(full->failure());
    const Result<void> finished = full->finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().message, *full->failure());
    EXPECT_NE(full->failure()->find("No space left on device"), std::string::npos);
    EXPECT_TRUE(
        log.contains(LogKind::Error, "--record: the journal /dev/full could not be written"));

    testing_support::TempFolder folder;
    const std::string outside = folder / "outside";
    std::ofstream(outside) << "kept";
    std::filesystem::create_symlink(outside, folder / "run.journal");
    const Result<InputJournalWriter> linked = InputJournalWriter::open(folder / "run.journal");
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().message, folder / "run.journal" + ": a link is not followed");
    std::ifstream in(outside);
    std::string kept;
    in >> kept;
    // The linked file still has its text, so the refusal came before anything was truncated or
    // written through the link.
    EXPECT_EQ(kept, "kept");

    Result<InputJournalWriter> fine = InputJournalWriter::open(folder / "ok.journal");
    ASSERT_TRUE(fine) << fine.error();
    // After the refusals, a plain path has to work from open to load, even for a journal whose one
    // frame has no events.
    fine->frame(1, 0.01, {});
    EXPECT_TRUE(fine->finish());
    EXPECT_TRUE(testing_support::succeeded(InputJournal::load(folder / "ok.journal")));
}

}  // namespace
