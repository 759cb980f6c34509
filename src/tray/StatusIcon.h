#pragma once

#include <QIcon>
#include <QImage>
#include <QRgb>

namespace snihoviia {

// How the crystal is drawn in an icon of `px` pixels: a deep blue core over a white
// rim, both widths in icon pixels, and the 128-unit crystal path scaled by `scale`
// beyond px / 128: as large as the frame holds the arms with their rim and round caps.
// The core stands out 3:1 or more from light and mid-grey panels, the rim from dark
// ones, so that most of the crystal reads on either (not just a thin outline).
struct CrystalStroke {
    double core;
    double rim;
    double scale;
    static constexpr QRgb coreColour = 0xff1c5fb0;
    static constexpr QRgb rimColour = 0xffffffff;
};
CrystalStroke crystalStroke(int px);

// The tray icon: the falling flakes' six-armed crystal, blue with a white rim so that
// it reads on light and on dark panels; dimmed and struck through while snow is off.
// Null when the image cannot be made.
QImage statusImage(bool on, int px);

// The icon at the sizes trays ask for (16 to 64 px). Where no crystal can be drawn,
// the glyph "❄" stands in; an icon that is still null has nothing to show.
QIcon statusIcon(bool on);

// The glyph alone, drawn as text.
QImage glyphImage(int px);

inline constexpr const char16_t* statusTitle = u"❄";

} // namespace snihoviia
