#pragma once

// The application-wide exception report: every handler runs inside run(), which
// hands whatever error leaves it to OnException and lets nothing go further, so
// no exception reaches Qt's signal and event machinery. A handler that another
// handler raises from code reports its own error the same way, and the outer
// handler goes on.

#include <QObject>

#include <exception>
#include <functional>
#include <new>
#include <stdexcept>

class TAppEvents {
public:
    std::function<void(QObject* Sender, const std::exception& E)> OnException;

    template <typename Handler>
    void run(QObject* sender, Handler&& handler) noexcept
    {
        try {
            handler();
        } catch (const std::bad_alloc&) {
            // Its own text names no cause a user would know.
            report(sender, std::runtime_error("Out of memory"));
        } catch (const std::exception& e) {
            report(sender, e);
        } catch (...) {
            report(sender, std::runtime_error("Unknown exception"));
        }
    }

private:
    void report(QObject* sender, const std::exception& error) noexcept;
};
