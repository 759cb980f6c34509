#pragma once

namespace snihoviia {

// Keeps Qt's own complaints that mean only "there is no audio server" (the fireplace
// then plays nothing, by design) off standard error; every other message passes.
void installMessageFilter();

// Whether a message of Qt's is one of those.
bool isNoAudioServerNoise(const char* message);

} // namespace snihoviia
