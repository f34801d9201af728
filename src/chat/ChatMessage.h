// ChatMessage: one bubble of a chat panel — a text, a picture, or one of the two
// separators. It dresses itself for its sender (side, colours, name), takes its content,
// measures itself, and plays its entry: a fade, then the text typed out. Bubbles are pooled
// by their panel and dressed again for each new message.
//
// A bubble sizes itself from its text's layout in the frame it is filled in, at the width
// messages wrap at; no layout pass has to run (and be switched off again) for it.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Picture.h"
#include "engine/core/Routine.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"
#include "script/I_CommandActor.h"
#include "ui/TextMeasure.h"

namespace chat {

using script::I_CommandActor;

// The separators' message texts, as they are saved.
inline constexpr const char* newMsgSeparatorText = "#NewMsgSeparator";
inline constexpr const char* oldMsgSeparatorText = "#OldMsgSeparator";
inline constexpr const char* loadOldSeparatorPicture = "Images/SpecialMsgs/LoadPrevMsgSeparator";

using ui::characterCount;
using ui::measureText;
using ui::TextSize;
// What a restored picture whose file is gone shows: the scene's "picture missing" card,
// or a plain grey card when even that is missing.
std::shared_ptr<const engine::Picture> missingPicture();
// The size of message texts, from the reading-size setting.
int fontSizeFromSettings(const game::ScreenSeams* seams, int fallback);

class ChatMessage final : public engine::Cloneable<ChatMessage>, public game::UsesScreenSeams {
public:
    using engine::Cloneable<ChatMessage>::clone;
    // The bubble's looks that the scene sets.
    float maxWidthFraction = 0.78f;  // of the panel's width, where messages wrap
    float padding = 32;              // inside the body, around the content
    float avatarSize = 96;           // the sender's disc in a group chat
    float avatarGap = 16;            // between the disc and the body
    // Others' bubbles: the raised surface, with the body text's colour.
    engine::Color32 othersBubbleColor{0x1F, 0x26, 0x30, 0xFF};
    engine::Color32 othersTextColor{0xE8, 0xED, 0xF2, 0xFF};
    float sideMargin = 40;  // between the body and the panel's side
    float nameGap = 8;      // between the name tag and the text
    float separatorHeight = 120;

    // Frame loop: dresses the bubble for an owner (or none, as the panel's template).
    void build(I_CommandActor* owner, bool useActorColors, bool showName);
    // A copy of this bubble in `container`, named "ChatMessage", dressed for the owner.
    ChatMessage* clone(I_CommandActor* owner, engine::GameObject& container, bool useActorColors,
                       bool showName) const;
    void recycleMessage(I_CommandActor* owner, bool useActorColors, bool showName);

    // Take content and measure; each ends in the frame it starts in, after the measure.
    static engine::Routine addMessage(engine::Handle<ChatMessage> self, std::string text);
    static engine::Routine addPicture(engine::Handle<ChatMessage> self, std::string fileName,
                                      std::shared_ptr<const engine::Picture> picture);
    static engine::Routine addNewMsgSeparator(engine::Handle<ChatMessage> self);
    static engine::Routine addLoadOldMsgSeparator(engine::Handle<ChatMessage> self);
    // The entry: a fade of about 0.67 s, then the text typed out (started on `runner`, which
    // outlives hidden panels), unless skipped.
    static engine::Routine newMessageInAnimation(engine::Handle<ChatMessage> self, bool skip,
                                                 engine::Component* runner);
    static engine::Routine newMessageInAnimationTypewritterEffect(engine::Handle<ChatMessage> self);

    void setVisible(bool visible);
    // Measures the bubble again for its present content (the screen's scale changed).
    void remeasure() { measure(); }
    // A text bubble takes the text size of the settings and fits its text again.
    void refitToFontSize();
    // In a group chat others' bubbles stand right of a column of discs; the first of a run
    // (the one that shows the name) shows its sender's disc there. Before measuring.
    void setGroupChatAvatar(bool inGroupChat);
    TextSize getSize() const { return size_; }
    I_CommandActor* owner() const { return owner_; }
    bool isAnImage() const { return isAnImage_; }
    bool isVisible() const { return isVisible_; }
    const std::string& message() const { return message_; }
    engine::RectTransform* rect() const { return rt_.get(); }
    engine::Text* label() const { return msg_.get(); }
    // The body: the coloured shape around the text or picture.
    engine::RectTransform* body() const { return subMainRt_.get(); }
    engine::Text* ownerNameLabel() const { return ownerName_.get(); }
    bool alignedRight() const { return alignRight_; }
    const std::shared_ptr<const engine::Picture>& picture() const { return shownPicture_; }
    engine::Button* pictureButton() const { return displayPictureBTN_.get(); }

    // The dressings.
    void turnIntoPlayerMsg();
    void turnIntoImageMsg(std::shared_ptr<const engine::Picture> picture);
    void turnIntoNewMsgImageSeparator();
    void turnIntoLoadOldMsgImageSeparator();

    // What a tap on a picture does (the picture viewer opens with it).
    static void setPictureOpener(std::function<void(std::shared_ptr<const engine::Picture>)> open);

protected:
    void awake() override;

private:
    void setMessage(std::string text);
    // Sizes the body and its parts for the present content and records the size.
    void measure();
    float panelWidth() const;

    engine::Handle<engine::RectTransform> rt_;
    engine::Handle<engine::RectTransform> subMainRt_;  // the body, "msgSizeFitter/bgMain"
    engine::Handle<engine::Text> msg_;
    engine::Handle<engine::Text> ownerName_;
    engine::Handle<engine::Image> ownerNameBackground_;
    engine::Handle<engine::Image> background_;
    // The sender's disc beside the first bubble of a run in a group chat, made when first
    // needed ("msgSizeFitter/Avatar").
    engine::Handle<engine::Image> avatar_;
    bool inGroup_ = false;
    engine::Handle<engine::RawImage> displayPicture_;
    engine::Handle<engine::Button> displayPictureBTN_;
    engine::Handle<engine::CanvasGroup> msgCanvasGroup_;
    std::shared_ptr<const engine::Picture> templatePicture_;  // the new-messages separator's
    std::shared_ptr<const engine::Picture> shownPicture_;

    I_CommandActor* owner_ = nullptr;
    bool isAnImage_ = false;
    bool isSeparator_ = false;
    bool isVisible_ = false;
    bool alignRight_ = false;
    bool showsName_ = false;
    bool typing_ = false;  // the typewriter runs
    std::string message_;
    TextSize size_;
};

}  // namespace chat
