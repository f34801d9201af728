// Video decoding through the decoder module, which is loaded by the first video to play.
#include "engine/video/VideoPlayer.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Threads.h"
#include "engine/video/VideoCodec.h"

namespace engine {

namespace {

// The decoder module, opened once for the whole program: from where an installed program
// keeps it (KELVANE_VIDEO_CODEC_INSTALLED, relative to the program's folder), else from
// beside the program, else from where the build put it; the reasons of each place when none
// opens. An installed game therefore never reaches into the build tree it came from.
Result<const videocodec::Api*> videoCodec() {
    static std::once_flag once;
    static const videocodec::Api* api = nullptr;
    static std::string problem;
    std::call_once(once, [] {
        const std::filesystem::path built = KELVANE_VIDEO_CODEC;
        std::vector<std::filesystem::path> places;
        std::error_code error;
        const std::filesystem::path program =
            std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) {
            const std::filesystem::path installed =
                program.parent_path() / KELVANE_VIDEO_CODEC_INSTALLED / built.filename();
            if (std::filesystem::exists(installed, error)) {
                places.push_back(installed.lexically_normal());
            }
            places.push_back(program.parent_path() / built.filename());
        }
        places.push_back(built);
        // Each place tried gives its reason: the installed copy is the one an installed
        // game finds, the last the one a program run in the build tree finds.
        const auto note = [](const std::string& reason) {
            problem += (problem.empty() ? "" : "; ") + reason;
        };
        for (const std::filesystem::path& place : places) {
            void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) {
                const char* reason = dlerror();
                note(reason != nullptr ? reason : place.string() + " does not open");
                continue;
            }
            using Entry = const videocodec::Api* (*)();
            auto entry = reinterpret_cast<Entry>(dlsym(module, "kelvane_video_codec_api"));
            const videocodec::Api* offered = entry != nullptr ? entry() : nullptr;
            if (offered == nullptr || offered->version != videocodec::abiVersion) {
                note(place.string() + " is not this program's video decoder");
                dlclose(module);
                continue;
            }
            api = offered;  // the module stays open for the rest of the run
            return;
        }
    });
    if (api == nullptr) {
        return engine::fail(problem);
    }
    return api;
}

}  // namespace

VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void VideoPlayer::prepare(std::string path, std::string folder) {
    if (thread_.joinable()) {
        return;  // one video a player
    }
    thread_ = std::thread(
        [this, p = std::move(path), f = std::move(folder)]() mutable { run(std::move(p), f); });
}

std::string VideoPlayer::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool VideoPlayer::decoderAhead() const {
    std::lock_guard lock(mutex_);
    return !ring_.empty() || decoderAtEnd_;
}

void VideoPlayer::play() {
    if (ended_) {
        stop();
    }
    playing_ = true;
}

void VideoPlayer::pause() {
    playing_ = false;
}

void VideoPlayer::stop() {
    {
        std::lock_guard lock(mutex_);
        ring_.clear();
        restart_ = true;
        decoderAtEnd_ = false;
    }
    wake_.notify_all();
    time_ = 0;
    playing_ = false;
    ended_ = false;
}

void VideoPlayer::update(double seconds) {
    if (!prepared_.load()) {
        return;
    }
    if (playing_ && seconds > 0) {
        time_ += seconds;
    }
    std::optional<Frame> due;
    bool atEnd = false;
    {
        std::lock_guard lock(mutex_);
        // The latest frame whose time has come (frames the decoder made late are passed
        // over); before any frame has shown, the first one whatever its time.
        while (!ring_.empty() && (ring_.front().time <= time_ || (shown_ == 0 && !due))) {
            due = std::move(ring_.front());
            ring_.pop_front();
        }
        atEnd = decoderAtEnd_ && ring_.empty();
    }
    if (due) {
        if (!picture_) {
            picture_ = std::make_shared<Picture>();
        }
        picture_->width = due->width;
        picture_->height = due->height;
        picture_->rgba.swap(due->rgba);
        ++picture_->version;
        ++shown_;
        std::lock_guard lock(mutex_);
        spare_.swap(due->rgba);
    }
    wake_.notify_all();
    if (atEnd && !looping_.load() && playing_) {
        ended_ = true;
        playing_ = false;
    }
}

void VideoPlayer::run(std::string path, const std::string& folder) {
    setCurrentThreadName("VideoDecoder");
    const auto fail = [this, &path](const std::string& why) {
        {
            std::lock_guard lock(mutex_);
            error_ = path + ": " + why;
        }
        failed_.store(true);
        EngineLog::warning("Video not played: " + path + ": " + why);
    };
    const std::optional<std::string> below =
        folder.empty() ? std::nullopt : pathBelow(folder, path);
    const engine::Result<std::string> bytes =
        below ? readWholeFileBeneath(folder, *below, maxFileBytes)
              : readWholeFile(path, maxFileBytes);
    if (!bytes) {
        fail("cannot be read (missing, or over 64 MB)");
        return;
    }
    const Result<const videocodec::Api*> found = videoCodec();
    if (!found) {
        fail("no video decoder (" + found.error().message + ")");
        return;
    }
    const videocodec::Api* codec = *found;
    char why[256] = {};
    const std::unique_ptr<videocodec::Decoder, void (*)(videocodec::Decoder*)> d(
        codec->open(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(), maxSide,
                    why, sizeof why),
        codec->close);
    if (!d) {
        fail(why);
        return;
    }
    int width = 0;
    int height = 0;
    codec->frameSize(d.get(), &width, &height);
    const std::size_t frameBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    length_.store(codec->length(d.get()));
    prepared_.store(true);

    double loopOffset = 0;  // the lengths of the loops played before this one
    double lastTime = 0;
    bool framesThisPass = false;  // a pass through the file that gives no frame ends it
    const auto push = [this](Frame frame) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || restart_ || ring_.size() < ringFrames; });
        if (stopping_ || restart_) {
            return;
        }
        ring_.push_back(std::move(frame));
    };
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) {
                return;
            }
            if (restart_) {
                restart_ = false;
                decoderAtEnd_ = false;
                lock.unlock();
                loopOffset = 0;
                lastTime = 0;
                framesThisPass = false;
                codec->rewind(d.get());
                continue;
            }
        }
        Frame out;
        {
            std::lock_guard lock(mutex_);
            out.rgba.swap(spare_);
        }
        // The scaler gets room to spare past the last pixel, given back once it is done.
        out.rgba.resize(frameBytes + videocodec::scalerPadding);
        double at = 0;
        const videocodec::NextResult next = codec->next(d.get(), out.rgba.data(), &at);
        if (next != videocodec::endOfFile) {
            out.time = loopOffset + at;
            lastTime = out.time;
            framesThisPass = true;
            if (next == videocodec::frameConverted) {
                out.width = width;
                out.height = height;
                out.rgba.resize(frameBytes);
                push(std::move(out));
            }
            continue;
        }
        // The end of the file: the start again, or rest.
        if (looping_.load() && framesThisPass) {
            framesThisPass = false;
            const double length = codec->length(d.get());
            loopOffset = std::max(lastTime + 1.0 / 30, loopOffset + (length > 0 ? length : 0.0));
            codec->rewind(d.get());
            continue;
        }
        std::unique_lock lock(mutex_);
        decoderAtEnd_ = true;
        wake_.wait(lock, [this] { return stopping_ || restart_; });
    }
}

}  // namespace engine
