#pragma once

// Stand-ins for the platform under the fireplace: a manual clock for the delayed
// tasks and an audio output that pulls only when the test says so.

#include "fireplace/AudioOutput.h"
#include "fireplace/LoopSource.h"
#include "fireplace/Timers.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace snihoviia::test {

class ManualClock final : public Timers {
  public:
    Id after(double seconds, std::function<void()> task) override {
        const Id id = next_++;
        tasks_[id] = {now_ + seconds, std::move(task)};
        return id;
    }
    void cancel(Id id) override { tasks_.erase(id); }

    // Moves time on, running every task that falls due, earliest first.
    void advance(double seconds) {
        const double end = now_ + seconds;
        for (;;) {
            auto due = tasks_.end();
            for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
                if (it->second.at <= end + 1e-9 &&
                    (due == tasks_.end() || it->second.at < due->second.at))
                    due = it;
            if (due == tasks_.end()) break;
            now_ = std::max(now_, due->second.at);
            auto task = std::move(due->second.task);
            tasks_.erase(due);
            task();
        }
        now_ = end;
    }
    double now() const { return now_; }
    std::size_t pending() const { return tasks_.size(); }

  private:
    struct Task {
        double at;
        std::function<void()> task;
    };
    std::map<Id, Task> tasks_;
    Id next_ = 1;
    double now_ = 0;
};

// The latest output opened; outputs are started once and let go to stop.
class FakeOutput final : public AudioOutput {
  public:
    struct Log {
        int starts = 0, closes = 0; // outputs started, and started ones let go
        bool active = false;        // the latest started output pulls
        bool failed = false;        // ... or its server went away
        bool answers = true;        // outputs connect as they start; else at answer()
        std::shared_ptr<LoopSource> source;
        std::function<void()> lost;
        // The server goes away under the latest output.
        void fail() {
            failed = true;
            active = false;
            if (lost) lost();
        }
        // The server answers the latest output at last.
        void answer() {
            if (starts > 0 && !failed) active = true;
        }
    };
    explicit FakeOutput(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    ~FakeOutput() override {
        if (!started_) return;
        ++log_->closes;
        if (log_->starts == number_) log_->active = false;
    }
    void start(std::shared_ptr<LoopSource> source, std::function<void()> lost) override {
        started_ = true;
        number_ = ++log_->starts;
        log_->active = log_->answers;
        log_->failed = false;
        log_->source = std::move(source);
        log_->lost = std::move(lost);
    }
    bool playing() const override { return log_->starts == number_ && log_->active; }
    bool failed() const override { return log_->starts == number_ && log_->failed; }

  private:
    std::shared_ptr<Log> log_;
    bool started_ = false;
    int number_ = 0;
};

} // namespace snihoviia::test
