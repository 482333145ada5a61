/*
 * Passes a failed card write's exception on to the application's exception dialog.
 */
#include "catalogue/CardErrors.h"

#include "platform/ui/Dialogs.h"

void ReportCardError(const std::exception& e)
{
    Dialogs::ShowException(e);
}
