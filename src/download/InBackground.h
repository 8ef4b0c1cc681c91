#pragma once

#include <QEventLoop>
#include <QMetaObject>

#include <functional>
#include <thread>

namespace vrx {

// Runs a call that may block for seconds (making a whole section's files durable) on a thread
// of its own while this thread's event loop goes on, so the window keeps repainting and
// handling the player meanwhile, as it does during a transfer. Gives the call's result, which
// the join hands over from the worker.
template <typename Value> Value WaitKeepingEventsFlowing(std::function<Value()> work) {
    Value result{};
    QEventLoop loop;
    std::thread worker([&result, &work, &loop] {
        result = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return result;
}

} // namespace vrx
