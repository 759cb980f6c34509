#pragma once

#include <QByteArray>
#include <QString>

namespace snihoviia {

// A small file that must survive a crash or a power cut once it has been written.

// Writes `bytes` to `path`: a new file beside it, synced and renamed over it, the folder
// synced, and the file read back and compared. Empty `bytes` remove the file. Returns
// what failed, in words naming the file; empty when the file holds `bytes` for sure.
QString writeDurably(const QString& path, const QByteArray& bytes);

// The file's bytes; empty when there is none. `error` gets what failed, in words, when
// the file is there but cannot be read.
QByteArray readWhole(const QString& path, QString* error = nullptr);

} // namespace snihoviia
