#include "platform/core/Swallowed.h"

#include "platform/core/Errors.h"

#include <exception>

Q_LOGGING_CATEGORY(lcSwallowed, "shelfora.swallowed")

QString CurrentErrorText()
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return {};
    try {
        std::rethrow_exception(current);
    } catch (const EPlatformError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("(an error of no known kind)");
    }
}
