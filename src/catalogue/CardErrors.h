#pragma once
// The one way the catalogue's dialogs report a failed card or attribute write, so that none of
// them needs the card editor for it.
#include <exception>

// Errors of a card write reach the application's error box.
void ReportCardError(const std::exception& e);
