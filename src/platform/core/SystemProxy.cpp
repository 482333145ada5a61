#include "platform/core/SystemProxy.h"

#include <QByteArray>
#include <QtGlobal>

namespace SystemProxy {

Info FromText(const QString& value)
{
    Info info;
    QString s = value.trimmed();
    if (s.isEmpty())
        return info;
    // "scheme://user:password@host:port/path" -> "host:port"; credentials are never passed on.
    const int scheme = s.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        s = s.mid(scheme + 3);
    const int slash = s.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        s = s.left(slash);
    const int at = s.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        s = s.mid(at + 1);
    info.server = s;
    info.enabled = !s.isEmpty();
    return info;
}

Info Query()
{
    QByteArray v = qgetenv("http_proxy");
    if (v.trimmed().isEmpty())
        v = qgetenv("HTTP_PROXY");
    return FromText(QString::fromLocal8Bit(v));
}

} // namespace SystemProxy
