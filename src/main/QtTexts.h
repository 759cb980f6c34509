#pragma once

class QTranslator;

namespace snihoviia {

// Qt's own texts (the file dialog's buttons and labels, standard buttons) in
// Ukrainian like the rest of the program, from Qt's translations where they are
// installed; English otherwise. Call once the application object exists. The
// translator installed (owned by the application), or null where none was found.
QTranslator* installQtTexts();

} // namespace snihoviia
