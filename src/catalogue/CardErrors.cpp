#include "CardErrors.h"

#include "Dialogs.h"

void ReportCardError(const std::exception& e)
{
    Dialogs::ShowException(e);
}
