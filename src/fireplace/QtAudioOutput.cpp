/*
 * Plays the loop through Qt's audio sink in pull mode: the sink asks LoopDevice for bytes, which
 * come from the shared LoopSource. Control calls are posted to context_, an object living on the
 * output's own thread, and run there in the order they were made. Construction and destruction
 * wait for their step to finish, while start, suspend and resume return at once. Failure comes
 * back through the atomic failed_, which stays set once raised.
 */
#include "AudioOutput.h"
#include "LoopSource.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

namespace snihoviia {

namespace {

// What the sink pulls from: the loop, endlessly.
class LoopDevice final : public QIODevice {
  public:
    explicit LoopDevice(std::shared_ptr<LoopSource> source) : source_(std::move(source)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        // A huge amount on every call, because the loop has no end and the sink should always find
        // data waiting.
        return std::numeric_limits<qint32>::max() + QIODevice::bytesAvailable();
    }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // A stereo frame of 16-bit samples takes 4 bytes and only whole frames are delivered: a
        // request for 4098 bytes yields 1024 frames, 4096 bytes.
        const qint64 frames = maxSize / 4;
        scratch_.resize(static_cast<std::size_t>(2 * frames));
        source_->read(scratch_.data(), frames);
        std::memcpy(data, scratch_.data(), static_cast<std::size_t>(4 * frames));
        return 4 * frames;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    std::shared_ptr<LoopSource> source_;
    std::vector<std::int16_t> scratch_;
};

// A QAudioSink living on a thread of its own, so a busy main loop cannot starve it.
// Every sink call is made on that thread.
class QtAudioOutput final : public AudioOutput {
  public:
    QtAudioOutput(const QAudioDevice& device, const QAudioFormat& format) {
        context_.moveToThread(&thread_);
        thread_.start();
        // The sink is created inside the call so that it belongs to thread_; blocking means sink_
        // is set before the constructor returns.
        onThread(Qt::BlockingQueuedConnection, [this, device, format] {
            sink_ = new QAudioSink(device, format);
            // 100 ms: short enough that fades and pauses follow promptly.
            sink_->setBufferSize(format.bytesForDuration(100000));
            QObject::connect(sink_, &QAudioSink::stateChanged, sink_, [this] {
                if (sink_->error() == QAudio::OpenError || sink_->error() == QAudio::FatalError)
                    failed_ = true;
            });
        });
    }

    ~QtAudioOutput() override {
        // Calls queued earlier run before this one. The sink is stopped and deleted first because
        // it pulls from device_, and both must be gone before the thread's event loop is told to
        // quit.
        onThread(Qt::BlockingQueuedConnection, [this] {
            if (sink_) sink_->stop();
            delete sink_;
            delete device_;
        });
        thread_.quit();
        thread_.wait();
    }

    void start(std::shared_ptr<LoopSource> source) override {
        onThread(Qt::QueuedConnection, [this, source = std::move(source)] {
            device_ = new LoopDevice(source);
            sink_->start(device_);
        });
    }

    void suspend() override {
        onThread(Qt::QueuedConnection, [this] {
            // The state is checked when the call runs, since it may have changed after the call
            // was queued.
            if (sink_->state() == QAudio::ActiveState || sink_->state() == QAudio::IdleState)
                sink_->suspend();
        });
    }

    void resume() override {
        onThread(Qt::QueuedConnection, [this] {
            if (sink_->state() == QAudio::SuspendedState) sink_->resume();
        });
    }

    bool failed() const override { return failed_; }

  private:
    template <typename F> void onThread(Qt::ConnectionType type, F&& f) {
        QMetaObject::invokeMethod(&context_, std::forward<F>(f), type);
    }

    QThread thread_;
    QObject context_;
    QAudioSink* sink_ = nullptr;   // owned, touched on thread_ only
    LoopDevice* device_ = nullptr; // owned, touched on thread_ only
    std::atomic<bool> failed_{false};
};

} // namespace

std::unique_ptr<AudioOutput> openQtAudioOutput(int sampleRate) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(2);
    // Matches the interleaved 16-bit samples that LoopSource writes.
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) return nullptr;
    return std::make_unique<QtAudioOutput>(device, format);
}

} // namespace snihoviia
