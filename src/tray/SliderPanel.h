#pragma once

#include <QWidget>

namespace snihoviia {

class SliderRow;
enum class SliderKind;

// One slider row in a small popup of its own, for tray hosts that show only the menu
// exported over D-Bus (which cannot carry the row). Closes on a click outside it or
// on Escape.
class SliderPanel : public QWidget {
    Q_OBJECT
public:
    explicit SliderPanel(SliderKind kind);

    SliderRow* row() const { return row_; }
    SliderKind kind() const { return kind_; }
    // Shows the panel with its top-left corner near `where`, inside that screen.
    void popUp(QPoint where);

private:
    SliderKind kind_;
    SliderRow* row_;
};

} // namespace snihoviia
