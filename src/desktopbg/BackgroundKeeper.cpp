#include "BackgroundKeeper.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace snihoviia {

namespace {

QString encode(const QString& kind, const QString& value) {
    const QJsonObject o{{QStringLiteral("desktop"), kind}, {QStringLiteral("saved"), value}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

BackgroundKeeper::BackgroundKeeper(Store store, Make make)
    : store_(std::move(store)), make_(std::move(make)) {}

std::optional<BackgroundKeeper::Saved> BackgroundKeeper::saved() const {
    const QString text = store_.load();
    if (text.isEmpty()) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue kind = o.value(QStringLiteral("desktop"));
    const QJsonValue value = o.value(QStringLiteral("saved"));
    if (!kind.isString() || !value.isString()) return Saved{}; // unreadable: nothing to put back
    return Saved{kind.toString(), value.toString()};
}

bool BackgroundKeeper::holds() const { return saved().has_value(); }

bool BackgroundKeeper::show(DesktopBackground& desktop, const QString& file) {
    auto s = saved();
    if (s && s->kind != desktop.kind()) {
        if (!restore()) return false;
        s.reset();
    }
    if (!s) {
        const auto own = desktop.read();
        if (!own) return false;
        // Saved before the desktop is touched: from here on a crash leaves it behind.
        store_.save(encode(desktop.kind(), *own));
    }
    if (desktop.set(file)) return true;
    // Half done is worse than not at all.
    restore();
    return false;
}

bool BackgroundKeeper::restore() {
    const auto s = saved();
    if (!s) return true;
    if (s->kind.isEmpty()) {
        std::fputs("snihoviia: the saved desktop background is unreadable; left as it is\n", stderr);
        store_.save(QString());
        return true;
    }
    const auto desktop = make_(s->kind);
    if (!desktop || !desktop->restore(s->value)) return false;
    store_.save(QString());
    return true;
}

} // namespace snihoviia
