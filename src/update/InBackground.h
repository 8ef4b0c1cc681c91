#pragma once

#include <QEventLoop>
#include <QThread>

#include <functional>
#include <memory>

namespace vrx {

// Runs a call that may block for seconds (making a whole section's files durable) on a thread
// of its own while this thread's event loop goes on, so the window keeps repainting and
// handling the player meanwhile, as it does during a transfer. Gives the call's result.
template <typename Result> Result WaitKeepingEventsFlowing(std::function<Result()> work) {
    Result result{};
    std::unique_ptr<QThread> thread(QThread::create([&result, &work] { result = work(); }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished()) {
        loop.exec();
    }
    thread->wait();
    return result;
}

} // namespace vrx
