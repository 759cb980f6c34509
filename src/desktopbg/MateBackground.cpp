// MATE: caja draws the picture named by org.mate.background (a file path).
#include "Backgrounds.h"
#include "GSettingsKeys.h"

namespace snihoviia {

namespace {

class MateBackground : public DesktopBackground {
public:
    QString kind() const override { return QStringLiteral("mate"); }
    std::optional<QString> read(const QString& kept, QStringList* rejected) override {
        return keys_.read(kept, rejected);
    }
    // Both keys go in one setStrings() call, so the path and the fit change together. The key
    // takes a plain path, so the file name is passed without URL encoding.
    bool set(const QString& file) override {
        return keys_.setStrings({{"picture-options", QStringLiteral("zoom")}, {"picture-filename", file}});
    }
    bool restore(const QString& kept, QStringList* rejected) override { return keys_.restore(kept, rejected); }

private:
    // Lists both keys that set() writes, so that read() and restore() cover them; only
    // picture-filename can tell whether ours is shown.
    GSettingsKeys keys_{"org.mate.background", {"picture-filename", "picture-options"}, {"picture-filename"}};
};

} // namespace

std::unique_ptr<DesktopBackground> mateBackground() { return std::make_unique<MateBackground>(); }

} // namespace snihoviia
