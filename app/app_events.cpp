#include "app/app_events.h"

void TAppEvents::report(QObject* sender, const std::exception& error) noexcept
{
    if (!OnException) return;
    try {
        OnException(sender, error);
    } catch (...) {
        // The report itself failed: there is nowhere left to show it.
    }
}
