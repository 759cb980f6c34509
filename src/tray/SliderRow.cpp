#include "SliderRow.h"

#include "TabularLabel.h"

#include <QApplication>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace snihoviia {

namespace {

int toSteps(double v) {
    if (!std::isfinite(v)) return 0;
    const double s = std::round(v * SliderRow::stepsPerUnit);
    return static_cast<int>(std::clamp(s, -2.0e9, 2.0e9));
}

// Point sizes on the reference layout are pixel sizes here: the row keeps its 46 px.
QFont sized(QFont f, int px) {
    f.setPixelSize(px);
    return f;
}

} // namespace

SliderRow::SliderRow(const QString& title, double min, double max, QWidget* parent)
    : QWidget(parent), min_(std::min(min, max)), max_(std::max(min, max)) {
    setFixedSize(264, 46);
    setAttribute(Qt::WA_TranslucentBackground); // no background of its own

    titleLabel = new QLabel(title, this);
    titleLabel->setFont(sized(QApplication::font("QMenu"), 13));
    titleLabel->setGeometry(16, 4, 150, 17);

    // The application's font with every digit as wide as the widest one.
    valueLabel = new TabularLabel(this);
    valueLabel->setFont(sized(QApplication::font(), 11));
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueLabel->setForegroundRole(QPalette::PlaceholderText);
    valueLabel->setGeometry(148, 5, 100, 16);

    slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(toSteps(min_), toSteps(max_));
    slider->setSingleStep(stepsPerUnit);
    slider->setPageStep(10 * stepsPerUnit);
    slider->setTracking(true); // reports while the knob moves
    slider->setGeometry(14, 22, 236, 20);
    slider->setAccessibleName(title);
    connect(slider, &QSlider::valueChanged, this, &SliderRow::changed);
}

void SliderRow::set(double value, const QString& text) {
    const QSignalBlocker quiet(slider); // the owner's own value is not a movement
    slider->setValue(toSteps(value));
    valueLabel->setText(text);
}

void SliderRow::setText(const QString& text) { valueLabel->setText(text); }

double SliderRow::value() const { return double(slider->value()) / stepsPerUnit; }

void SliderRow::changed() {
    if (onChange) onChange(value());
}

} // namespace snihoviia
