#pragma once

#include <QString>

namespace snihoviia {

// `text` as a JavaScript string literal, quotes included. Everything but letters,
// digits and a few plain marks is written as a \u escape, so no text can end the
// literal or change the script around it.
QString jsString(const QString& text);

} // namespace snihoviia
