#pragma once
// The frame of a store parser's tests: the store's fixture server as the only source, an ISBN
// query, the engine, and the list the result-page parser fills.
#include "FixtureStores.h"

#include <QStringList>
#include <gtest/gtest.h>

template <class TStore>
class StoreParserFixture : public ::testing::Test
{
protected:
    TStore store;
    SWebSourceSearchSetup setup;
    MParserDll e;
    MVector<QString*> list;

    void Prepare(const QString& searchText)
    {
        fixture::SetSources(setup, {{store.Key(), 1}});
        e.m_pSearchSetup = &setup;
        e.m_sSearchText = searchText;
        e.m_iSearchType = stIsbn;
    }
    // One product page through the store's parser; the new record, or null when none was made.
    MRecord* ParseWith(void (MParserDll::*parse)(), const QByteArray& page, const QString& url)
    {
        const size_t before = e.m_vResults.size();
        e.m_sHtml = QString::fromUtf8(page);
        e.m_sDetailUrl = url;
        (e.*parse)();
        return e.m_vResults.size() == before ? nullptr : e.m_vResults.back();
    }
    QStringList Names() const
    {
        QStringList out;
        for (const MRecord* r : e.m_vResults)
            out << fixture::Text(*r, "name");
        return out;
    }
    QStringList Addresses() const
    {
        QStringList out;
        for (const QString* s : list)
            out << *s;
        return out;
    }
};
