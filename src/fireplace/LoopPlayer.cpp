#include "LoopPlayer.h"

#include "FireWav.h"
#include "LoopSource.h"

namespace snihoviia {

std::unique_ptr<LoopPlayer> LoopPlayer::create(const std::vector<std::uint8_t>& wav,
                                               const AudioOutputFactory& openOutput) {
    auto pcm = decodeWav(wav);
    if (!pcm || !openOutput) return nullptr;
    auto output = openOutput(pcm->sampleRate);
    if (!output) return nullptr;
    auto source = std::make_shared<LoopSource>(std::move(*pcm));
    return std::unique_ptr<LoopPlayer>(new LoopPlayer(std::move(source), std::move(output)));
}

LoopPlayer::LoopPlayer(std::shared_ptr<LoopSource> source, std::unique_ptr<AudioOutput> output)
    : source_(std::move(source)), output_(std::move(output)) {}

LoopPlayer::~LoopPlayer() = default;

void LoopPlayer::setVolume(float gain) {
    source_->setGain(gain);
}

void LoopPlayer::fadeTo(float gain, double seconds) {
    source_->fadeTo(gain, seconds);
}

void LoopPlayer::play() {
    if (playing_) return;
    if (started_) {
        output_->resume();
    } else {
        output_->start(source_);
        started_ = true;
    }
    playing_ = true;
}

void LoopPlayer::pause() {
    if (!playing_) return;
    output_->suspend();
    playing_ = false;
}

bool LoopPlayer::isPlaying() const {
    return playing_ && !output_->failed();
}

} // namespace snihoviia
