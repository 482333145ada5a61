// What the main window hands the windows it hosts of the data module: they read it through
// their host, never the data module itself.
#include "catalogue/Unit_frmMain.h"

#include "shell/Unit_dmData.h"

SCatalogueData TfrmMain::Data() const
{
    return dmData ? dmData->WindowData() : SCatalogueData();
}
