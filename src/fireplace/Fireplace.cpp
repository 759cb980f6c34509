#include "Fireplace.h"

#include "LoopPlayer.h"

#include <QPointer>

#include <mutex>
#include <system_error>
#include <thread>

namespace snihoviia {

namespace {

constexpr double fadeInSeconds = 0.8;
constexpr double fadeOutSeconds = 0.5;
constexpr double volumeGlideSeconds = 0.15;
constexpr double pauseDelaySeconds = 0.6; // 0.1 s after the fade-out has reached 0
// How often a lost output is tried again while the sound is wanted: an audio server
// that restarts is heard again within about this.
constexpr double retrySeconds = 1.0;

} // namespace

// The rendering job's result, handed over under a plain mutex: the job never
// touches the fireplace, and the fireplace picks the loop up on its own thread.
struct LoopMailbox {
    std::mutex m;
    std::optional<std::vector<std::uint8_t>> wav;
};

FireplaceServices FireplaceServices::platform() {
    return {[] { return Fireplace::makeLoop(24, 44100); }, openDefaultAudioOutput, makeQtTimers()};
}

Fireplace::Fireplace() : Fireplace(FireplaceServices::platform()) {}

Fireplace::Fireplace(FireplaceServices services) : services_(std::move(services)) {
    collect_.setInterval(10); // ms; the rendering itself takes tens of milliseconds
    connect(&collect_, &QTimer::timeout, this, &Fireplace::collectLoop);
}

Fireplace::~Fireplace() = default;

float Fireplace::mappedVolume(double setting) {
    const double v = setting >= 100 ? 1.0 : (setting > 0 ? setting / 100 : 0.0);
    const auto f = static_cast<float>(v);
    return f * f;
}

void Fireplace::setOn(bool on, double volume) {
    volume_ = mappedVolume(volume);
    if (on)
        start();
    else
        stop();
}

void Fireplace::setVolume(double volume) {
    volume_ = mappedVolume(volume);
    if (wanted_ && player_) player_->fadeTo(volume_, volumeGlideSeconds);
}

bool Fireplace::running() const {
    return player_ && player_->isPlaying();
}

void Fireplace::start() {
    wanted_ = true;
    if (stopWork_) { // a fade-out in progress will not end in a pause
        services_.timers->cancel(*stopWork_);
        stopWork_.reset();
    }
    if (player_) {
        if (!player_->isPlaying() && !player_->connecting()) {
            // On a fresh output, from silence: a paused player is silent already, one whose
            // output went away was not.
            player_->setVolume(0);
            if (!player_->play()) retryLater();
        }
        player_->fadeTo(volume_, fadeInSeconds);
        return;
    }
    if (preparing_) return; // the rendering under way starts playback when done
    auto box = std::make_shared<LoopMailbox>();
    try {
        std::thread([render = services_.renderLoop, box] {
            auto wav = render();
            std::lock_guard lock(box->m);
            box->wav = std::move(wav);
        }).detach();
    } catch (const std::system_error&) {
        return; // no thread to render on: nothing plays, a later start tries again
    }
    preparing_ = true;
    rendering_ = std::move(box);
    collect_.start();
}

void Fireplace::collectLoop() {
    std::vector<std::uint8_t> wav;
    {
        std::lock_guard lock(rendering_->m);
        if (!rendering_->wav) return;
        wav = std::move(*rendering_->wav);
    }
    collect_.stop();
    rendering_.reset();
    loopReady(wav);
}

void Fireplace::loopReady(const std::vector<std::uint8_t>& wav) {
    preparing_ = false;
    auto player = LoopPlayer::create(wav, services_.openOutput);
    if (!player) return; // nothing plays; the next start renders again
    player->setVolume(0);
    player->setOnLost([this] { outputLost(); });
    player_ = std::move(player);
    if (wanted_) {
        if (!player_->play()) retryLater();
        player_->fadeTo(volume_, fadeInSeconds);
    }
}

void Fireplace::outputLost() {
    // The audio server went away under the playing sound; it may come back.
    if (wanted_) retryLater();
}

void Fireplace::retryLater() {
    if (retryWork_) return;
    retryWork_ = services_.timers->after(retrySeconds, [self = QPointer<Fireplace>(this)] {
        if (!self) return;
        self->retryWork_.reset();
        self->retry();
    });
}

void Fireplace::retry() {
    if (!wanted_ || !player_ || !player_->lostOutput()) return;
    player_->setVolume(0);
    if (player_->play())
        player_->fadeTo(volume_, fadeInSeconds);
    else
        retryLater(); // no server yet
}

void Fireplace::stop() {
    const bool fadingOut = !wanted_ && stopWork_;
    wanted_ = false;
    if (retryWork_) {
        services_.timers->cancel(*retryWork_);
        retryWork_.reset();
    }
    // Nothing is heard from a lost output or one still connecting (to a server that
    // may never answer): let it go at once, nothing to fade.
    if (player_ && !player_->isPlaying()) player_->pause();
    if (!player_ || !player_->isPlaying()) return;
    // A fade-out is already under way and ends in its own pause. Starting it again
    // would leave that pause to cut the sound off before the new fade reached 0.
    if (fadingOut) return;
    player_->fadeTo(0, fadeOutSeconds);
    stopWork_ = services_.timers->after(pauseDelaySeconds, [self = QPointer<Fireplace>(this)] {
        if (!self) return;
        self->stopWork_.reset();
        if (!self->wanted_ && self->player_) self->player_->pause();
    });
}

} // namespace snihoviia
