// A participant's death and return.
#include "fx/PlayerDeathEffects.h"

#include <algorithm>
#include <array>
#include <utility>

#include "audio/SoundManager.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/scene/ComponentRegistry.h"
#include "game/ChatActors.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"

namespace fx {

namespace {

// Plays a participant's elimination as one frame-loop routine and reverses its visible state on
// return. A death request starts the routine and clears the alive flag at once, so the story state
// does not wait for the animation. The routine plays the icon animation or a screen glitch, then
// waits for the title bar sweep, then marks the victim offline. Overlapping deaths share one input
// blocker through a running count. Sound channels and clips are registered in start, before the
// routines refer to them by name.
engine::Handle<PlayerDeathEffects> instance;

// The hum starts first, the announcement comes with the sweep, and the name follows while the
// sweep is still moving.
constexpr const char* announcementChannel = "PlayerDeathFX_01";
constexpr const char* humChannel = "PlayerDeathFX_02";
constexpr const char* nameChannel = "PlayerDeathFX_03";

// The spoken names: the clip tag and the file under Audio/SFX/CharsNames/, first name and
// surname written together. Characters missing here die without a spoken name.
constexpr std::array<std::pair<const char*, const char*>, 9> spokenNames{{
    {"SFX_TAVIK", "TavikOrrel"},
    {"SFX_SOLENNE", "SolenneAubrec"},
    {"SFX_ISOBRA", "IsobraQuill"},
    {"SFX_CORLAN", "CorlanDreth"},
    {"SFX_WENNA", "WennaHale"},
    {"SFX_ROSKEL", "RoskelMarr"},
    {"SFX_SIVANNE", "SivanneOstry"},
    {"SFX_NADRIC", "NadricPell"},
    {"SFX_PLAYER", "RenHalloway"},
}};

// Builds the story flag from the actor's own tag, so a tag of ABC gives isAlive_ABC. Death writes
// 0 and return writes 1 under the same key.
std::string flagOf(const game::I_CommandActor& actor) {
    std::string flag = "isAlive_";
    flag.append(actor.getCmdNameTag());
    return flag;
}

// True only for NPCs. The player and a null pointer both give false, which keeps them away from
// the contact icon lookups.
bool isCharacter(game::I_CommandActor* actor) {
    return dynamic_cast<game::NPC*>(actor) != nullptr;
}

}  // namespace

PlayerDeathEffects* PlayerDeathEffects::Instance() {
    return instance.get();
}

void PlayerDeathEffects::awake() {
    engine::GameObject& self = gameObject();
    rayCastBlockerBgImg_ = engine::componentAt<engine::Image>(self, rayCastBlockerBgImgPath);
    titleBarLeft_ = engine::componentAt<engine::RectTransform>(self, titleBarLeftPath);
    titleBarRight_ = engine::componentAt<engine::RectTransform>(self, titleBarRightPath);
    // Has to follow the blocker lookup above, since setBlocking does nothing while the handle is
    // empty.
    setBlocking(false);
    instance = engine::Handle<PlayerDeathEffects>(this);
}

void PlayerDeathEffects::start() {
    if (audio::SoundManager* sound = audio::SoundManager::Instance()) {
        for (const char* channel : {announcementChannel, humChannel, nameChannel}) {
            sound->addChannel_SFX(channel, "SFXMain");
        }
        sound->loadAudioClip("Audio/SFX/participantEliminated", "SFX_participantEliminated", false);
        sound->loadAudioClip("Audio/SFX/hum01", "SFX_hum01", false);
        for (const auto& [tag, file] : spokenNames) {
            std::string path = "Audio/SFX/CharsNames/";
            path.append(file);
            sound->loadAudioClip(path, tag, false);
        }
    }
}

// Clears the shared handle only if it still points here, so destroying an older object does not
// unregister a newer one.
void PlayerDeathEffects::onDestroy() {
    if (instance.get() == this) {
        instance = {};
    }
}

bool PlayerDeathEffects::isBlocking() const {
    const engine::Image* blocker = rayCastBlockerBgImg_.get();
    return blocker != nullptr && blocker->enabled();
}

// The image's enabled state is the only record of blocking; isBlocking reads it back and reports
// false when there is no image.
void PlayerDeathEffects::setBlocking(bool block) {
    if (engine::Image* blocker = rayCastBlockerBgImg_.get()) {
        blocker->setEnabled(block);
    }
}

void PlayerDeathEffects::playerDeath(game::I_CommandActor* target) {
    if (target == nullptr) {
        return;
    }
    startRoutine(IE_playerDeath(Self(this), target), "PlayerDeathEffects.playerDeath");
    if (game::ScreenSeams* g = seams()) {
        g->setFlag(flagOf(*target), 0);
    }
}

void PlayerDeathEffects::resurrectPlayer(game::I_CommandActor* target) {
    if (target == nullptr) {
        return;
    }
    game::ScreenSeams* g = seams();
    if (g == nullptr) {
        return;
    }
    // The flag is written before the chat app is checked, so the return counts for the story even
    // without a chat screen.
    g->setFlag(flagOf(*target), 1);
    if (g->chatApp()) {
        g->chatApp()->setOnline_justGroupChatBackground(target);
        if (game::I_ContactBar* bar = g->chatApp()->contactBar();
            bar != nullptr && isCharacter(target)) {
            if (game::I_ContactIcon* icon = bar->getChatUserSelectionIcon(target)) {
                icon->sendToTop();
                icon->setStateToPlayerDeath(false);
            }
        }
    }
}

engine::Routine PlayerDeathEffects::IE_playerDeath(Self self, game::ActorRef target) {
    PlayerDeathEffects* effects = self.get();
    game::I_CommandActor* victim = target.get();
    game::ScreenSeams* g = game::seamsOf(self);
    if (effects == nullptr || victim == nullptr || g == nullptr) {
        co_return;
    }
    // Deaths played side by side share the blocker: it lifts when the last one ends.
    ++effects->running_;
    effects->setBlocking(true);
    // Copied before the first wait, because the victim may be gone by the time the sweep needs the
    // tag.
    const std::string tag = victim->getCmdNameTag();
    const bool isPlayer = dynamic_cast<game::Player*>(victim) != nullptr;
    engine::WeakRef<game::I_ContactIcon> icon;
    game::I_ContactBar* bar = g->chatApp() ? g->chatApp()->contactBar() : nullptr;
    if (bar != nullptr && isCharacter(victim)) {
        icon = bar->getChatUserSelectionIcon(victim);
    }
    if (bar != nullptr) {
        bar->scrollToTop();
    }
    // The icon is moved to the top before the bar opens, so the bar comes into view with the
    // victim already in place.
    if (game::I_ContactIcon* i = icon.get()) {
        i->sendToTop();
    }
    if (g->chatApp()) {
        g->chatApp()->openRightBar();
    }
    audio::SoundManager::playEffect(humChannel, "SFX_hum01");
    if (game::I_ContactIcon* i = icon.get()) {
        engine::Routine animation = i->animatePlayerDeath();
        co_await std::move(animation);
    } else if (g->screenFX()) {
        g->screenFX()->NPCDeathGlitch_in();
    }
    engine::Routine sweep = IE_slideTitleBars(self, isPlayer ? "PLAYER" : tag);
    co_await std::move(sweep);
    // The seams are fetched again, and the actor below too, because either may have disappeared
    // during the waits.
    if ((g = game::seamsOf(self)) != nullptr) {
        if (g->screenFX()) {
            g->screenFX()->NPCDeathGlitch_out(isPlayer ? 9.0f : 0.0f);
            g->screenFX()->playShortGlitch(6);
        }
        if (g->chatApp()) {
            if (game::I_CommandActor* v = target.get()) {
                g->chatApp()->setOffline_justGroupChatBackground(v);
            }
            g->chatApp()->closeRightBar();
        }
    }
    if (game::I_ContactIcon* i = icon.get()) {
        i->sendToBot();
    }
    // With two deaths running, the first to end brings the count from 2 to 1 and input stays
    // blocked; the second reaches 0 and lifts the blocker.
    if ((effects = self.get()) != nullptr && --effects->running_ <= 0) {
        effects->running_ = 0;
        effects->setBlocking(false);
    }
}

engine::Routine PlayerDeathEffects::IE_slideTitleBars(Self self, std::string targetTag) {
    if (self) {
        audio::SoundManager::playEffect(announcementChannel, "SFX_participantEliminated");
    }
    bool named = false;
    const auto place = [](engine::RectTransform* bar, float y) {
        if (bar != nullptr) {
            bar->anchoredPosition.y = y;
            bar->markChanged();
        }
    };
    // t grows by 0.2 a second whatever the frame rate, so the sweep lasts about five seconds. The
    // component is looked up anew each frame, and the sweep stops if it is gone.
    for (float t = 0; t < 1;) {
        PlayerDeathEffects* effects = self.get();
        if (effects == nullptr) {
            co_return;
        }
        // Reached about two seconds in, and the named flag keeps it to one playing. PLAYER becomes
        // SFX_PLAYER, which must match a tag loaded in start to be heard.
        if (t > 0.4f && !named) {
            named = true;
            std::string clip = "SFX_";
            clip.append(targetTag);
            audio::SoundManager::playEffect(nameChannel, clip);
        }
        const float c = effects->titleBarSlideCurve.evaluate(t);
        // The bars move in opposite directions: at curve value 0 the left is at 3000 and the right
        // at -3000, at 0.5 both are at 0, and at 1 they have swapped ends.
        place(effects->titleBarLeft_.get(), 3000 + (-3000 - 3000) * c);
        place(effects->titleBarRight_.get(), -3000 + (3000 + 3000) * c);
        t += 0.2f * static_cast<float>(engine::Time::deltaTime());
        co_await engine::nextFrame();
    }
    // The loop ends without drawing t = 1, so the bars are set exactly to their end positions
    // here.
    if (PlayerDeathEffects* effects = self.get()) {
        place(effects->titleBarLeft_.get(), -3000);
        place(effects->titleBarRight_.get(), 3000);
    }
}

void registerPlayerDeathEffectsComponents() {
    engine::ComponentRegistry::instance().add(
        "PlayerDeathEffects", [](const engine::PropertyReader& p) {
            auto effects = std::make_unique<PlayerDeathEffects>();
            p.read("rayCastBlockerBgImg", effects->rayCastBlockerBgImgPath);
            p.read("titleBarLeft", effects->titleBarLeftPath);
            p.read("titleBarRight", effects->titleBarRightPath);
            p.read("titleBarSlideCurve", effects->titleBarSlideCurve);
            return effects;
        });
}

}  // namespace fx
