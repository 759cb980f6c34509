#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace snihoviia {

// A titled, continuous slider for the status menu: the title on the left, the value
// text on the right, the slider across the full width below them; 264 × 46 px. It
// knows nothing about settings: every knob movement goes to `onChange`, and the
// owner sets the value text.
class SliderRow : public QWidget {
    Q_OBJECT
public:
    SliderRow(const QString& title, double min, double max, QWidget* parent = nullptr);

    void set(double value, const QString& text);
    void setText(const QString& text);
    double value() const;
    double minimum() const { return min_; }
    double maximum() const { return max_; }

    QLabel* titleLabel = nullptr;
    QLabel* valueLabel = nullptr;
    QSlider* slider = nullptr;
    std::function<void(double)> onChange;

    // The slider counts in hundredths of the row's unit, so 17.2 is a value it can hold.
    static constexpr int stepsPerUnit = 100;

private:
    void changed();

    double min_;
    double max_;
};

} // namespace snihoviia
