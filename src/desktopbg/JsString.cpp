#include "JsString.h"

namespace snihoviia {

QString jsString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                           u == u'/' || u == u'.' || u == u'_' || u == u'-' || u == u':' || u == u' ';
        if (plain) out += c;
        else out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
    }
    out += u'"';
    return out;
}

} // namespace snihoviia
