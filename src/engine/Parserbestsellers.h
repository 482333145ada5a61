#pragma once
// Bestseller suggestions of the Ozon store: the list page, the product pages read with the
// store's own page rules, and the record keys of the suggestion cards (members of MParserDll).
#include "engine/MParserDll.h"

#include <QString>
#include <QStringList>

namespace Parserbestsellers {

// At most this many product pages are read.
constexpr int kMaxBooks = 10;

// "m_cxGrid_WhatReadCardView1Row_": the start of every suggestion card row's name.
QString RowPrefix();
// The card row that holds the value of a lookup record key ("series" -> "...Row_Seria");
// a key of no row is returned as it is.
QString CardRowKey(const QString& lookupKey);
// The wish_list column a card row gives its value to: the lower-cased end of its name, except
// Seria (series) and DetailUrl (url_description); empty for the spacer row and foreign names.
QString WishColumnOfRow(const QString& rowName);
// The address of the store's bestseller list page.
QString ListUrl();

}
