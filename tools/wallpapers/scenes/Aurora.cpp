#include "Scenes.h"

namespace art {

void paintAurora(Canvas& c) { c.image.fill(Qt::darkBlue); }

} // namespace art
