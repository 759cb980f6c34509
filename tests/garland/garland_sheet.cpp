// Runs the garland diagnostic on its own: garland_sheet <png path>.
#include "garland/GarlandDiagnostic.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    return snihoviia::runGarlandTest(QString::fromLocal8Bit(argv[1]));
}
