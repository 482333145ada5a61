#pragma once
// Ozon: search step, result list and both product page layouts (members of MParserDll).
#include "engine/MParserDll.h"

#include <QString>

namespace ParserOzon {
// Addresses of the store's result pages for the engine's request.
QString FirstUrl(const MParserDll& engine);
QString PageUrl(const MParserDll& engine, int p);
// A year read as "11" and four more digits is the four digits (the store's typo of the year).
QString SixDigitYear(const QString& digits);
}
