#pragma once

#include <QString>

#include <optional>

namespace snihoviia {

// The variable that points the program at another resource folder (tests use it).
inline constexpr const char* resourceFolderVariable = "SNIHOVIIA_RESOURCES";

// The program's resource folder, or nothing when none can be found:
// the folder named by SNIHOVIIA_RESOURCES when that is set (nothing if it is not a folder);
// the source tree's resources/ when the program runs from its build folder;
// otherwise the installed data folder, share/snihoviia beside the program's bin/ or
// under the install prefix.
std::optional<QString> resourceFolder();

} // namespace snihoviia
