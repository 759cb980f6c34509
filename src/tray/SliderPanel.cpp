/*
 * Wraps one slider row in a fixed-size popup and places it within the usable area of the screen.
 * The panel keeps a reference to the Slider it is given, which must outlive it.
 */
#include "SliderPanel.h"

#include "SliderRow.h"
#include "SliderRows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

namespace snihoviia {

SliderPanel::SliderPanel(const Slider& slider)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), slider_(slider) {
    setWindowTitle(slider.title);
    // Closing this panel as the last window must not quit the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    row_ = new SliderRow(slider.title, slider.min, slider.max, this);
    layout->addWidget(row_);
    setFixedSize(sizeHint());
}

void SliderPanel::popUp(QPoint where) {
    QRect r(where, size());
    if (QScreen* s = QGuiApplication::screenAt(where)) {
        const QRect area = s->availableGeometry();
        // With the right edge at 1919, a 300-wide panel asked for at x = 1800 moves to 1620. Left
        // and top are corrected last, so they win when the panel is larger than the area.
        r.moveRight(std::min(r.right(), area.right()));
        r.moveBottom(std::min(r.bottom(), area.bottom()));
        r.moveLeft(std::max(r.left(), area.left()));
        r.moveTop(std::max(r.top(), area.top()));
    }
    move(r.topLeft());
    show();
    row_->slider->setFocus();
}

} // namespace snihoviia
