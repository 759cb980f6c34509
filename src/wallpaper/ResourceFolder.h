#pragma once

#include <QString>

#include <optional>

namespace snihoviia {

// The variable that points the program at another resource folder (tests use it).
inline constexpr const char* resourceFolderVariable = "SNIHOVIIA_RESOURCES";

// The program's resource folder, or nothing when none can be found:
// the folder named by SNIHOVIIA_RESOURCES when that is set (nothing if it is not a folder);
// share/snihoviia beside the program's bin/ when it is installed;
// the source tree's resources/ when the program runs from its build folder;
// otherwise share/snihoviia under the install prefix.
std::optional<QString> resourceFolder();

} // namespace snihoviia
