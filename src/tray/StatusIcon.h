#pragma once

#include <QIcon>
#include <QImage>

namespace snihoviia {

// How the crystal is drawn in an icon of `px` pixels: a white core over a dark rim
// (black at alpha rimAlpha), both widths in icon pixels, and the 128-unit crystal path
// scaled by `scale` beyond px / 128: as large as the frame holds the arms with their
// rim and round caps.
struct CrystalStroke {
    double core;
    double rim;
    double scale;
    static constexpr int rimAlpha = 150;
};
CrystalStroke crystalStroke(int px);

// The tray icon: the falling flakes' six-armed crystal, white with a dark rim so that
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
