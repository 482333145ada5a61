#pragma once
// The request shapes shared by the engine and the data module: the search sources and the
// proxy. They live here so that the engine needs no data module.
#include "platform/core/MContainers.h"

#include <QString>

// One search source: the store key (or any other address) and whether it is searched.
struct SBookSourceUrl {
    QString m_sUrl;
    int m_iEnabled = 0;
};

// The largest result limit taken from the settings or the settings dialog.
constexpr int kMaxResultLimit = 1000;
// A result limit read or entered, within 1 .. kMaxResultLimit.
inline int BoundedResultLimit(int n) { return n < 1 ? 1 : (n > kMaxResultLimit ? kMaxResultLimit : n); }

// The lookup settings: sources in search order and the two result limits.
struct SWebSourceSearchSetup {
    MVector<SBookSourceUrl*> m_vSources;
    int m_iMaxResults = 3;
    int m_iMaxResultsForBuy = 15;
};

// The proxy an engine is made with; no proxy unless m_bUseProxy is set and a host is given.
struct SEngineProxy {
    bool m_bUseProxy = false;
    QString m_strProxyHost;
    int m_iProxyPort = 0;
};
