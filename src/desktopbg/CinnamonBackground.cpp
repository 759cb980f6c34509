// Cinnamon: nemo-desktop draws the picture named by org.cinnamon.desktop.background (a URI).
#include "Backgrounds.h"
#include "GSettingsKeys.h"

#include <QUrl>

namespace snihoviia {

namespace {

// Names Cinnamon's schema and keys and leaves the reading, checking and writing to GSettingsKeys.
class CinnamonBackground : public DesktopBackground {
public:
    QString kind() const override { return QStringLiteral("cinnamon"); }
    std::optional<QString> read(const QString& kept, QStringList* rejected) override {
        return keys_.read(kept, rejected);
    }
    bool set(const QString& file) override {
        return keys_.setStrings({{"picture-options", QStringLiteral("zoom")},
                                 {"picture-uri", QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)}});
    }
    bool restore(const QString& kept, QStringList* rejected) override { return keys_.restore(kept, rejected); }

private:
    // The first list is saved and put back; the second tells whether ours shows.
    GSettingsKeys keys_{"org.cinnamon.desktop.background", {"picture-uri", "picture-options"}, {"picture-uri"}};
};

} // namespace

std::unique_ptr<DesktopBackground> cinnamonBackground() { return std::make_unique<CinnamonBackground>(); }

} // namespace snihoviia
