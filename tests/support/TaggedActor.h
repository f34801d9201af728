// TaggedActor: a script actor for tests that only has a tag; subclasses give it commands.
#pragma once

#include <string>

#include "script/I_CommandActor.h"

namespace testing_support {

class TaggedActor : public script::I_CommandActor {
public:
    explicit TaggedActor(std::string tag) : tag_(std::move(tag)) {}
    std::string getCmdNameTag() const override { return tag_; }
    std::string getFirstName() const override { return tag_; }
    bool isAChatPanelOwner() const override { return true; }
    // A scene that left the tag empty fails the start-up check.
    bool startUpReadinessCheck() const override { return !tag_.empty(); }
    engine::Color32 getPrimaryColor() const override { return {}; }
    engine::Color32 getSecondaryColor() const override { return {}; }
    engine::Text* getChatPanelTitle() const override { return nullptr; }
    engine::Image* getChatPanelBackground() const override { return nullptr; }
    float getPrimaryPitchChange() const override { return 1; }

private:
    std::string tag_;
};

}  // namespace testing_support
