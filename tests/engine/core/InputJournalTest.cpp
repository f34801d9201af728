// The input journal: every kind of record reads back as it was written, and a journal with a
// damaged line is refused with its file and line.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/InputJournal.h"
#include "support/TempFolder.h"

namespace {

using namespace engine;

// Checks the journal at two levels. Single events are formatted to a line of text, parsed back and
// compared for exact equality, with the frame number carried along. Then a writer produces a whole
// file, which is loaded, spoiled by one appended line and loaded again to see that it is refused
// as a whole.
TEST(InputJournal, EveryRecordReadsBackAsItWasWritten) {
    InputEvent wheel = InputEvent::pointer(InputEvent::Type::Wheel, {12.5f, -3.25f});
    // 0.1 has no exact binary form, so the exact comparison below holds only if enough digits are
    // written.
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
        EXPECT_TRUE(back == event) << formatJournalEvent(42, event);
    }
    // Fields are separated by spaces, so typed text must not break the line or vanish when empty.
    // "%41" would come back as "A" if percent codes were decoded without the percent sign itself
    // being escaped.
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
        // The writer lives only in this block, so it is destroyed before the file is read and
        // appended to.
        std::string error;
        std::optional<InputJournalWriter> writer = InputJournalWriter::open(path, &error);
        ASSERT_TRUE(writer) << error;
        writer->frame(1, 0, {});
        writer->frame(2, 1.0 / 60, {InputEvent::keyDown(Key::Enter)});
    }
    std::string error;
    std::optional<InputJournal> journal = InputJournal::load(path, &error);
    ASSERT_TRUE(journal) << error;
    EXPECT_EQ(journal->lastFrame(), 2);
    // Compared exactly, so the step must survive as a full double.
    EXPECT_EQ(journal->stepOf(2), 1.0 / 60);
    ASSERT_NE(journal->eventsOf(2), nullptr);
    EXPECT_EQ(journal->eventsOf(2)->at(0).key, Key::Enter);

    // Shaped like an event record but with a key name that does not exist. It follows four written
    // lines, hence the 5 in the error.
    std::ofstream(path, std::ios::app) << "event 3 KeyDown 0 0 0 0 NoSuchKey 0 0 A -\n";
    EXPECT_FALSE(InputJournal::load(path, &error));
    EXPECT_EQ(error, path + ":5: not a journal line");
    EXPECT_FALSE(InputJournal::load(folder / "missing", &error));
}

}  // namespace
