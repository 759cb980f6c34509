/*
 * Turns the manifest in the resource folder into a list of photos and resolves a stored wallpaper
 * choice to a local file URL. Loading checks the manifest's shape first, then whether each image
 * exists. Lookups normally use the list cached by photos(), while the custom picture is checked on
 * disk each time.
 */
#include "WallpaperStore.h"

#include "ResourceFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace snihoviia::WallpaperStore {

namespace {

// One manifest record, members in the manifest's own names.
struct Entry {
    QString file, title, author, license, source;
};

// A missing key yields an undefined value, which is not a string either, so absent and wrongly
// typed members both give nothing. An empty string is accepted.
std::optional<QString> textMember(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue v = o.value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<Entry> decodeEntry(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    auto file = textMember(o, QLatin1StringView("file"));
    auto title = textMember(o, QLatin1StringView("title"));
    auto author = textMember(o, QLatin1StringView("author"));
    auto license = textMember(o, QLatin1StringView("license"));
    auto source = textMember(o, QLatin1StringView("source"));
    if (!file || !title || !author || !license || !source) return std::nullopt;
    // Positional initialisation: the order must follow Entry's declaration, since all five members
    // are strings and a swap would still compile.
    return Entry{*file, *title, *author, *license, *source};
}

// Every entry, or nothing when any one of them is malformed.
std::optional<std::vector<Entry>> decodeManifest(const QByteArray& json) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    std::vector<Entry> entries;
    for (const QJsonValue& v : doc.array()) {
        auto e = decodeEntry(v);
        if (!e) return std::nullopt;
        entries.push_back(std::move(*e));
    }
    return entries;
}

bool isFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

// A malformed manifest yields no photos at all, whereas a well-formed entry whose image is missing
// is skipped alone. Manifest order is kept.
std::vector<Photo> loadPhotos(const std::optional<QString>& resourceFolder) {
    if (!resourceFolder) return {};
    const QDir folder(QDir(*resourceFolder).filePath(QStringLiteral("Wallpapers")));
    QFile manifest(folder.filePath(QStringLiteral("wallpapers.json")));
    if (!manifest.open(QIODevice::ReadOnly)) return {};
    const auto entries = decodeManifest(manifest.readAll());
    if (!entries) return {};

    std::vector<Photo> photos;
    for (const Entry& e : *entries) {
        const QString path = folder.filePath(e.file);
        // Also drops an entry with an empty file name, because its path is then the folder itself.
        if (!isFile(path)) continue;
        photos.push_back(Photo{QStringLiteral("photo:") + e.file, e.title, e.author, e.license,
                               e.source, QUrl::fromLocalFile(path)});
    }
    return photos;
}

// Loaded on first use and kept for the life of the process, so later changes to the manifest or
// folder are not noticed.
const std::vector<Photo>& photos() {
    static const std::vector<Photo> list = loadPhotos(resourceFolder());
    return list;
}

QString withoutExtension(const QString& choice) {
    const qsizetype slash = choice.lastIndexOf(u'/');
    const qsizetype dot = choice.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder name and is no extension. "photo:peak.jpg"
    // becomes "photo:peak"; "photo:a.b/peak" stays whole.
    if (dot < 0 || dot < slash) return choice;
    return choice.left(dot);
}

std::optional<QUrl> url(const QString& choice, const QString& custom,
                        const std::vector<Photo>& photos) {
    if (choice == u"custom") {
        // Checked on every call: a moved or deleted picture stops being shown.
        if (isFile(custom)) return QUrl::fromLocalFile(QFileInfo(custom).absoluteFilePath());
        return std::nullopt;
    }
    if (choice.isEmpty()) return std::nullopt;
    // Exact ids go first, so two photos differing only in extension each resolve to their own
    // file. In the looser pass below, the first match in list order wins.
    for (const Photo& p : photos)
        if (p.id == choice) return p.url;
    // A photo replaced by one of another format keeps being found.
    const QString shortChoice = withoutExtension(choice);
    for (const Photo& p : photos)
        if (withoutExtension(p.id) == shortChoice) return p.url;
    return std::nullopt;
}

std::optional<QUrl> url(const QString& choice, const QString& custom) {
    return url(choice, custom, photos());
}

} // namespace snihoviia::WallpaperStore
