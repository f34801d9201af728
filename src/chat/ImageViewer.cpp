// The picture viewer.
#include "chat/ImageViewer.h"

#include <algorithm>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "ui/Slide.h"

namespace chat {

namespace {

// Shows one picture in a panel that slides in and out along X, fitted upright or turned by a
// quarter. Waking finds the parts and publishes the viewer through this handle. Showing, hiding,
// the back button and the display ban all go through slidePanel, which flips the hidden flag at
// once and leaves the motion to a routine. A new picture and the turn button share fit for the
// layout.
engine::Handle<ImageViewer> instance;

}  // namespace

ImageViewer* ImageViewer::Instance() {
    return instance.get();
}

void ImageViewer::awake() {
    engine::GameObject& self = gameObject();
    if (engine::GameObject* panel = engine::referencedObject(self, mainPanelPath)) {
        MainPanel_ = panel->handle();
    }
    displayedImage_ = engine::componentAt<engine::RawImage>(self, displayedImagePath);
    customScrollRect_ = engine::componentAt<engine::ZoomView>(self, zoomViewPath);
    portraitModeBtn_ = engine::componentAt<engine::Button>(self, portraitModeBtnPath);
    if (auto* rect = self.getComponent<engine::RectTransform>()) {
        // The position the object has on waking is the hidden one, so it must be read before a
        // slide moves it.
        x_HiddenPos_ = rect->anchoredPosition.x;
    }
    if (engine::Button* turn = portraitModeBtn_.get()) {
        // The listener keeps a handle instead of this, so a click that outlives the viewer does
        // nothing.
        const engine::Handle<ImageViewer> handle(this);
        turn->addListener([handle] {
            if (ImageViewer* v = handle.get()) {
                v->togglePortraitMode();
            }
        });
    }
    if (engine::GameObject* panel = MainPanel_.get()) {
        panel->setActive(false);
    }
    instance = engine::Handle<ImageViewer>(this);
}

void ImageViewer::start() {
    if (game::ScreenSeams* g = seams()) {
        g->partLoaded(game::LoadingPart::ImageViewer);
    }
}

void ImageViewer::onDestroy() {
    // If a later viewer has registered itself, destroying this one leaves that registration in
    // place.
    if (instance.get() == this) {
        instance = {};
    }
}

void ImageViewer::show() {
    if (!doNotDisplay_) {
        slidePanel(true);
    }
}

void ImageViewer::hide() {
    slidePanel(false);
}

void ImageViewer::backBtn_HideIfOpen() {
    if (!isHidden_) {
        slidePanel(false);
    }
}

// Forbidding slides an open viewer out; lifting the ban does not bring it back.
void ImageViewer::setDoNotDisplay(bool doNotDisplay) {
    if (doNotDisplay && !isHidden_) {
        slidePanel(false);
    }
    doNotDisplay_ = doNotDisplay;
}

void ImageViewer::changeImage(std::shared_ptr<const engine::Picture> picture) {
    picture_ = std::move(picture);
    fit();
}

void ImageViewer::fit() {
    engine::RawImage* image = displayedImage_.get();
    engine::ZoomView* zoom = customScrollRect_.get();
    // An empty side would divide by zero below; on return the earlier picture stays as laid out.
    if (image == nullptr || zoom == nullptr || !picture_ || picture_->width <= 0 ||
        picture_->height <= 0) {
        return;
    }
    image->gameObject().setActive(true);
    const auto* view = zoom->gameObject().getComponent<engine::RectTransform>();
    const float w = view->rect().width;
    const float h = view->rect().height;
    const float pw = static_cast<float>(picture_->width);
    const float ph = static_cast<float>(picture_->height);
    // Turned, the picture's width runs along the view's height. A 1600x900 picture in a 1080x1920
    // view gets 0.675 upright, but 1.2 turned, which fills the view.
    const float scale = isInPortraitMode_ ? std::min(w / pw, h / ph) : std::min(h / pw, w / ph);
    image->texture = picture_;
    auto* rect = image->gameObject().getComponent<engine::RectTransform>();
    // With both anchors on one point, sizeDelta is the picture's size itself.
    rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 0.5f};
    rect->anchoredPosition = {0, 0};
    rect->sizeDelta = {pw * scale, ph * scale};
    rect->rotationDegrees = isInPortraitMode_ ? 0 : 90;
    rect->markChanged();
    zoom->setZoom(1);
}

void ImageViewer::togglePortraitMode() {
    if (!picture_ || isHidden_) {
        return;
    }
    isInPortraitMode_ = !isInPortraitMode_;
    fit();
    if (engine::Button* turn = portraitModeBtn_.get()) {
        engine::GameObject& button = turn->gameObject();
        engine::GameObject* icon = button.childCount() > 0 ? &button.child(0) : &button;
        if (auto* r = icon->getComponent<engine::RectTransform>()) {
            r->rotationDegrees = isInPortraitMode_ ? 0 : 90;
            r->markChanged();
        }
    }
}

void ImageViewer::slidePanel(bool showing) {
    // A hiding slide left running would switch the panel off after a new show.
    stopRoutine(slideRoutine_);
    isAnimationRunning_slide_ = true;
    // Set before the motion ends, so a second back press during the slide out starts nothing.
    isHidden_ = !showing;
    if (showing) {
        if (engine::GameObject* panel = MainPanel_.get()) {
            panel->setActive(true);
        }
    }
    slideRoutine_ =
        startRoutine(slide(engine::Handle<ImageViewer>(this), showing), "ImageViewer.slidePanel");
}

engine::Routine ImageViewer::slide(engine::Handle<ImageViewer> self, bool showing) {
    ImageViewer* v = self.get();
    if (v == nullptr) {
        co_return;
    }
    {
        engine::Routine step = ui::slideTo(v->gameObject().getComponent<engine::RectTransform>(),
                                           ui::SlideAxis::X, showing ? 0 : v->x_HiddenPos_);
        co_await std::move(step);
    }
    // The viewer may be destroyed while the slide is awaited, so the handle is resolved again.
    if ((v = self.get()) == nullptr) {
        co_return;
    }
    // Switched off only now, so the panel stays visible while it slides out.
    if (!showing) {
        if (engine::GameObject* panel = v->MainPanel_.get()) {
            panel->setActive(false);
        }
    }
    v->isAnimationRunning_slide_ = false;
}

}  // namespace chat
