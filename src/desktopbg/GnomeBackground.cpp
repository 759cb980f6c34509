// GNOME: the desktop-icons program (or an old nautilus) draws the picture named by
// org.gnome.desktop.background (URIs for the light and the dark style).
#include "Backgrounds.h"
#include "GSettingsKeys.h"

#include <QUrl>

namespace snihoviia {

namespace {

class GnomeBackground : public DesktopBackground {
public:
    QString kind() const override { return QStringLiteral("gnome"); }
    std::optional<QString> read(const QString& kept, QStringList* rejected) override {
        return keys_.read(kept, rejected);
    }
    bool set(const QString& file) override {
        const QString uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        std::vector<std::pair<const char*, QString>> values{{"picture-options", QStringLiteral("zoom")},
                                                            {"picture-uri", uri}};
        // Older schemas have no dark-style picture.
        if (keys_.has("picture-uri-dark")) values.push_back({"picture-uri-dark", uri});
        return keys_.setStrings(values);
    }
    bool restore(const QString& kept, QStringList* rejected) override { return keys_.restore(kept, rejected); }

private:
    GSettingsKeys keys_{"org.gnome.desktop.background",
                        {"picture-uri", "picture-uri-dark", "picture-options"},
                        {"picture-uri", "picture-uri-dark"}};
};

} // namespace

std::unique_ptr<DesktopBackground> gnomeBackground() { return std::make_unique<GnomeBackground>(); }

} // namespace snihoviia
