#pragma once
// The desktop's proxy: on Linux the http_proxy / HTTP_PROXY environment variable.
#include <QString>

namespace SystemProxy {

struct Info {
    bool ok = true;       // the query itself worked
    bool enabled = false; // a proxy is set
    QString server;       // "host:port" (scheme, user name/password and path removed)
};

Info Query();
// The same rule applied to a given value (the environment's text).
Info FromText(const QString& value);

} // namespace SystemProxy
