#include "DecodeWarnings.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace snihoviia {

struct TruncationWatchAccess {
    static thread_local TruncationWatch* current;
    static void note(TruncationWatch* w) { w->seen_ = true; }
};

thread_local TruncationWatch* TruncationWatchAccess::current = nullptr;

namespace {

std::atomic<QtMessageHandler> previous{nullptr};

bool isTruncation(const QMessageLogContext& context, const QString& message) {
    // Qt's JPEG reader passes libjpeg's warnings on under its own category.
    return context.category && QByteArrayView(context.category).startsWith("qt.gui.imageio") &&
           message.contains(QLatin1String("premature end"), Qt::CaseInsensitive);
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    TruncationWatch* w = TruncationWatchAccess::current;
    if (w && type == QtWarningMsg && isTruncation(context, message)) {
        TruncationWatchAccess::note(w);
        return;
    }
    if (const QtMessageHandler next = previous.load()) next(type, context, message);
}

} // namespace

TruncationWatch::TruncationWatch() : outer_(TruncationWatchAccess::current) {
    // Once per process, in front of whatever handler is there; everything else goes on to it.
    static std::once_flag installed;
    std::call_once(installed, [] { previous.store(qInstallMessageHandler(handler)); });
    TruncationWatchAccess::current = this;
}

TruncationWatch::~TruncationWatch() {
    TruncationWatchAccess::current = outer_;
}

} // namespace snihoviia
