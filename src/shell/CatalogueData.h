#pragma once
// What the windows read of the data module: its connection and data sets, the search sources
// with their file, params.ini and the program folder. The composition fills it from the data
// module and hands it to the windows (through their host or at their making), so that no window
// reaches the data module. Without a data module every pointer is null and the texts are empty.
#include <QString>
#include <functional>

class ClientDataSet;
class MemIniFile;
class ProgramParams;
class SqlConnection;
class SqlQuery;
struct SWebSourceSearchSetup;

struct SCatalogueData
{
    SqlConnection* connection = nullptr;
    ClientDataSet* books = nullptr;
    ClientDataSet* history = nullptr;
    ClientDataSet* readers = nullptr;
    ClientDataSet* wishList = nullptr;
    // The query the field lists are read with, over the connection.
    SqlQuery* tablesFields = nullptr;
    SWebSourceSearchSetup* searchSetup = nullptr;
    MemIniFile* searchSetupFile = nullptr;
    ProgramParams* params = nullptr;
    // With its closing separator.
    QString programDir;
    // Opens the data sets again (the grids follow the data module's signals).
    std::function<void()> reopenDataSets;
    // The counter of a table's last id; -1 when it has none.
    std::function<int(const QString& table)> lastInsertId;
};

// What a window's host gives; nothing without a host.
template <class Host>
SCatalogueData DataOf(const Host* host)
{
    return host ? host->Data() : SCatalogueData();
}
