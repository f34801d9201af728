// The director harness.
#include "game/DirectorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/core/Files.h"
#include "engine/core/Numbers.h"
#include "engine/core/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ChatActors.h"
#include "script/ScriptValues.h"
#include "support/FrameSteps.h"

namespace testing_support {

// Stands in for the actors and screens around a real director and records what it asks of them.
// The constructor sets the platform and registers the scene, boot builds it, and frames or
// runUntil move the story. ActorDouble notes spoken text, while ScreenDouble turns calls into
// lines such as "ChatApp.showChatPanel(MIRRA)" that tests compare. A double must also let the
// story go on, by reading the next line or releasing the command await, or the script stands
// still. The recorded lists share one mutex, which their readers take too.
bool ActorDouble::command(std::string_view cmd, const script::ScriptArgs& in,
                          script::ScriptOutput& out) {
    (void)out;
    // Exactly one text argument is taken. Any other command or argument list returns false, which
    // marks it as not handled.
    if ((cmd == "SAYS" || cmd == "AUTO_SAYS" || cmd == "HOLD") && in.size() == 1 &&
        script::isText(in[0])) {
        harness_->recordSaid(script::asText(in[0]));
        // HOLD is accepted and recorded but does not ask for the next line, so the script stays
        // there until something else moves it on.
        if (cmd != "HOLD") {
            game::Game::Instance()->readNextLine();
        }
        return true;
    }
    return false;
}

// Asks a temporary Game for the names the director looks for, so the scene follows that list
// without a copy of it here. The static keeps the result, and the Game is built just once.
const std::vector<std::string>& screenPartNames() {
    static const std::vector<std::string> names = game::Game().screenPartObjectNames();
    return names;
}

// One class plays many screens, so the name of the object tells them apart. Tests compare the
// whole string, so a change to the punctuation breaks them.
void ScreenDouble::call(const std::string& op, const std::string& args) {
    harness_->recordCall(gameObject().name() + "." + op + "(" + args + ")");
}

std::string ScreenDouble::number(float v) {
    return engine::formatFloat(v);
}

// The name of the object decides which loading part is reported. A double under a name other than
// these four reports nothing.
void ScreenDouble::start() {
    // The parts that load over frames report in once every object has woken.
    game::Game* director = game::Game::Instance();
    const std::string& name = gameObject().name();
    if (name == "ChatApp") {
        director->partLoaded(game::LoadingPart::ChatApp);
    } else if (name == "ImageViewer") {
        director->partLoaded(game::LoadingPart::ImageViewer);
    } else if (name == "MainMenu") {
        director->partLoaded(game::LoadingPart::MainMenu);
    } else if (name == "SoundManager") {
        director->partLoaded(game::LoadingPart::SoundManager);
    }
}

void ScreenDouble::showChatPanel(script::I_CommandActor* owner) {
    // Remembered for updateSaveFile, which writes the tag of the panel shown last.
    openPanel = owner;
    call("showChatPanel", tag(owner));
}

// Finishes without suspending, so a message takes no screen time of its own and the timing tests
// measure the director's delays. The text is taken by value because a coroutine may run after the
// caller's string is gone.
engine::Routine ScreenDouble::addChatMessage(script::I_CommandActor* chatOwner,
                                             script::I_CommandActor* messageOwner,
                                             std::string msg) {
    call("addChatMessage", tag(chatOwner) + "," + tag(messageOwner) + "," + msg);
    co_return;
}

engine::Routine ScreenDouble::addChatPicture(script::I_CommandActor* chatOwner,
                                             script::I_CommandActor* messageOwner,
                                             std::string imgName,
                                             std::shared_ptr<const engine::Picture> picture) {
    // The size comes from the decoded picture, so a "1x1" in the call proves that the file was
    // read and decoded. The picture must not be null.
    call("addChatPicture", tag(chatOwner) + "," + tag(messageOwner) + "," + imgName + "," +
                               std::to_string(picture->width) + "x" +
                               std::to_string(picture->height));
    co_return;
}

namespace {

// The player did what the story waits for: the release goes through the seams the
// director handed this screen, as the real screens' do.
void playerActed(const game::UsesScreenSeams& screen) {
    game::ScreenSeams* seams = screen.seams();
    // Leaves the helper on null, before the seams are used in the next line.
    ASSERT_NE(seams, nullptr) << "the director handed this screen no seams";
    // Choice, typing, sending and panel awaits are all released as the same kind, Command.
    seams->releaseAwait(game::Await::Command);
}

}  // namespace

// Joins the options behind the owner, as in "MIRRA,Yes,No", and adds ",ignore" when the result is
// not wanted. Without actAsPlayer the choice stays open.
void ScreenDouble::playerTypingChoice(script::I_CommandActor* chatOwner,
                                      const std::vector<std::string>& options, bool ignore) {
    std::string text = tag(chatOwner);
    for (const std::string& option : options) {
        text += "," + option;
    }
    call("playerTypingChoice", text + (ignore ? ",ignore" : ""));
    if (actAsPlayer) {
        // The result goes in before the release, so it is there when the story resumes and tests
        // it with CHOICE_IFRESULT.
        game::Game::Instance()->addChoiceResult(choiceToPick);
        playerActed(*this);
    }
}

// The resume calls come from the director, not from the player, so this one and the two below
// release the await whatever actAsPlayer says.
void ScreenDouble::resumeTypeAwaitUIReaction() {
    call("resumeTypeAwaitUIReaction");
    playerActed(*this);
}

// The flag is recorded but does not decide anything here: the await is released for false too,
// which lets the story go on after a skip.
void ScreenDouble::resumeSendAwaitUIReaction(bool release) {
    call("resumeSendAwaitUIReaction", release ? "true" : "false");
    playerActed(*this);
}

void ScreenDouble::resumePanelOpenAwaitUIReaction() {
    call("resumePanelOpenAwaitUIReaction");
    playerActed(*this);
}

void ScreenDouble::triggerPanelOpenAwaitUIReaction(script::I_CommandActor* owner) {
    call("triggerPanelOpenAwaitUIReaction", tag(owner));
    if (actAsPlayer) {
        // The panel opens before the release, so it is recorded ahead of whatever the story does
        // next.
        showChatPanel(owner);
        playerActed(*this);
    }
}

void ScreenDouble::triggerTypeAwaitUIReaction(script::I_CommandActor* chatOwner) {
    call("triggerTypeAwaitUIReaction", tag(chatOwner));
    if (actAsPlayer) {
        playerActed(*this);
    }
}

void ScreenDouble::triggerSendAwaitUIReaction(script::I_CommandActor* chatOwner) {
    call("triggerSendAwaitUIReaction", tag(chatOwner));
    if (actAsPlayer) {
        playerActed(*this);
    }
}

// With no panel opened yet, the field keeps the value the save came with.
void ScreenDouble::updateSaveFile(game::GameSave& save) {
    if (openPanel != nullptr) {
        save.currentlyOpenChatPanelTag = openPanel->getCmdNameTag();
    }
}

// The menu holds the script while it shows. A test has to hide it before the story can run.
void ScreenDouble::show(bool noSlideAnimation) {
    hidden = false;
    call("show", noSlideAnimation ? "noSlide" : "slide");
    game::Game::Instance()->setPauseCmdScript_forMainMenu(true);
}

// Records no call, unlike show; the hidden field is what tells a test about it.
void ScreenDouble::hide() {
    hidden = true;
    game::Game::Instance()->setPauseCmdScript_forMainMenu(false);
}

// Console text has a list of its own, so it is found with consoleHas and not with called.
void ScreenDouble::type(const std::string& msg) {
    harness_->recordConsole(msg);
}

// The fade takes no time: its length is recorded and the next line is read at once. The three
// variants below do the same, and without that read the script would stop at the fade.
void ScreenDouble::fadeToBlack(float t) {
    call("fadeToBlack", number(t));
    game::Game::Instance()->readNextLine();
}

// Both narrative times follow the length in the recorded arguments, separated by commas.
void ScreenDouble::fadeToBlack(float t, const game::NarrativeDateTime& from,
                               const game::NarrativeDateTime& to) {
    call("fadeToBlack",
         number(t) + "," + game::formatNarrativeTime(from) + "," + game::formatNarrativeTime(to));
    game::Game::Instance()->readNextLine();
}

void ScreenDouble::fadeToBlackWithGlitch(float t) {
    call("fadeToBlackWithGlitch", number(t));
    game::Game::Instance()->readNextLine();
}

void ScreenDouble::fadeToBlackWithGlitch(float t, const game::NarrativeDateTime& from,
                                         const game::NarrativeDateTime& to) {
    call("fadeToBlackWithGlitch",
         number(t) + "," + game::formatNarrativeTime(from) + "," + game::formatNarrativeTime(to));
    game::Game::Instance()->readNextLine();
}

// Lets the director fill a save and puts it on the harness's own shelf under the key "autosave",
// even if the options gave the director another store. The call is recorded last, so a test that
// waits for it finds the save in place.
void ScreenDouble::Autosave() {
    game::GameSave save;
    save.info.autosave = true;
    game::Game::Instance()->updateSaveFile(save);
    harness_->shelf.saves["autosave"] = save;
    call("Autosave");
}

// Counts each read, including one for a path that is not there, which returns null. A hit returns
// a copy, so changes to the loaded save do not reach the shelf.
std::shared_ptr<game::GameSave> SaveShelf::deSerializeGameSave(const std::string& path,
                                                               game::GameSettings*) {
    ++reads;
    auto it = saves.find(path);
    if (it == saves.end()) {
        return nullptr;
    }
    return std::make_shared<game::GameSave>(it->second);
}

DirectorHarness::DirectorHarness() : DirectorHarness(Options{}) {}

// The asset path and the preferences are built from folder, so folder has to be declared ahead of
// them in the class.
DirectorHarness::DirectorHarness(Options opts)
    : options(std::move(opts)), asset(folder / "data"), preferences(folder / "config/prefs.xml") {
    EXPECT_TRUE(engine::createFolder(asset + "/CommandScripts"));
    // The platform is static and holds pointers to members of this harness. It is set before a
    // scene exists, and the harness must outlive the director that uses it.
    game::Game::setPlatform({&preferences, asset, folder / "user",
                             options.saves != nullptr ? options.saves : &shelf,
                             std::string(KELVANE_RESOURCES_DIR)});
    // Nothing is built yet: buildScene runs when boot loads the scene.
    loop.registerScene("Scene_01_Smartphone", [this](engine::Scene& scene) { buildScene(scene); });
}

DirectorHarness::~DirectorHarness() = default;

void DirectorHarness::buildScene(engine::Scene& scene) {
    engine::GameObject& phone = scene.createRoot("Phone");
    // Kept inactive while it is filled, so that the actors do not wake before their tags, names
    // and paths below are set.
    phone.setActive(false);
    if (options.withActorContainer) {
        engine::GameObject& actors = phone.createChild("CommandScriptActors");
        engine::GameObject& panels = phone.createChild("Panels");
        for (const std::string& tag : options.actors) {
            // An object needs a name even if the tag is empty; the actor itself still receives the
            // empty tag.
            engine::GameObject& actor = actors.createChild(tag.empty() ? "unnamed" : tag);
            if (!options.storyActors) {
                actor.addComponent<ActorDouble>(this, tag);
                continue;
            }
            engine::GameObject& panel = panels.createChild(tag);
            panel.createChild("Title").addComponent<engine::Text>();
            panel.createChild("Background").addComponent<engine::Image>();
            game::ChatActorBase* base = nullptr;
            if (tag == "PLAYER") {
                // The tag picks the class: PLAYER, then a name that begins with GROUPCHAT, such as
                // GROUPCHAT01, and an NPC for the rest.
                base = &actor.addComponent<game::Player>();
            } else if (tag.starts_with("GROUPCHAT")) {
                base = &actor.addComponent<game::GroupChat>();
            } else {
                auto& npc = actor.addComponent<game::NPC>();
                if (tag == "RULE_BOT") {
                    // A character without points and without a conversation.
                    npc.APPoints = -1;
                    npc.hasConversation = false;
                }
                base = &npc;
            }
            // Made from the first letter of the tag: MIRRA is called "Mname".
            base->firstName = tag.empty() ? "" : tag.substr(0, 1) + "name";
            base->lastName = "Lastname";
            base->cmdNames_actorTag = tag;
            // The path must match the panel built above, for example "Phone/Panels/MIRRA/Title".
            base->chatOwnerTitleName = "Phone/Panels/" + tag + "/Title";
            base->chatBackground = "Phone/Panels/" + tag + "/Background";
        }
        // The sound manager is a script actor too, so a real one stands among the actors.
        auto sound = options.realParts.find("SoundManager");
        if (sound != options.realParts.end()) {
            sound->second(actors.createChild("SoundManager"));
        }
    }
    if (options.withScreenParts) {
        for (const std::string& name : screenPartNames()) {
            // A part that the test supplies as a real one gets no double, so two objects never
            // answer to the same name.
            if (!options.realParts.contains(name)) {
                phone.createChild(name).addComponent<ScreenDouble>(this);
            }
        }
    }
    engine::GameObject& director = scene.createRoot("Game");
    director.setActive(false);
    director.addComponent<game::Game>();
    // The tree wakes as a whole once built, as a scene file's does, the director last.
    phone.setActive(true);
    director.setActive(true);
}

// Ends each line with a newline and stores the script below the folder the director was given. An
// empty list writes an empty script, enough for a test that needs just a boot.
std::string DirectorHarness::writeScript(const std::string& name,
                                         const std::vector<std::string>& lines) {
    std::string content;
    for (const auto& line : lines) {
        content += line + "\n";
    }
    return folder.write("data/CommandScripts/" + name, content);
}

void DirectorHarness::boot() {
    loop.loadSceneImmediate("Scene_01_Smartphone");
}

void DirectorHarness::frames(int n) {
    runFrames(loop, n);
}

// The frame limit ends the wait for a story that stands still, so a test fails and does not hang.
bool DirectorHarness::runUntil(const std::function<bool()>& done, int maxFrames) {
    return runFramesUntil(loop, done, maxFrames);
}

// Neither the object nor the component is checked, so call this after boot and for a name that has
// a double, not a real part.
ScreenDouble& DirectorHarness::part(const std::string& objName) {
    return *loop.findObject(objName)->getComponent<ScreenDouble>();
}

// Returns a copy made under the lock, as calls and console do, so a test can walk through it while
// more is recorded.
std::vector<std::string> DirectorHarness::said() const {
    std::lock_guard lock(mutex_);
    return said_;
}

std::vector<std::string> DirectorHarness::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> DirectorHarness::console() const {
    std::lock_guard lock(mutex_);
    return console_;
}

// Matches a whole recorded call, arguments included; consoleHas is content with a part of a line.
bool DirectorHarness::called(const std::string& call) const {
    std::lock_guard lock(mutex_);
    return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
}

bool DirectorHarness::consoleHas(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(console_.begin(), console_.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// Text and time are added under one lock, so saidAt has the time of a text at the same index as
// said_. The clock is the unscaled one.
void DirectorHarness::recordSaid(std::string what) {
    std::lock_guard lock(mutex_);
    said_.push_back(std::move(what));
    saidAt.push_back(loop.clock().unscaledTime());
}

void DirectorHarness::recordCall(std::string what) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(what));
}

void DirectorHarness::recordConsole(std::string what) {
    std::lock_guard lock(mutex_);
    console_.push_back(std::move(what));
}

}  // namespace testing_support
