#include "Scenes.h"

namespace art {

void paintBaubles(Canvas& c) { c.image.fill(Qt::darkBlue); }

} // namespace art
