#pragma once

#include "Canvas.h"
#include "Land.h"

namespace art {

// Ground shaded as a lit surface: below the crest line a height field of noise (ridged
// for mountains, smooth for drifts) is lit from one side, colours run from `shade` to
// `lit`, and haze thickens towards the bottom.
struct Relief {
    Ridge crest;
    double featureX = 120, featureY = 400; // units per noise feature across and down
    bool ridged = true;
    double relief = 1.0;         // strength of the noise's own slopes
    double crestInfluence = 1.0; // strength of the crest's slope (faces of the peaks)
    double light = -1;           // −1 from the left … 1 from the right
    QColor lit, shade;
    QColor haze;            // laid over with depth
    double hazeDepth = 400; // units below the crest at which the haze is full
    double hazeAmount = 0.6;
    std::uint32_t seed = 1;
};

void relief(QImage& layer, const Canvas& c, const Relief& r);

} // namespace art

namespace art {

// Smooth snow lit from the right: gentle drifts with no haze, the usual near ground.
inline Relief snowField(const Ridge& crest, const QColor& lit, const QColor& shade) {
    Relief f;
    f.crest = crest;
    f.ridged = false;
    f.featureX = 900;
    f.featureY = 300;
    f.relief = 0.35;
    f.crestInfluence = 0.2;
    f.light = 1;
    f.lit = lit;
    f.shade = shade;
    f.hazeAmount = 0;
    f.seed = crest.seed;
    return f;
}

} // namespace art
