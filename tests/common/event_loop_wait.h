// Waiting in the widget tests for what a search does on the event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

// Runs the event loop until `done` holds; false after `timeoutMs`. QTRY_* would sleep 10 ms
// between rounds of events, and a search hands over one step per round. The timeout only guards
// against a hang: a full range with a match at every step takes minutes in a sanitizer build on a
// busy machine, so it stays below ctest's own limit of 900 s and far above any normal wait.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 600'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}
