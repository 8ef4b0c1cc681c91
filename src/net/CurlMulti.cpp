#include "net/CurlMulti.h"

#include "net/CurlStallWatch.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <climits>
#include <new>
#include <vector>

namespace vrx {

CurlMulti::CurlMulti() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    Multi = initialised == CURLE_OK ? curl_multi_init() : nullptr;
    if (!Multi) {
        throw std::bad_alloc();
    }
    Timer.setSingleShot(true);
    Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Timer, &QTimer::timeout, &Timer, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(Multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::OnSocket);
    curl_multi_setopt(Multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(Multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::OnTimer);
    curl_multi_setopt(Multi, CURLMOPT_TIMERDATA, this);
    // Room in the connection cache for every connection of a run of transfers at once.
    curl_multi_setopt(Multi, CURLMOPT_MAXCONNECTS, 16L);
}

CurlMulti::~CurlMulti() {
    // Closing the cached connections still calls back, so the notifiers must be there.
    curl_multi_cleanup(Multi);
}

CurlRunEnd CurlMulti::Run(CURL *easy, CurlStallWatch &watch) {
    Waiter waiter;
    Begin(easy, watch, waiter);
    Wait(waiter);
    return waiter.End;
}

void CurlMulti::Begin(CURL *easy, CurlStallWatch &watch, Waiter &waiter) {
    waiter.Easy = easy;
    waiter.Watch = &watch;
    if (Stopping) {
        waiter.End.How = CurlRunEnd::Kind::Stopped;
        waiter.Finished = true;
        return;
    }
    if (const CURLMcode added = curl_multi_add_handle(Multi, easy); added != CURLM_OK) {
        waiter.End.Code = CURLE_FAILED_INIT;
        waiter.Finished = true;
        return;
    }
    Running.emplace(easy, &waiter);
    watch.Start([this, &waiter] { Finish(waiter, CurlRunEnd::Kind::Stalled); });
}

void CurlMulti::Wait(Waiter &waiter) {
    if (!waiter.Finished) {
        QEventLoop loop;
        waiter.Loop = &loop;
        loop.exec();
        waiter.Loop = nullptr;
    }
    if (!waiter.Finished) {
        Finish(waiter, CurlRunEnd::Kind::Interrupted);
    }
}

void CurlMulti::Cancel(Waiter &waiter) {
    if (!waiter.Finished) {
        Finish(waiter, CurlRunEnd::Kind::Interrupted);
    }
}

void CurlMulti::StopAll() {
    Stopping = true;
    std::vector<Waiter *> running;
    for (const auto &[easy, waiter] : Running) {
        running.push_back(waiter);
    }
    for (Waiter *waiter : running) {
        Finish(*waiter, CurlRunEnd::Kind::Stopped);
    }
}

int CurlMulti::OnSocket(CURL *, curl_socket_t socket, int what, void *self, void *) {
    static_cast<CurlMulti *>(self)->WatchSocket(socket, what);
    return 0;
}

int CurlMulti::OnTimer(CURLM *, long timeoutMs, void *self) {
    QTimer &timer = static_cast<CurlMulti *>(self)->Timer;
    if (timeoutMs < 0) {
        timer.stop();
    } else {
        timer.start(int(qMin<long>(timeoutMs, INT_MAX)));
    }
    return 0;
}

void CurlMulti::WatchSocket(curl_socket_t socket, int what) {
    SocketWatch &watch = Sockets[socket];
    if (!watch.Read) {
        watch.Read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        watch.Write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
        QObject::connect(watch.Read.get(), &QSocketNotifier::activated, watch.Read.get(),
                         [this, socket] { Act(socket, CURL_CSELECT_IN); });
        QObject::connect(watch.Write.get(), &QSocketNotifier::activated, watch.Write.get(),
                         [this, socket] { Act(socket, CURL_CSELECT_OUT); });
    }
    watch.Read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch.Write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlMulti::Act(curl_socket_t socket, int events) {
    if (InsideCurl) {
        // A handler let the event loop run from inside a curl callback, and curl takes no
        // call then. A socket that is still ready signals again; the timer must be re-armed.
        if (socket == CURL_SOCKET_TIMEOUT) {
            Timer.start(0);
        }
        return;
    }
    InsideCurl = true;
    int running = 0;
    curl_multi_socket_action(Multi, socket, events, &running);
    InsideCurl = false;
    CollectFinished();
}

void CurlMulti::CollectFinished() {
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(Multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        const auto found = Running.find(message->easy_handle);
        if (found == Running.end()) {
            continue;
        }
        Waiter &waiter = *found->second;
        waiter.End.Code = message->data.result;
        Finish(waiter, CurlRunEnd::Kind::Done);
    }
}

void CurlMulti::Finish(Waiter &waiter, CurlRunEnd::Kind how) {
    if (waiter.Finished) {
        return;
    }
    if (InsideCurl) {
        // Only possible from a handler's own event loop; curl is free again right after.
        QTimer::singleShot(0, &Timer, [this, easy = waiter.Easy, how] {
            if (const auto found = Running.find(easy); found != Running.end()) {
                Finish(*found->second, how);
            }
        });
        return;
    }
    Running.erase(waiter.Easy);
    waiter.Watch->Stop();
    // Removing an unfinished transfer closes its connection, so nothing late arrives on it.
    curl_multi_remove_handle(Multi, waiter.Easy);
    waiter.End.How = how;
    waiter.Finished = true;
    if (waiter.Loop) {
        waiter.Loop->quit();
    }
    if (how != CurlRunEnd::Kind::Interrupted && how != CurlRunEnd::Kind::Stopped) {
        if (const std::function<void()> notify = std::exchange(waiter.WhenDone, nullptr)) {
            notify(); // may start other transfers, never end this one's waiter
        }
    }
}

} // namespace vrx
