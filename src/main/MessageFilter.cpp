/*
 * Puts a handler in front of Qt's current message handler, drops one known PulseAudio complaint
 * and hands the rest on to the handler that was there before.
 */
#include "MessageFilter.h"

#include <QString>

#include <cstring>

namespace snihoviia {

namespace {

QtMessageHandler previous = nullptr;

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A fatal message passes even if its text matches, so the reason for the abort still gets
    // printed.
    if (type != QtFatalMsg && isNoAudioServerNoise(message.toUtf8().constData())) return;
    if (previous) previous(type, context, message);
}

} // namespace

bool isNoAudioServerNoise(const char* message) {
    return message && std::strstr(message, "PulseAudioService: pa_context_connect() failed");
}

// Call once: a second call would store filter itself as previous, and it would then call itself
// without end.
void installMessageFilter() { previous = qInstallMessageHandler(filter); }

} // namespace snihoviia
