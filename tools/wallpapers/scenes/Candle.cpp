#include "Scenes.h"

namespace art {

void paintCandle(Canvas& c) { c.image.fill(Qt::darkBlue); }

} // namespace art
