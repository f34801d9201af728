// The settings panel.
#include "menus/GameSettingsMenu.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "audio/SoundManager.h"
#include "chat/ChatApp.h"
#include "chat/ChatMessage.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Host.h"
#include "engine/core/Log.h"
#include "game/Game.h"
#include "menus/ControlsPage.h"
#include "menus/MenuPanel.h"
#include "ui/HighContrast.h"
#include "ui/TextSize.h"

#ifndef KELVANE_VERSION
#error "KELVANE_VERSION must be defined by the build"
#endif

namespace menus {

namespace {

// Connects the settings panel's controls to the player's stored preferences, in both directions.
// init() finds the controls by object name and attaches handlers that write a changed value into
// the settings and raise valuesChanged; reloadValuesToUI() goes the other way and sets the
// controls from the settings. show() clears the flag after its reload, so that changes caused by
// the reload do not count as the player's, and hide() saves when an open panel has the flag
// raised. Handlers that need the menu or a text hold handles and test them on each call, since
// they may run long after init().
engine::Handle<GameSettingsMenu> instance;

// Null both without seams and without settings, so callers need to test one pointer only.
game::GameSettings* settings(const game::ScreenSeams* g) {
    return g != nullptr && g->settings() ? g->settings() : nullptr;
}

// Inactive objects are searched too, because the panel can be wired while it is hidden. Null means
// that no object has the name or that it lacks the component; callers then skip that control.
template <typename T>
T* named(const engine::GameObject& root, const std::string& name) {
    engine::GameObject* o = root.findInTree(name, engine::FindMode::IncludeInactive);
    return o != nullptr ? o->getComponent<T>() : nullptr;
}

}  // namespace

// Full volume would read 100, so the cap holds it at 99 and two digits: 1.0 reads 99, 0.756 reads
// 76 and 0.05 reads 05.
std::string volumeFigure(float value) {
    return fmt::format("{:02}", static_cast<int>(std::lround(std::min(value * 100.0f, 99.0f))));
}

// Halves round away from zero: 0.25 gives 2.5 and reads 03. Full opacity reads 10.
std::string opacityFigure(float value) {
    return fmt::format("{:02}", static_cast<int>(std::lround(value * 10.0f)));
}

// Null until init() has run.
GameSettingsMenu* GameSettingsMenu::Instance() {
    return instance.get();
}

// This lookup and the two below search the panel's tree anew on each call and keep nothing, so a
// caller in a frequently called handler should look up once and hold a handle, as wireVolume()
// does for its figure.
engine::Slider* GameSettingsMenu::slider(const std::string& name) const {
    return named<engine::Slider>(gameObject(), name);
}

engine::Toggle* GameSettingsMenu::toggle(const std::string& name) const {
    return named<engine::Toggle>(gameObject(), name);
}

engine::Text* GameSettingsMenu::label(const std::string& name) const {
    return named<engine::Text>(gameObject(), name);
}

// The main menu may have called init() already; the guard there then makes this call do nothing.
void GameSettingsMenu::awake() {
    init();
}

// Gives one volume slider its range and handler. The parameter which is a GameSettings::Volume
// passed as an int and cast back in the handler. A null previewName means the row has no figure,
// and a slider that is not found ends the wiring quietly.
void GameSettingsMenu::wireVolume(const char* sliderName, const char* previewName, int which) {
    engine::Slider* s = slider(sliderName);
    if (s == nullptr) {
        return;
    }
    // volumeFigure() expects this scale, where 1 stands for full volume.
    s->minValue = 0;
    s->maxValue = 1;
    const engine::Handle<GameSettingsMenu> self(this);
    const engine::Handle<engine::Text> preview(previewName != nullptr ? label(previewName)
                                                                      : nullptr);
    s->onValueChanged.addListener([self, preview, which](float value) {
        GameSettingsMenu* menu = self.get();
        game::GameSettings* st = settings(game::seamsOf(self));
        if (menu == nullptr || st == nullptr) {
            return;
        }
        // Raised as well when reloadValuesToUI() moves the slider, which is why show() clears it
        // after reloading.
        menu->valuesChanged = true;
        // The settings keep the value to its range and tell the sound manager, which
        // sets the mixer's level at once.
        st->setVolume(static_cast<game::GameSettings::Volume>(which), value);
        if (engine::Text* t = preview.get()) {
            t->text = volumeFigure(value);
        }
        // Without a sound manager the value is still stored in the settings; only this refresh is
        // left out.
        if (audio::SoundManager* sound = audio::SoundManager::Instance()) {
            sound->refreshValues_fromSettings(*st);
        }
    });
}

// Does its work once, in an order that matters at the end: listeners first, then the stored
// values. Each control is optional, so a panel lacking one still gets the others wired.
void GameSettingsMenu::init() {
    if (initialised_) {
        return;
    }
    // This flag keeps a later show() or awake() from adding every listener a second time, which
    // would run each handler twice per change.
    initialised_ = true;
    instance = engine::Handle<GameSettingsMenu>(this);
    // The debug console opens to testers only: locked (and hidden) unless the player's
    // preferences, or a tester's run, allow it.
    if (game::ScreenSeams* g = seams(); g != nullptr && g->debugConsole()) {
        const bool allowed = g->debugConsoleAllowed();
        // The argument means locked, the reverse of allowed.
        g->debugConsole()->lockDebug(!allowed);
        if (allowed) {
            g->debugConsole()->enable();
        } else {
            g->debugConsole()->disable();
        }
    }
    using V = game::GameSettings::Volume;
    wireVolume("Slider_volume_MASTER", "Text_volume_MASTERPreview", static_cast<int>(V::Master));
    wireVolume("Slider_volume_SFX", "Text_volume_SFXPreview", static_cast<int>(V::SFX));
    wireVolume("Slider_volume_OST", "Text_volume_OSTPreview", static_cast<int>(V::OST));
    wireVolume("Slider_volume_UI", "Text_volume_UIPreview", static_cast<int>(V::UI));
    // The voice's row has no room for a figure: its label says the level.
    wireVolume("Slider_volume_VOICE", nullptr, static_cast<int>(V::Voice));
    const engine::Handle<GameSettingsMenu> self(this);
    // The common first step of the handlers below: it raises valuesChanged and returns the
    // settings, or null when there are none to write to. Handlers copy it, so it stays usable
    // after init() returns.
    const auto changed = [self] {
        if (GameSettingsMenu* menu = self.get()) {
            menu->valuesChanged = true;
        }
        return settings(game::seamsOf(self));
    };

    if (engine::Slider* s = slider("Slider_fontSize")) {
        s->minValue = game::GameSettings::fontSizeMin;
        s->maxValue = game::GameSettings::fontSizeMax;
        const engine::Handle<engine::Text> preview(label("Text_fontSizePreview"));
        s->onValueChanged.addListener([self, changed, preview](float value) {
            if (game::GameSettings* st = changed()) {
                // The cast cuts a fraction off instead of rounding: 20.9 would be stored as 20.
                st->fontPreferedSize = static_cast<std::int16_t>(value);
                if (engine::Text* t = preview.get()) {
                    // Must follow the store above, since the preview's size is worked out from the
                    // settings and not from the slider's value.
                    t->fontSize = chat::fontSizeFromSettings(game::seamsOf(self), t->fontSize);
                }
            }
        });
    }
    if (engine::Slider* s = slider("Slider_textAlphaWhileTyping")) {
        s->minValue = game::GameSettings::typingAlphaMin;
        s->maxValue = 1;
        const engine::Handle<engine::Text> figure(label("Text_textAlphaWhileTyping"));
        s->onValueChanged.addListener([changed, figure](float value) {
            if (game::GameSettings* st = changed()) {
                st->whileTypingTextAlpha = value;
                if (engine::Text* t = figure.get()) {
                    // On the light chip the figure sits on: black at the chosen opacity.
                    t->color = {0, 0, 0, static_cast<std::uint8_t>(std::lround(value * 255))};
                    t->text = opacityFigure(value);
                }
            }
        });
    }
    if (engine::Slider* s = slider("Slider_readSpeed")) {
        s->minValue = game::GameSettings::readTimeSpeedMin;
        s->maxValue = game::GameSettings::readTimeSpeedMax;
        s->onValueChanged.addListener([changed](float value) {
            if (game::GameSettings* st = changed()) {
                st->setReadTimeSpeed(value);
            }
        });
    }
    if (engine::Toggle* t = toggle("Toggle_powerSaverMode")) {
        t->onValueChanged.addListener([changed](bool on) {
            if (game::GameSettings* st = changed()) {
                st->powerSaverMode = on;
            }
        });
    }
    // The switch and the field have opposite senses: switching the questions on stores false in
    // disableConfirmationDialog. reloadValuesToUI() turns the value round again when it reads it.
    if (engine::Toggle* t = toggle("Toggle_showConfirmationDialog")) {
        t->onValueChanged.addListener([changed](bool on) {
            if (game::GameSettings* st = changed()) {
                st->disableConfirmationDialog = !on;
            }
        });
    }
    if (engine::Toggle* t = toggle("Toggle_selfVoicing")) {
        // Its key may turn it on or off while the panel is open: the switch follows.
        if (game::GameSettings* st = settings(seams())) {
            st->onSelfVoicingChanged([shown = engine::Handle<engine::Toggle>(t)](bool on) {
                // Without notifying, because the voice has already changed: the handler below
                // would otherwise set it a second time.
                if (engine::Toggle* s = shown.get()) {
                    s->setIsOnWithoutNotify(on);
                }
            });
        }
        // Stored at once, as its key does: the reader says it is on.
        t->onValueChanged.addListener([self, changed](bool on) {
            if (game::GameSettings* st = changed()) {
                game::ScreenSeams* g = game::seamsOf(self);
                // The change takes one of two routes, never both: through the sound manager if
                // there is one, else straight into the settings.
                if (game::I_SoundManager* sound = g != nullptr ? g->soundManager() : nullptr) {
                    sound->setSelfVoicing(on);
                } else {
                    st->setSelfVoicing(on);
                }
            }
        });
    }
    if (engine::Toggle* t = toggle("Toggle_reduceFlashing")) {
        t->onValueChanged.addListener([changed](bool on) {
            if (game::GameSettings* st = changed()) {
                st->reduceFlashing = on;
            }
        });
    }
    // The stronger colours show at once, behind the panel too, and are kept with the rest.
    if (engine::Toggle* t = toggle("Toggle_highContrast")) {
        t->onValueChanged.addListener([changed](bool on) {
            if (game::GameSettings* st = changed()) {
                st->highContrast = on;
                ui::applyHighContrast(on);
            }
        });
    }
    // Fullscreen is the window's own: it changes at once, and the window remembers it
    // with its size and place when the game closes.
    if (engine::Toggle* t = toggle("Toggle_fullscreen")) {
        // Does not use changed(): neither the settings nor valuesChanged are touched, so this
        // switch alone causes no saving when the panel closes.
        t->onValueChanged.addListener([](bool on) {
            engine::FrameLoop* loop = engine::FrameLoop::current();
            // The window is asked for its present state first, so a switch that already agrees
            // with it requests nothing.
            if (engine::Host* host = loop != nullptr ? loop->host() : nullptr;
                host != nullptr && host->isFullscreen() != on) {
                host->setFullscreen(on);
            }
        });
    }
    if (auto* b = named<engine::Button>(gameObject(), "ControlsBtn")) {
        // The page is looked up at the click, not now, so it need not exist yet while this panel
        // is being wired.
        b->addListener([] {
            if (ControlsPage* page = ControlsPage::Instance()) {
                page->show();
            }
        });
    }
    if (auto* b = named<engine::Button>(gameObject(), "startNewGameFromTheStart_btn")) {
        b->addListener([self = engine::Handle<GameSettingsMenu>(this)] {
            if (game::ScreenSeams* g = game::seamsOf(self)) {
                g->newGameFromTheStart(true);
            }
        });
    }
    if (auto* b = named<engine::Button>(gameObject(), "webPage_btn")) {
        b->addListener([self] {
            // The game's page is its manual, shipped beside the resources; the desktop is
            // handed its whole path, wherever the game was started from.
            std::error_code failed;
            // The error_code form of absolute() reports a failure without throwing out of the
            // click handler. lexically_normal() then folds the ".." away: a resources folder of
            // /games/x/resources gives /games/x/README.md.
            const std::filesystem::path manual =
                std::filesystem::absolute(
                    std::filesystem::path(game::Game::platform().resourcesFolderPath) /
                        "../README.md",
                    failed)
                    .lexically_normal();
            engine::FrameLoop* loop = engine::FrameLoop::current();
            engine::Host* host = loop != nullptr ? loop->host() : nullptr;
            // A missing host is turned into a failed result, so that it is reported by the same
            // code as a desktop that refuses.
            const engine::Result<void> opened = host != nullptr
                                                    ? host->openExternal(manual.string())
                                                    : engine::fail("no desktop to open it with");
            if (!opened) {
                const std::string& error = opened.error().message;
                engine::EngineLog::warning("The manual could not be opened: " + error);
                // Said where the player looks, under the buttons.
                if (GameSettingsMenu* menu = self.get()) {
                    // The version label is borrowed for the message; show() writes the version
                    // back when the panel is next opened.
                    if (engine::Text* line = menu->label("applicationVersionLabel")) {
                        line->text = "The manual could not be opened: " + error;
                    }
                }
            }
        });
    }
    if (auto* b = named<engine::Button>(gameObject(), "CloseBtn")) {
        b->addListener([self] {
            if (GameSettingsMenu* menu = self.get()) {
                menu->hide();
            }
        });
    }
    if (engine::Text* version = label("applicationVersionLabel")) {
        version->text = std::string("Ver. ") + KELVANE_VERSION;
    }
    // Comes last because the listeners must be in place: a slider moved to its stored volume then
    // runs its handler, which passes the volume on to the sound manager.
    reloadValuesToUI();
}

void GameSettingsMenu::sizeMenuTexts() {
    game::GameSettings* st = settings(seams());
    if (st == nullptr) {
        return;
    }
    // The home screen and all its pages: the main menu above this panel.
    engine::GameObject* menu = &gameObject();
    // Climbs to the object named MainMenu, or to the topmost object if no ancestor has that name,
    // so the loop ends either way.
    while (menu->parent() != nullptr && menu->name() != "MainMenu") {
        menu = menu->parent();
    }
    ui::applyTextSize(*menu, st->fontPreferedSize);
}

// Copies the settings into locals and then sets the controls from them. Controls set with
// setValue() or setIsOn() may run their handlers and so raise valuesChanged; those set without
// notifying do not. Since handlers write to the settings, a value added here should be read with
// the others before the first control is set.
void GameSettingsMenu::reloadValuesToUI() {
    game::GameSettings* st = settings(seams());
    if (st == nullptr) {
        return;
    }
    sizeMenuTexts();
    // Read first: a control's handler stores its own value as it changes.
    const float volumes[] = {st->volume_MASTER, st->volume_SFX, st->volume_OST, st->volume_UI,
                             st->volume_VOICE};
    const float font = st->fontPreferedSize;
    const float alpha = st->whileTypingTextAlpha;
    const float speed = st->readTimeSpeed.load();
    const bool powerSaver = st->powerSaverMode;
    const bool confirm = !st->disableConfirmationDialog;
    const bool reduceFlashing = st->reduceFlashing;
    const bool highContrast = st->highContrast;
    const bool selfVoicing = st->selfVoicing;
    // This list, volumes and previews run in parallel: index i must mean the same volume in all
    // three, so a new volume goes into the same place in each. The null preview stands for the
    // voice, which has no figure.
    const char* volumeSliders[] = {"Slider_volume_MASTER", "Slider_volume_SFX", "Slider_volume_OST",
                                   "Slider_volume_UI", "Slider_volume_VOICE"};
    const char* previews[] = {"Text_volume_MASTERPreview", "Text_volume_SFXPreview",
                              "Text_volume_OSTPreview", "Text_volume_UIPreview", nullptr};
    for (std::size_t i = 0; i < std::size(volumes); ++i) {
        if (engine::Slider* s = slider(volumeSliders[i])) {
            s->setValue(volumes[i]);
        }
        // The figures show the stored value even where the slider did not move.
        if (engine::Text* t = previews[i] != nullptr ? label(previews[i]) : nullptr) {
            t->text = volumeFigure(volumes[i]);
        }
    }
    if (engine::Slider* s = slider("Slider_fontSize")) {
        s->setValue(font);
    }
    if (engine::Text* t = label("Text_fontSizePreview")) {
        // Done after sizeMenuTexts() above, so that the preview's own size has the last word.
        t->fontSize = chat::fontSizeFromSettings(seams(), t->fontSize);
    }
    if (engine::Slider* s = slider("Slider_textAlphaWhileTyping")) {
        s->setValue(alpha);
    }
    if (engine::Text* t = label("Text_textAlphaWhileTyping")) {
        // The opacity becomes an alpha byte: 0.5 gives 127.5, which rounds to 128, and 1 gives
        // 255. The handler in init() uses the same formula, and the two must stay alike.
        t->color = {0, 0, 0, static_cast<std::uint8_t>(std::lround(alpha * 255))};
        t->text = opacityFigure(alpha);
    }
    if (engine::Slider* s = slider("Slider_readSpeed")) {
        s->setValue(speed);
    }
    if (engine::Toggle* t = toggle("Toggle_powerSaverMode")) {
        t->setIsOn(powerSaver);
    }
    if (engine::Toggle* t = toggle("Toggle_showConfirmationDialog")) {
        t->setIsOn(confirm);
    }
    if (engine::Toggle* t = toggle("Toggle_reduceFlashing")) {
        t->setIsOn(reduceFlashing);
    }
    if (engine::Toggle* t = toggle("Toggle_highContrast")) {
        t->setIsOn(highContrast);
    }
    // The look follows the preference from the first frame of a scene, whether or not the
    // toggle moved.
    ui::applyHighContrast(highContrast);
    // Without its handler, which would announce it again each time the panel opens.
    if (engine::Toggle* t = toggle("Toggle_selfVoicing")) {
        t->setIsOnWithoutNotify(selfVoicing);
    }
    if (engine::Toggle* t = toggle("Toggle_fullscreen")) {
        // The window is the source here, not the settings, so a change made outside the panel
        // shows too. Without a host the toggle reads off.
        engine::FrameLoop* loop = engine::FrameLoop::current();
        const engine::Host* host = loop != nullptr ? loop->host() : nullptr;
        t->setIsOnWithoutNotify(host != nullptr && host->isFullscreen());
    }
}

// Brings the controls up to date before the panel slides in, so that it never arrives with old
// values.
void GameSettingsMenu::show() {
    init();
    reloadValuesToUI();
    if (engine::Text* version = label("applicationVersionLabel")) {
        version->text = std::string("Ver. ") + KELVANE_VERSION;
    }
    // The slide and the first focus belong to a real opening; a call while the panel is open
    // leaves the player's focus alone.
    if (!isOpen) {
        slidePanel(gameObject(), true, *this, slide_, seams());
        if (engine::Slider* s = slider("Slider_volume_MASTER")) {
            focusFirst(&s->gameObject());
        }
    }
    isOpen = true;
    // Must stay after reloadValuesToUI(), whose control changes can raise the flag.
    valuesChanged = false;
    if (game::GameSettings* st = settings(seams())) {
        // hide() compares against this size: opened at 20 and closed at 20, the texts are left
        // alone whatever was tried in between.
        shownFontSize_ = st->fontPreferedSize;
    }
}

// Saves and resizes before the panel slides away. On a panel already closed it neither saves nor
// slides, though an open page of keys is still closed.
void GameSettingsMenu::hide() {
    // The page of keys is part of the settings: it goes with them.
    if (ControlsPage* page = ControlsPage::Instance(); page != nullptr && page->isOpen) {
        page->hide();
    }
    if (isOpen && valuesChanged) {
        if (game::GameSettings* st = settings(seams())) {
            st->saveSettings();
            // The messages behind the menu take the new text size before they show again.
            if (st->fontPreferedSize != shownFontSize_) {
                sizeMenuTexts();
                if (game::I_ChatApp* app = seams() != nullptr ? seams()->chatApp() : nullptr) {
                    app->applyFontSize();
                }
            }
        }
    }
    if (isOpen) {
        slidePanel(gameObject(), false, *this, slide_, seams());
    }
    isOpen = false;
}

void GameSettingsMenu::toggleShowHide() {
    isOpen ? hide() : show();
}

void GameSettingsMenu::onAction(engine::ActionEvent& event) {
    // Only the press counts, not the release. Events that fail this test keep their used flag as
    // it was.
    if (event.down && isOpen && event.action == engine::Action::Cancel) {
        hide();
        event.used = true;
    }
}

}  // namespace menus
