#pragma once

#include "windows/ScriptedWindowSource.h"
#include "sprite/SpriteView.h"
#include "windows/WindowTracker.h"
#include "scene/SnowScene.h"
#include "settings/Settings.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace snihoviia {

// A window list that changes at given times: each step replaces the whole list
// (moves, resizes, new windows, closed ones, a new stacking order) and may hold or
// release the mouse button. Steps that keep the list share it with the step before.
struct WindowScriptStep {
    double at = 0; // seconds after the start
    std::shared_ptr<const std::vector<RawWindow>> windows;
    std::optional<bool> button;
};

// Reads {"windows": [...], "changes": [{"at": s, "windows": [...], "button": b}]};
// a window is {"id", "x", "y", "width", "height", "pid", "layer", "alpha"}. Nothing
// when the file cannot be read or parsed, or an entry holds a number the program's
// windows cannot have; `error` then says why, naming the place or the entry.
std::optional<std::vector<WindowScriptStep>> loadWindowScript(const QString& path,
                                                               QString* error = nullptr);
std::optional<std::vector<WindowScriptStep>> parseWindowScript(const QByteArray& json,
                                                                QString* error = nullptr);

// One headless scene with its own settings, tracker and scripted windows, stepped
// by a virtual clock. Serves the simulator, tests and benchmarks alike.
class Scenario {
public:
    // `prepare` adjusts the settings before the scene is first shown (and fills itself).
    Scenario(QSizeF screen, double pixelScale, uint64_t seed, double topInset = 0,
             const std::function<void(Settings&)>& prepare = {});

    Settings settings; // memory only
    ScriptedWindowSource source;
    WindowTracker tracker{&source, -1};
    SpriteView view;
    std::unique_ptr<SnowScene> scene;
    double start = 1.0; // the tracker's first read needs a clock past 0.4 s
    double t = start;
    int fps = 60;

    void setWindows(const std::vector<RawWindow>& windows) { source.list = windows; }
    void setScript(std::vector<WindowScriptStep> script);
    // One frame 1/fps after the previous one; applies due script steps first.
    void step();
    void run(int frames);
    // Waits (in real time, at most `timeout` seconds) until the garland drawings in
    // flight have come back, delivering them. False on timeout.
    bool settle(double timeout = 10);
    // Unpauses the view, as the overlay's wake timer would when the scene needs frames.
    void wakeIfNeeded();

    // The desktop as the simulator pictures it: dark sky, windows back to front,
    // then the scene.
    QImage picture() const;

private:
    std::vector<WindowScriptStep> script_;
    size_t nextStep_ = 0;
};

// Three windows, one partly in front of another, for tests, benchmarks and the demo.
std::vector<RawWindow> demoWindows(QSizeF screen);

} // namespace snihoviia
