// The operations bound to the data module: what the windows call.
#include "CatalogueOperations.h"

#include "Errors.h"
#include "Unit_dmData.h"

CatalogueOperations CatalogueOps()
{
    if (!dmData)
        throw ESqlError(QStringLiteral("Database connection is not open"));
    SCatalogueDataSets sets;
    sets.books = dmData->m_cdsBooks;
    sets.history = dmData->m_cdsHBooks;
    sets.readers = dmData->m_cdsReaders;
    sets.wishList = dmData->m_cdsWishList;
    sets.schemaChanged = [] { dmData->ReopenDataSets(); };
    return CatalogueOperations(dmData->m_conShelfora, std::move(sets));
}
