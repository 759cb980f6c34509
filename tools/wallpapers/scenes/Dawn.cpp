#include "Scenes.h"

namespace art {

void paintDawn(Canvas& c) { c.image.fill(Qt::darkBlue); }

} // namespace art
