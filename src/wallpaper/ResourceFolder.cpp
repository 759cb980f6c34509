#include "ResourceFolder.h"

#include <QDir>
#include <QFileInfo>

namespace snihoviia {

namespace {

std::optional<QString> folderAt(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir()) return std::nullopt;
    return QDir(path).absolutePath();
}

bool isInside(const QString& path, const QString& folder) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && path.startsWith(root + u'/');
}

} // namespace

std::optional<QString> resourceFolder() {
    if (qEnvironmentVariableIsSet(resourceFolderVariable))
        return folderAt(qEnvironmentVariable(resourceFolderVariable));

    // Works without an application object, so tests and tools can ask too.
    // An installed program first, also one staged inside the build folder (packaging).
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty()) {
        const QString besideBin =
            QFileInfo(exe).dir().filePath(QStringLiteral("../share/snihoviia"));
        if (auto f = folderAt(besideBin)) return f;
    }
    if (isInside(exe, QStringLiteral(SNIHOVIIA_BUILD_DIR)))
        return folderAt(QStringLiteral(SNIHOVIIA_SOURCE_RESOURCES));
    return folderAt(QStringLiteral(SNIHOVIIA_INSTALL_DATA));
}

} // namespace snihoviia
