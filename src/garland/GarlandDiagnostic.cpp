/*
 * Writes the test sheet, then times drawing one long garland in each variant, reporting a failure
 * only as text in `out` and not through the exit status.
 */
#include "GarlandDiagnostic.h"

#include "GarlandArt.h"

#include <chrono>

namespace snihoviia {

int runGarlandTest(const QString& path, std::FILE* out) {
    std::fputs(GarlandArt::writeTestSheet(path) ? "garland sheet: saved\n"
                                                : "garland sheet: failed\n",
               out);
    std::fflush(out);
    struct Variant {
        const char* name;
        bool lights, fir;
    };
    for (const Variant& v : {Variant{"lights", true, false}, Variant{"fir", false, true},
                             Variant{"both", true, true}}) {
        const auto start = std::chrono::steady_clock::now();
        // The first fir variant also pays for rendering the scale-2 tile, cached under key 200,
        // because the sheet asked for scale 3, key 300; the third variant finds it ready.
        const bool drawn = GarlandArt::image(1440, {{0, 1440}}, 5, v.lights, v.fir, 2).has_value();
        const std::chrono::duration<double, std::milli> ms =
            std::chrono::steady_clock::now() - start;
        // Whole milliseconds have no decimal separator, so the locale cannot change the line.
        std::fprintf(out, "draw %s for a 1440 pt window: %.0f ms%s\n", v.name, ms.count(),
                     drawn ? "" : " (nothing drawn)");
        std::fflush(out);
    }
    return 0;
}

} // namespace snihoviia
