#pragma once

#include "tray/Notifier.h"

#include <QString>

#include <array>
#include <functional>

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

    // What the compositor does that bars the overlays (a sentence), for the notice.
    void setBarredWhy(QString why) { barredWhy_ = std::move(why); }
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
    std::array<bool, 3> present_{};
    std::array<bool, 3> told_{};
    bool due_ = false;
};

} // namespace snihoviia
