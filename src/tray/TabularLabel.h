#pragma once

#include <QLabel>

class QFontMetricsF;

namespace snihoviia {

// A label whose digits all take the width of the widest digit of its font, as a font's
// tabular figures would ("55 %" and "11 %" are equally wide), so a value text that
// changes while a knob moves does not shift sideways. Letters and signs keep their own
// widths and the font stays the one given: Qt has no switch for a font's tabular
// figures, and many interface fonts (Cantarell, for one) have proportional digits.
// One line of plain text, aligned as set.
class TabularLabel : public QLabel {
  public:
    using QLabel::QLabel;

    // The width of `text` laid out so.
    static double tabularWidth(const QFontMetricsF& metrics, const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace snihoviia
