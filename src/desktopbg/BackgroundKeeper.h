#pragma once

#include "DesktopBackground.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace snihoviia {

// Keeps the user's own desktop background while ours is shown, and puts it back. Before
// a desktop is touched its background is stored for good (written, synced and read
// back): a run that ends without putting it back (a crash, kill -9) leaves it for the
// next start, which puts it back where the desktop still shows ours. Where it cannot be
// stored, the desktop is not touched. One saved background per desktop kind: one saved
// on another desktop waits for that desktop. One thread at a time.
class BackgroundKeeper {
public:
    // Where the saved backgrounds live between runs: one text, empty for none. save()
    // gives what failed, in words; empty once the text is stored for sure.
    struct Store {
        std::function<QString()> load;
        std::function<QString(const QString&)> save;
    };
    // The desktop of a given kind, to put back a background saved on it; none for a
    // kind we do not know.
    using Make = std::function<std::unique_ptr<DesktopBackground>(const QString& kind)>;
    // Tells the user a line (what went wrong, what was done instead).
    using Tell = std::function<void(const QString&)>;

    // A saved background that could not be put back at this many starts is dropped.
    static constexpr int maxTries = 5;

    BackgroundKeeper(Store store, Make make, Tell tell = {});

    enum class Shown {
        shown,
        unread,   // the desktop's background cannot be read (yet): nothing changed
        unstored, // it cannot be stored: nothing changed
        refused,  // the desktop did not take the picture: what it took is undone
    };
    // Shows `file` through `desktop`, the user's background kept first.
    Shown show(DesktopBackground& desktop, const QString& file);
    // Puts back the saved backgrounds of the desktops of `kinds` and forgets them; those
    // of a kind we do not know are dropped, those of other kinds wait. True when nothing
    // of those kinds waits any more.
    bool restore(const QStringList& kinds);
    // A saved background waits to be put back, of any kind.
    bool holds() const;
    // Why the last show() found the background could not be stored, in words.
    const QString& unstoredWhy() const { return unstoredWhy_; }

private:
    struct Record {
        QString kind;
        QString saved;
        int tries = 0;
    };
    std::vector<Record> records() const;
    QString store(const std::vector<Record>& records);
    // Puts one back: true when done with it (put back, or dropped).
    bool putBack(DesktopBackground& desktop, Record& r);
    void tellRejected(const QString& kind, const QStringList& rejected);

    Store store_;
    Make make_;
    Tell tell_;
    bool toldUnstored_ = false;
    QString unstoredWhy_;
    QStringList failedThisRun_; // kinds whose putting back failed once in this run: one try a run
};

} // namespace snihoviia
