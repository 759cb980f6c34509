/*
 * Joins one decoded loop to a succession of audio outputs. Position and gain stay in the shared
 * source while outputs come and go, so a replacement carries on from where the last one stopped
 * reading. playing_ records the wish to play and started_ that output_ has been started;
 * isPlaying, connecting and lostOutput combine these two with the output's own state.
 */
#include "LoopPlayer.h"

#include "FireWav.h"
#include "LoopSource.h"

#include <QCoreApplication>

namespace snihoviia {

std::unique_ptr<LoopPlayer> LoopPlayer::create(const std::vector<std::uint8_t>& wav,
                                               const AudioOutputFactory& openOutput) {
    auto pcm = decodeWav(wav);
    if (!pcm || !openOutput) return nullptr;
    auto output = openOutput(pcm->sampleRate);
    if (!output) return nullptr;
    auto source = std::make_shared<LoopSource>(std::move(*pcm));
    return std::unique_ptr<LoopPlayer>(
        new LoopPlayer(std::move(source), std::move(output), openOutput));
}

LoopPlayer::LoopPlayer(std::shared_ptr<LoopSource> source, std::unique_ptr<AudioOutput> output,
                       AudioOutputFactory openOutput)
    : source_(std::move(source)), output_(std::move(output)), openOutput_(std::move(openOutput)) {}

LoopPlayer::~LoopPlayer() = default;

void LoopPlayer::setVolume(float gain) {
    source_->setGain(gain);
}

void LoopPlayer::fadeTo(float gain, double seconds) {
    source_->fadeTo(gain, seconds);
}

bool LoopPlayer::play() {
    if (isPlaying() || connecting()) return true;
    // Reached with started_ set only when the present output has failed, since pause() clears the
    // flag. That output is dropped here rather than started a second time.
    if (started_) {
        output_.reset();
        started_ = false;
    }
    if (!output_) output_ = openOutput_(source_->sampleRate());
    playing_ = true; // wanted even when no output came: lostOutput() says so
    if (!output_) return false;
    // The report comes from the output's thread; it is handed to the main thread, where
    // it is dropped if the player has gone or this output has been replaced.
    const std::uint64_t number = ++outputsStarted_;
    std::weak_ptr<char> life = life_;
    output_->start(source_, [this, number, life] {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [this, number, life] {
                // Runs later from the event loop, so even a failure reported from inside start()
                // finds started_ already set. life is tested first because the other fields belong
                // to a player that may be gone.
                if (life.expired() || !started_ || outputsStarted_ != number || !playing_) return;
                if (onLost_) onLost_();
            },
            Qt::QueuedConnection);
    });
    started_ = true;
    return true;
}

void LoopPlayer::pause() {
    playing_ = false;
    output_.reset();
    started_ = false;
}

bool LoopPlayer::isPlaying() const {
    // started_ is set only while output_ exists, so testing it first guards the dereference.
    return playing_ && started_ && output_->playing() && !output_->failed();
}

bool LoopPlayer::connecting() const {
    return playing_ && started_ && !output_->playing() && !output_->failed();
}

bool LoopPlayer::lostOutput() const {
    return playing_ && (!started_ || output_->failed());
}

} // namespace snihoviia
