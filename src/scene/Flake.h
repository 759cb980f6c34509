#pragma once

#include "sprite/Node.h"

#include <QImage>

#include <memory>

namespace snihoviia {

// One falling flake. Depth coordinates: x from the screen's left edge, y downwards
// from its top edge, points. z in [0, 1] is depth; near flakes (z > 0.42) are larger,
// faster, more opaque, and only they can land.
struct Flake {
    double x = 0;
    double y = 0;
    double z = 0;
    double b = 1;   // base size factor
    double vy = 0;  // fall speed, points per second before the feature scale and speed factor
    double ph = 0;  // sway phase, radians
    double fr = 1;  // sway frequency, radians per second
    double amp = 0; // sway amplitude, points per second before the feature scale
    double rot = 0; // radians
    double vr = 0;  // radians per second
    bool near = false;
    bool crystal = false;
    bool debris = false; // made from shed snow; never reused
    double grace = 0;    // seconds during which it cannot land
    double drawn = -1;   // sprite size last applied; -1 = none yet
    std::unique_ptr<Sprite> node = std::make_unique<Sprite>();
};

// The two textures every flake of every scene shares, made once.
const TexturePtr& dotTexture();
const TexturePtr& crystalTexture();

// The images behind them: a 48-pixel soft dot with a solid core over 62 % of its
// radius, and a 128-pixel six-armed crystal.
QImage drawDotImage();
QImage drawCrystalImage();

} // namespace snihoviia
