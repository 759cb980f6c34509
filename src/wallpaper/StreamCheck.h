#pragma once

#include <QByteArray>

namespace snihoviia {

// Whether an image file's bytes run to their end. A JPEG must reach its end-of-image
// marker: the JPEG decoder would otherwise pad a cut-off file with grey and call it a
// picture. Other formats are left to their decoders, which refuse cut-off data.
bool streamComplete(const QByteArray& bytes);

} // namespace snihoviia
