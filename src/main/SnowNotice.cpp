/*
 * Turns the hindrances reported by set() into desktop notifications and tooltip lines, and holds
 * the words for both. set() and setDue() each end in tell(), so a hindrance may be reported before
 * or after notices fall due. The tooltip reads the present flags alone and does not wait for that
 * moment.
 */
#include "SnowNotice.h"

#include <QFile>
#include <QStringList>

namespace snihoviia {

void SnowNotice::set(Hindrance h, bool present) {
    present_[index(h)] = present;
    tell();
}

void SnowNotice::setDue() {
    due_ = true;
    tell();
}

void SnowNotice::tell() {
    if (!due_) return;
    for (Hindrance h : {Hindrance::noCompositor, Hindrance::overlaysBarred, Hindrance::noTray}) {
        if (!present_[index(h)] || told_[index(h)]) continue;
        // Noted before the mark file is looked at, so a hindrance that goes and comes back in this
        // run gets no second try, whatever the file says.
        told_[index(h)] = true;
        if (const QString& mark = marks_[index(h)]; !mark.isEmpty()) {
            QFile f(mark);
            // Opening for writing creates the file that later runs find. If it cannot be created,
            // the notice is left out as well.
            if (f.exists() || !f.open(QIODevice::WriteOnly)) continue;
        }
        if (notify_) notify_(notice(h));
    }
}

QString SnowNotice::tooltip() const {
    QStringList lines;
    // noTray gets no line: without a tray icon there is no tooltip to carry it.
    if (present(Hindrance::noCompositor))
        lines << QStringLiteral("Сніг не видно: не працює композитний менеджер вікон");
    if (present(Hindrance::overlaysBarred))
        lines << QStringLiteral("Сніг і гірлянди вимкнено: тут вони забирали б клацання у вікон");
    return lines.join(QLatin1Char('\n'));
}

Notice SnowNotice::notice(Hindrance h) const {
    Notice n;
    switch (h) {
    case Hindrance::noCompositor:
        n.summary = QStringLiteral("Сніговія: сніг не видно");
        n.body = QStringLiteral("Не працює композитний менеджер вікон, а без нього сніг зафарбував би "
                                "екран чорним. Увімкніть композитинг у налаштуваннях менеджера вікон "
                                "або запустіть композитор (наприклад, picom) — сніг з'явиться сам.");
        break;
    case Hindrance::overlaysBarred:
        n.summary = QStringLiteral("Сніговія: сніг і гірлянди вимкнено");
        // Text and buttons are copied at this moment, so setBarredWhy() has to come before the
        // notice is told; a later call does not send it again.
        n.body = barredWhy_ + QStringLiteral(" Камін і шпалери працюють.");
        n.actions = barredActions_;
        n.onAction = barredAction_;
        break;
    case Hindrance::noTray:
        n.summary = QStringLiteral("Сніговія: значка не видно");
        n.body = QStringLiteral("На панелі немає області сповіщень (лотка), тож значка Сніговії не "
                                "видно. Меню відкриється біля вказівника, якщо запустити Сніговію ще "
                                "раз (з меню програм); або додайте область сповіщень на панель.");
        break;
    }
    return n;
}

} // namespace snihoviia
