#pragma once

#include <QString>

#include <memory>

namespace snihoviia {

// Keeps a second Сніговія off a desktop that already has one. The claim is per X
// display: the session bus name ua.snihoviia.Snihoviia.Display_<host>_<number> where
// a session bus answers, otherwise an flock on
// $XDG_RUNTIME_DIR/snihoviia-<host>_<number>.lock (without that folder, in the temporary
// folder with the user's id in the name). The bus and the kernel drop either
// claim when the process ends, however it ends, so a killed instance blocks no one.
class SingleInstance {
public:
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Claims the display named `display` (as in $DISPLAY). Null when another
    // instance holds it. Needs the application object (for the bus).
    static std::unique_ptr<SingleInstance> claim(const QString& display);

    // "0" for ":0" and ":0.1", "localhost_10" for "localhost:10.0".
    static QString displayKey(const QString& display);
    static QString busName(const QString& display);
    static QString lockPath(const QString& display);

private:
    SingleInstance() = default;
    int lockFd_ = -1;
};

} // namespace snihoviia
