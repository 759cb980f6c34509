#pragma once

#include <QWidget>

namespace snihoviia {

class SliderRow;
struct Slider;

// One slider row in a small popup of its own, for tray hosts that show only the menu
// exported over D-Bus (which cannot carry the row). Closes on a click outside it or
// on Escape.
class SliderPanel : public QWidget {
    Q_OBJECT
public:
    explicit SliderPanel(const Slider& slider);

    SliderRow* row() const { return row_; }
    const Slider& slider() const { return slider_; }
    // Shows the panel with its top-left corner near `where`, inside that screen.
    void popUp(QPoint where);

private:
    const Slider& slider_;
    SliderRow* row_;
};

} // namespace snihoviia
