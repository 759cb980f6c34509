/*
 * Keeps a copy of the desktop's own background while another file is shown there, so that it can
 * be put back, even by a later run. The copies live as JSON text behind the given store, one
 * record per desktop kind, and are loaded afresh by each operation. Showing a file reads the
 * present background, stores it, and only then changes the desktop; restoring walks the stored
 * records and drops those that are done with. Both share one step for putting back, which also
 * counts failed tries.
 */
#include "BackgroundKeeper.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace snihoviia {

namespace {

void toStderr(const QString& line) {
    std::fprintf(stderr, "snihoviia: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

BackgroundKeeper::BackgroundKeeper(Store store, Make make, Tell tell)
    : store_(std::move(store)), make_(std::move(make)), tell_(tell ? std::move(tell) : Tell(toStderr)) {}

// Empty text means no records. Text that yields none, such as broken JSON or "[]", gives one
// record with an empty kind instead, so that restore() can report and drop it.
std::vector<BackgroundKeeper::Record> BackgroundKeeper::records() const {
    const QString text = store_.load();
    if (text.isEmpty()) return {};
    const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8());
    // One saved background as an object: as kept before there was one per desktop.
    const QJsonArray list = d.isObject() ? QJsonArray{d.object()} : d.array();
    std::vector<Record> out;
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        // A missing or non-numeric count of tries reads as 0, and one outside the range is
        // clamped, so -5 becomes 0.
        const QJsonValue kind = o.value(u"desktop"), saved = o.value(u"saved"), tries = o.value(u"tries");
        // Unreadable: an empty kind, which no desktop takes, and it is dropped.
        if (!kind.isString() || !saved.isString()) out.push_back({QString(), QString(), 0});
        else out.push_back({kind.toString(), saved.toString(), std::clamp(tries.toInt(0), 0, maxTries)});
    }
    if (out.empty()) out.push_back({QString(), QString(), 0});
    return out;
}

// Returns the store's reason for a failure, or an empty string on success.
QString BackgroundKeeper::store(const std::vector<Record>& records) {
    QJsonArray list;
    for (const Record& r : records)
        list.append(QJsonObject{{QStringLiteral("desktop"), r.kind},
                                {QStringLiteral("saved"), r.saved},
                                {QStringLiteral("tries"), r.tries}});
    // No records must be saved as empty text: "[]" would come back from records() as an unreadable
    // one.
    return store_.save(records.empty() ? QString()
                                       : QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

bool BackgroundKeeper::holds() const { return !records().empty(); }

void BackgroundKeeper::tellRejected(const QString& kind, const QStringList& rejected) {
    if (rejected.isEmpty()) return;
    // Both values go into one arg() call, so a "%2" inside the first is not taken for a
    // placeholder.
    tell_(QStringLiteral("the saved %1 desktop background held values that are not its own, left out: %2")
              .arg(kind, rejected.join(QStringLiteral("; ")).left(500)));
}

BackgroundKeeper::Shown BackgroundKeeper::show(DesktopBackground& desktop, const QString& file) {
    std::vector<Record> list = records();
    auto mine = std::find_if(list.begin(), list.end(), [&](const Record& r) { return r.kind == desktop.kind(); });
    QStringList rejected;
    const auto own = desktop.read(mine != list.end() ? mine->saved : QString(), &rejected);
    if (!own) return Shown::unread;
    tellRejected(desktop.kind(), rejected);
    // Inserting may move the vector's storage, so the iterator is taken anew from insert().
    if (mine == list.end()) mine = list.insert(list.end(), Record{desktop.kind(), QString(), 0});
    // A changed copy starts with a fresh count of tries; an unchanged one needs no write here.
    if (mine->saved != *own) {
        mine->saved = *own;
        mine->tries = 0;
        // Stored for sure before the desktop is touched: from here on a crash leaves it behind.
        const QString failed = store(list);
        if (!failed.isEmpty()) {
            unstoredWhy_ = failed;
            if (!toldUnstored_)
                tell_(QStringLiteral("cannot keep a copy of your desktop background (%1); the desktop's "
                                     "background is left as it is")
                          .arg(failed));
            toldUnstored_ = true;
            return Shown::unstored;
        }
    }
    if (desktop.set(file)) return Shown::shown;
    // Half done is worse than not at all.
    if (putBack(desktop, *mine)) list.erase(mine);
    // Saves either the list without this record or the count that putBack() may have raised.
    store(list);
    return Shown::refused;
}

// True means the record can go, whether the background was put back or given up; false means it
// must be kept.
bool BackgroundKeeper::putBack(DesktopBackground& desktop, Record& r) {
    QStringList rejected;
    const bool done = desktop.restore(r.saved, &rejected);
    tellRejected(r.kind, rejected);
    if (done) return true;
    // Later failures of the same kind in this run neither count nor tell again, so repeated calls
    // cannot use up the tries.
    if (failedThisRun_.contains(r.kind)) return false;
    failedThisRun_ << r.kind;
    if (++r.tries < maxTries) {
        tell_(QStringLiteral("the %1 desktop background could not be put back now; it is tried again at "
                             "the next start (%2 of %3 tries)")
                  .arg(r.kind)
                  .arg(r.tries)
                  .arg(maxTries));
        return false;
    }
    tell_(QStringLiteral("the %1 desktop background could not be put back in %2 tries; it is given up, and the "
                         "desktop keeps what it shows")
              .arg(r.kind)
              .arg(maxTries));
    return true;
}

// False only if a record of the asked kinds still waits for another try. Unreadable and unknown
// records are dropped whatever kinds are asked for.
bool BackgroundKeeper::restore(const QStringList& kinds) {
    std::vector<Record> list = records();
    if (list.empty()) return true;
    const std::vector<Record> before = list;
    bool waiting = false;
    for (auto it = list.begin(); it != list.end();) {
        const auto desktop = it->kind.isEmpty() ? nullptr : make_(it->kind);
        if (!desktop) {
            tell_(it->kind.isEmpty()
                      ? QStringLiteral("the saved desktop background is unreadable; it is dropped")
                      : QStringLiteral("the saved desktop background is of a desktop we do not know (%1); it is dropped")
                            .arg(it->kind.left(100)));
            it = list.erase(it);
        } else if (!kinds.contains(it->kind)) {
            ++it;
        } else if (putBack(*desktop, *it)) {
            it = list.erase(it);
        } else {
            waiting = true;
            ++it;
        }
    }
    const auto same = [](const Record& a, const Record& b) {
        return a.kind == b.kind && a.saved == b.saved && a.tries == b.tries;
    };
    // Tries are compared too, so a raised count alone gets written, while an untouched list causes
    // no write.
    if (!std::equal(list.begin(), list.end(), before.begin(), before.end(), same)) {
        const QString failed = store(list);
        if (!failed.isEmpty()) tell_(QStringLiteral("cannot update the saved desktop background (%1)").arg(failed));
    }
    return !waiting;
}

} // namespace snihoviia
