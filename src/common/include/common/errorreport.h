#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>

class QWidget;

// An error raised by the window code itself (the engine raises velmora::media::MediaError).
// what() is UTF-8 text shown as it stands in the error box.
class VelmoraError : public std::runtime_error {
public:
    explicit VelmoraError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The text as the error box shows it: a full stop is added when the last character sorts after ".".
QString errorBoxText(const QString& message);

namespace velmora {

class BoxGate;

// The application's error report: a box with the error's text, the title "Velmora", an error
// icon and one OK button. While the owner window is not on the screen (being shown for the first
// time, minimized) the box waits and appears once the owner has been mapped and painted, over it:
// a box mapped before its owner may never be painted. Boxes still waiting when the report goes
// (the program ends) are written to standard error.
//
// One report serves the whole program; the program body makes it and hands it to the windows.
// User-interface thread only.
class ErrorReport {
public:
    ErrorReport();
    virtual ~ErrorReport();
    ErrorReport(const ErrorReport&) = delete;
    ErrorReport& operator=(const ErrorReport&) = delete;

    // Shows `message`. A failure raised again as the same occurrence (MediaError::occurrence:
    // every look at a clip that could not be opened) is shown the first time only.
    void report(const QString& message, uint64_t occurrence = 0);
    // What a handler raised.
    void report(const std::exception& error);
    void reportUnknown();

    // The window that boxes wait for and sit over; none shows every box at once.
    void setOwner(QWidget* window);

protected:
    // Takes a box's final text: holds it until the owner is on the screen, then shows it. Tests
    // record the text instead, at once.
    virtual void deliver(const QString& text);
    // Shows one box.
    virtual void showBox(const QString& text);

private:
    std::unique_ptr<BoxGate> gate_;
    std::set<uint64_t> shownOccurrences_;
};

// Runs `handler`. What it raises is reported and goes no further: the handler stops at the step
// that failed, what it did before stays done, and nothing is thrown into Qt's frames, which do not
// let exceptions pass (Qt calls that undefined).
template <class Handler>
void guarded(ErrorReport& report, Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        report.report(error);
    } catch (...) {
        report.reportUnknown();
    }
}

// `handler` as a slot for connect(), run inside the guard: with the signal's arguments where it
// takes them, else with none.
template <class Handler>
auto guard(ErrorReport& report, Handler handler)
{
    return [&report, handler = std::move(handler)](auto&&... arguments) {
        guarded(report, [&] {
            if constexpr (std::is_invocable_v<const Handler&, decltype(arguments)...>)
                handler(std::forward<decltype(arguments)>(arguments)...);
            else
                handler();
        });
    };
}

} // namespace velmora
