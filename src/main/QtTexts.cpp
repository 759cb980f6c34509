#include "QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace snihoviia {

QTranslator* installQtTexts() {
    auto* app = QCoreApplication::instance();
    if (!app) return nullptr;
    // Owned by the application, so it lives as long as the texts are looked up.
    auto* qt = new QTranslator(app);
    if (!qt->load(QLocale(QLocale::Ukrainian, QLocale::Ukraine), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return nullptr;
    }
    QCoreApplication::installTranslator(qt);
    return qt;
}

} // namespace snihoviia
