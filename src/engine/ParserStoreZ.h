#pragma once
// StoreZ: search step, result list and product page (members of MParserDll).
#include "engine/MParserDll.h"

#include <QString>

namespace ParserStoreZ {
// Addresses of the store's result pages for the engine's request.
QString FirstUrl(const MParserDll& engine);
QString PageUrl(const MParserDll& engine, int p);
}
