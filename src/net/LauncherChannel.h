#pragma once

#include "platform/FolderLock.h"
#include "platform/MeetingPlace.h"

#include <QLocalServer>
#include <QStringList>

#include <functional>
#include <memory>

namespace vrx {

// How the launchers one user starts from one game folder meet: the first holds the place's lock
// and listens there; a later start hands its arguments over and ends, so the player keeps one
// window. The lock, not the server, decides who runs: a socket left by a launcher that crashed
// is taken over, and while the lock is held nobody else listens.
class LauncherChannel {
public:
    explicit LauncherChannel(MeetingPlace place);
    ~LauncherChannel();
    LauncherChannel(const LauncherChannel &) = delete;
    LauncherChannel &operator=(const LauncherChannel &) = delete;

    enum class Claim {
        Running,    // this launcher is the folder's now, and listens for later starts
        HandedOver, // the running launcher took the arguments: this start ends
        Alone,      // neither: this start goes on by itself, as if there were no channel
    };

    // Before the window is shown. With handOver false (the restart after a self-update, whose
    // predecessor is still ending) it never hands over, and waits a while for the lock instead.
    Claim ClaimOrHandOver(const QStringList &arguments, bool handOver);

    // What a later start handed over, once it has arrived whole; gives false to refuse it (the
    // launcher is ending), and the sender then goes on by itself. Runs in the event loop.
    void OnArguments(std::function<bool(const QStringList &)> take) { Take = std::move(take); }

    // Stops listening and lets the next start take the folder over at once.
    void Close();

private:
    bool Listen();
    enum class Sent { Taken, Refused, NoAnswer, NotReached };
    Sent Send(const QStringList &arguments);
    void Serve(class QLocalSocket *socket);

    MeetingPlace Place;
    FolderLock Lock;
    std::unique_ptr<QLocalServer> Server;
    std::function<bool(const QStringList &)> Take;
};

// A message is at most this long: more than any command line the systems take.
inline constexpr qsizetype ChannelMessageLimit = 256 * 1024;

// The message that carries a start's arguments, and its reading: the arguments once the bytes
// are one whole message.
QByteArray ArgumentsMessage(const QStringList &arguments);
enum class MessageState { Incomplete, Complete, Invalid };
MessageState ReadArgumentsMessage(const QByteArray &bytes, QStringList &arguments);

} // namespace vrx
