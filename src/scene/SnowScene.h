#pragma once

#include "Flake.h"
#include "SceneRandom.h"
#include "Surface.h"
#include "sprite/SpriteScene.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace snihoviia {

class Settings;
class WindowTracker;
class SnowScene;

// Takes the place of the scene's own garland drawing; tests watch the hand-offs with it.
class GarlandPlacer {
public:
    virtual ~GarlandPlacer() = default;
    virtual void placeGarland(SnowScene& scene, Surface& ledge) = 0;
};

// A garland drawing in flight: what its result is checked against when it returns.
struct GarlandRequest {
    std::weak_ptr<char> scene;
    std::weak_ptr<char> ledge;
    uint32_t key = 0;
    double width = 0;
    int64_t token = 0;
    QString sig;
};

// The values a frame derives from the settings, bounded so that absurd stored
// numbers cannot stall a frame or make a position non-finite.
struct SnowInputs {
    double rate = 0; // [0, 200]
    double wind = 0; // [-200, 200]
    double size = 0; // [0, 200]
    int64_t target = 0;
    bool pileWindows = false;
    bool pileBottom = false;
};

// One screen's snow: falling flakes, ledges on window tops and the bottom drift,
// their pile images and garland sprites. Depth coordinates throughout (x from the
// left edge, y downwards from the top edge, points); sprites are placed at
// (x, H − y). Main thread only.
class SnowScene : public SpriteScene {
public:
    explicit SnowScene(QSizeF size, Settings& settings, WindowTracker& tracker,
                       uint64_t seed = SceneRandom::systemSeed());
    ~SnowScene() override;

    // Set by the overlay right after creation.
    QPointF screenOrigin;     // this screen's top-left corner in desktop points
    double topInset = 0;      // strip at the top ordinary windows cannot use
    double bottomInset = 0;   // strip at the bottom kept by panels; the drift lies on it
    // Docks and panels standing on the bottom edge beside the drift, desktop points:
    // each gathers a cap of its own once it has stood still for dockSettle seconds
    // (one sliding in and out of hiding gets none).
    std::vector<QRectF> dockLedges;
    static constexpr double dockSettle = 1.5;
    double dockDue = 0; // frame time a settling dock's cap is due; 0 = none
    double pixelScale = 2;    // device pixels per point

    // Simulation state, read by the ledge, pile, garland and diagnostic code.
    double W = 0;
    double H = 0;
    double fs = 1; // feature scale, clamp(W / 1200, 0.9, 1.6)
    std::vector<Flake> flakes;
    int64_t regular = 0; // live flakes that are not debris
    std::vector<Surface*> surfaces; // window ledges front-most first, then the docks', the drift last
    std::unordered_map<uint32_t, std::unique_ptr<Surface>> surfById;
    int64_t trackerGen = -1;
    double last = 0;
    double smoothT = 0;
    double shapeT = 0;
    double nowT = 0;
    int64_t garlandMode = -1;
    int64_t pendingDraws = 0;
    double idleT = 0;
    int64_t pileDraws = 0;
    int64_t frames = 0;
    int64_t idlePauses = 0;
    Node flakeLayer;
    Node pileLayer;
    Node garlandLayer;
    bool ready = false;

    void didMove(SpriteView* view) override;
    void didChangeSize(QSizeF oldSize) override;
    void update(double t) override;

    bool needsFrames() const;
    // A full-screen window covers this screen. The ledges then stay as they were until
    // it goes: the windows behind it did not go anywhere, and their snow waits for them.
    bool behindFullScreen() const;
    static bool watchesWindows(const Settings& s);

    int64_t targetCount(double rate) const;
    void configure(Flake& f, bool top);
    void addDebris(double x, double y);

    // Ledges from the tracker's window list.
    void syncSurfaces();
    // Turns the snow of columns [first, end) into debris; end < 0 means to the last column.
    void shed(Surface& s, int64_t first, int64_t end = -1);
    void shakeAll();
    void redrawPiles();
    void placeGarland(Surface& s);
    // Garland drawings that came back after their scene was gone, for tests.
    static int64_t orphanedGarlands();

    QString debugSummary() const;
    void debugFill();

    SnowInputs inputs() const;
    Settings& settings() const { return settings_; }
    WindowTracker& tracker() const { return tracker_; }
    SceneRandom& random() { return rng_; }
    void setGarlandPlacer(GarlandPlacer* placer) { placer_ = placer; }

private:
    void resized();
    void spawn(const SnowInputs& in, double dt);
    void moveFlakes(const SnowInputs& in, double t, double dt);
    void retire(size_t i, int64_t target);
    void removeFlake(size_t i);
    void meltAndSmooth(const SnowInputs& in, double dt);
    void updateGarlands(double t);
    Surface& makeSurface(uint32_t key, bool withLights);
    void dropSurface(uint32_t key);
    void syncDocks(std::unordered_set<uint32_t>& seen, std::vector<Surface*>& list);
    void garlandDrawn(const GarlandRequest& req, std::optional<QImage> image);

    Settings& settings_;
    WindowTracker& tracker_;
    SceneRandom rng_;
    GarlandPlacer* placer_ = nullptr;
    std::shared_ptr<char> life_ = std::make_shared<char>(); // watched by background jobs
};

} // namespace snihoviia
