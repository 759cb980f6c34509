/*
 * Paints label text with digits in equal cells and everything else at its natural width. Measuring
 * and painting both go through layOut(), so the width used for alignment matches what is drawn.
 */
#include "TabularLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace snihoviia {

namespace {

// ASCII digits only; other scripts' digits stay in the ordinary runs.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

double digitCell(const QFontMetricsF& m) {
    double w = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        w = std::max(w, m.horizontalAdvance(QChar(d)));
    return w;
}

// Calls `run(text, x)` for each stretch of non-digits and `digit(c, x, cell)` for each
// digit, left to right from x = 0; returns the whole width.
template <typename Run, typename Digit>
double layOut(const QFontMetricsF& m, const QString& text, Run&& run, Digit&& digit) {
    const double cell = digitCell(m);
    double x = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (isDigit(text[i])) {
            digit(text[i], x, cell);
            x += cell;
            ++i;
            continue;
        }
        // Non-digits go out as one run, which keeps kerning and surrogate pairs intact. The
        // character at i is already known to be a non-digit, so the run is never empty and the
        // loop advances.
        qsizetype j = i;
        while (j < text.size() && !isDigit(text[j]))
            ++j;
        const QString part = text.mid(i, j - i);
        run(part, x);
        x += m.horizontalAdvance(part);
        i = j;
    }
    return x;
}

} // namespace

double TabularLabel::tabularWidth(const QFontMetricsF& metrics, const QString& text) {
    return layOut(metrics, text, [](const QString&, double) {}, [](QChar, double, double) {});
}

// Replaces QLabel's own painting entirely, so a pixmap, rich text, word wrap or frame set on the
// label would not appear.
void TabularLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                             foregroundRole()));
    const QFontMetricsF m(font());
    const QString t = text();
    const QRectF r = contentsRect();
    const double width = tabularWidth(m, t);
    double left = r.left();
    if (alignment() & Qt::AlignRight)
        left = r.right() + 1 - width;
    else if (alignment() & Qt::AlignHCenter)
        left = r.left() + (r.width() - width) / 2;
    double baseline = r.top() + m.ascent();
    // Centres the font's full line height, then steps down by the ascent because drawText() takes
    // a baseline, not a top edge.
    if (alignment() & Qt::AlignVCenter)
        baseline = r.top() + (r.height() - m.height()) / 2 + m.ascent();
    else if (alignment() & Qt::AlignBottom)
        baseline = r.bottom() + 1 - m.descent();
    layOut(
        m, t, [&](const QString& part, double x) { p.drawText(QPointF(left + x, baseline), part); },
        [&](QChar d, double x, double cell) {
            // Centred in its cell, as tabular figures are drawn.
            const double dx = (cell - m.horizontalAdvance(d)) / 2;
            p.drawText(QPointF(left + x + dx, baseline), QString(d));
        });
}

} // namespace snihoviia
