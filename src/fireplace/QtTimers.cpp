/*
 * Maps each task id to a context object that its single-shot timer depends on, so deleting the
 * object, singly or with the whole set, cancels the task.
 */
#include "Timers.h"

#include <QObject>
#include <QTimer>

#include <cmath>
#include <map>

namespace snihoviia {

namespace {

class QtTimers final : public Timers {
  public:
    ~QtTimers() override {
        for (auto& [id, ctx] : pending_)
            delete ctx;
    }

    Id after(double seconds, std::function<void()> task) override {
        const Id id = next_++;
        // Deleting the context object is what cancels a single-shot timer.
        auto* ctx = new QObject;
        pending_[id] = ctx;
        const int ms = static_cast<int>(std::lround(std::max(0.0, seconds) * 1000));
        QTimer::singleShot(ms, Qt::PreciseTimer, ctx, [this, id, ctx, task = std::move(task)] {
            // The entry goes before the task runs, so a task that cancels its own id finds
            // nothing. deleteLater spares the object while its timer's call is still under way.
            pending_.erase(id);
            ctx->deleteLater();
            task();
        });
        return id;
    }

    void cancel(Id id) override {
        const auto it = pending_.find(id);
        if (it == pending_.end()) return;
        delete it->second;
        pending_.erase(it);
    }

  private:
    std::map<Id, QObject*> pending_;
    Id next_ = 1;
};

} // namespace

std::shared_ptr<Timers> makeQtTimers() {
    return std::make_shared<QtTimers>();
}

} // namespace snihoviia
