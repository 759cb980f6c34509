#pragma once

#include <QString>

namespace snihoviia {

// The folder of the pictures we prepare for a desktop's background (under the data folder).
QString ourPictureFolder();

// Whether a desktop's picture setting (a path or a file URL) names one of our pictures:
// then the desktop shows ours there, not the user's.
bool isOurPicture(const QString& pathOrUrl);

} // namespace snihoviia
