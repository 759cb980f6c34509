#pragma once

#include "tray/Notifier.h"

#include <QString>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace snihoviia {

// Why the user sees no snow or cannot reach the menu though the program runs.
enum class Hindrance {
    noCompositor,   // X11 without a compositing manager: the overlays stay hidden
    overlaysBarred, // a Wayland compositor would give the overlays every click
    noTray,         // nothing shows the tray icon, and so the menu
};

// Tells the user, in Ukrainian and where they look, what stands in the way: the
// tray tooltip at once, a desktop notification once per hindrance and run. The
// caller says when notices are due (not in the first seconds, when a compositor or
// a panel may still be starting).
class SnowNotice {
public:
    explicit SnowNotice(std::function<void(const Notice&)> notify) : notify_(std::move(notify)) {}

    // What the compositor does that bars the overlays (a sentence), for the notice, and
    // the buttons that lift the bar where the user can.
    void setBarredWhy(QString why, std::vector<std::pair<QString, QString>> actions = {},
                      std::function<void(const QString&)> onAction = {}) {
        barredWhy_ = std::move(why);
        barredActions_ = std::move(actions);
        barredAction_ = std::move(onAction);
    }
    // A hindrance told once per login session, not per run: `file` marks it told.
    void setSessionMark(Hindrance h, QString file) { marks_[index(h)] = std::move(file); }
    void set(Hindrance h, bool present);
    bool present(Hindrance h) const { return present_[index(h)]; }
    // From now on every hindrance that stands is told, each once.
    void setDue();

    // The lines the tooltip adds under the program's name; empty when nothing stands.
    QString tooltip() const;
    // The notice for one hindrance.
    Notice notice(Hindrance h) const;

private:
    static std::size_t index(Hindrance h) { return static_cast<std::size_t>(h); }
    void tell();

    std::function<void(const Notice&)> notify_;
    QString barredWhy_;
    std::vector<std::pair<QString, QString>> barredActions_;
    std::function<void(const QString&)> barredAction_;
    std::array<QString, 3> marks_;
    std::array<bool, 3> present_{};
    std::array<bool, 3> told_{};
    bool due_ = false;
};

} // namespace snihoviia
