#pragma once

#include "Canvas.h"

#include <vector>

namespace art {

// One picture of the collection: its file name and how it is painted.
struct Scene {
    const char* file;
    void (*paint)(Canvas&);
};

const std::vector<Scene>& scenes();

void paintVillage(Canvas& c);
void paintForest(Canvas& c);
void paintBaubles(Canvas& c);
void paintAurora(Canvas& c);
void paintCandle(Canvas& c);
void paintDawn(Canvas& c);

} // namespace art
