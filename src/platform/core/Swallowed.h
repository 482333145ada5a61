#pragma once
// What a catch lets go on purpose (a view that cannot re-read after a write that went through, a
// rollback after the error that is reported) leaves one line on standard error, in the category
// "shelfora.swallowed", through Qt's message handler: what was given up and the error's text. The
// program writes no log file.
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcSwallowed)

// The text of the exception being handled; to be called inside a catch.
QString CurrentErrorText();
