#include "net/LauncherChannel.h"

#include "platform/ByteText.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace vrx {

namespace {

const QByteArray Magic = QByteArrayLiteral("VRXARGS1");
constexpr qsizetype HeaderSize = 8 + 4;
const QByteArray Taken = QByteArrayLiteral("ok\n");
const QByteArray Refused = QByteArrayLiteral("no\n");

// A running launcher answers from its event loop, which a transfer, a box or a sync keeps
// turning; one that does not answer in this time is taken to be stuck.
constexpr int AnswerMs = 10000;
// How long a start looks for the running launcher's server while that one holds the lock: it
// listens right after taking the lock, and lets it go as it stops listening.
constexpr int FindMs = 10000;
// How long the restart after a self-update waits for its predecessor to end.
constexpr int SuccessorWaitMs = 30000;
constexpr int RetryMs = 50;
// A sender that connects and sends nothing is let go after this.
constexpr int ReceiveMs = 5000;

} // namespace

QByteArray ArgumentsMessage(const QStringList &arguments) {
    QByteArray payload;
    for (const QString &argument : arguments) {
        // By the rule for names, so an argument in other bytes arrives as those bytes.
        payload += BytesFromText(argument);
        payload += '\0';
    }
    QByteArray message = Magic;
    char length[4];
    qToBigEndian(quint32(payload.size()), length);
    message.append(length, 4);
    return message + payload;
}

MessageState ReadArgumentsMessage(const QByteArray &bytes, QStringList &arguments) {
    if (!Magic.startsWith(bytes.left(Magic.size()))) {
        return MessageState::Invalid;
    }
    if (bytes.size() < HeaderSize) {
        return MessageState::Incomplete;
    }
    const quint32 length = qFromBigEndian<quint32>(bytes.constData() + Magic.size());
    if (length > quint32(ChannelMessageLimit - HeaderSize)) {
        return MessageState::Invalid;
    }
    if (bytes.size() < HeaderSize + qsizetype(length)) {
        return MessageState::Incomplete;
    }
    const QByteArray payload = bytes.mid(HeaderSize);
    // One message per connection, each argument ended by a zero byte, which no argument holds.
    if (payload.size() != qsizetype(length) || (!payload.isEmpty() && !payload.endsWith('\0'))) {
        return MessageState::Invalid;
    }
    arguments.clear();
    qsizetype start = 0;
    while (start < payload.size()) {
        const qsizetype end = payload.indexOf('\0', start);
        arguments << TextFromBytes(payload.mid(start, end - start));
        start = end + 1;
    }
    return MessageState::Complete;
}

LauncherChannel::LauncherChannel(MeetingPlace place) : Place(std::move(place)) {}

LauncherChannel::~LauncherChannel() {
    if (Server) {
        Server->close();
        Server.reset();
    }
    Lock.Unlock();
}

LauncherChannel::Claim LauncherChannel::ClaimOrHandOver(const QStringList &arguments,
                                                        bool handOver) {
    const QDeadlineTimer deadline(handOver ? FindMs : SuccessorWaitMs);
    for (;;) {
        switch (Lock.TryTake(Place.LockFolder)) {
        case FolderLock::Attempt::Taken:
            if (Listen()) {
                return Claim::Running;
            }
            // Nobody could reach this launcher: the next start must not look for it.
            Lock.Unlock();
            return Claim::Alone;
        case FolderLock::Attempt::Failed:
            return Claim::Alone;
        case FolderLock::Attempt::Busy:
            break;
        }
        if (handOver) {
            switch (Send(arguments)) {
            case Sent::Taken:
                return Claim::HandedOver;
            case Sent::Refused:
                break; // it is ending: its lock goes soon
            case Sent::NoAnswer:
                // It may still take them later: sending again could hand them over twice.
                return Claim::Alone;
            case Sent::NotReached:
                break;
            }
        }
        if (deadline.hasExpired()) {
            return Claim::Alone;
        }
        QThread::msleep(RetryMs);
    }
}

LauncherChannel::Sent LauncherChannel::Send(const QStringList &arguments) {
    QLocalSocket socket;
    socket.connectToServer(Place.ServerName);
    if (!socket.waitForConnected(AnswerMs)) {
        return Sent::NotReached;
    }
    socket.write(ArgumentsMessage(arguments));
    const QDeadlineTimer deadline(AnswerMs);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
            return Sent::NoAnswer;
        }
    }
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 16) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            break;
        }
        answer += socket.readAll();
    }
    if (answer == Taken) {
        return Sent::Taken;
    }
    return answer == Refused ? Sent::Refused : Sent::NoAnswer;
}

bool LauncherChannel::Listen() {
    auto server = std::make_unique<QLocalServer>();
    // The socket (Windows: the pipe) admits this user alone. Where a launcher that crashed left
    // its socket, the new one takes that name over in one step.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(Place.ServerName)) {
        return false;
    }
    QLocalServer *listening = server.get();
    QObject::connect(listening, &QLocalServer::newConnection, listening, [this, listening] {
        while (QLocalSocket *socket = listening->nextPendingConnection()) {
            Serve(socket);
        }
    });
    Server = std::move(server);
    return true;
}

void LauncherChannel::Serve(QLocalSocket *socket) {
    struct Reading {
        QByteArray Bytes;
        bool Done = false;     // answered or dropped: nothing more is read
        bool Answered = false; // the sender reads the answer and then closes
    };
    auto reading = std::make_shared<Reading>();
    const auto drop = [socket, reading] {
        reading->Done = true;
        socket->abort();
        socket->deleteLater();
    };
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(ReceiveMs, socket, [reading, drop] {
        if (!reading->Answered) {
            drop();
        }
    });
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, reading, drop] {
        if (reading->Done) {
            socket->readAll();
            return;
        }
        reading->Bytes += socket->read(ChannelMessageLimit + 1 - reading->Bytes.size());
        QStringList arguments;
        switch (ReadArgumentsMessage(reading->Bytes, arguments)) {
        case MessageState::Incomplete:
            if (reading->Bytes.size() <= ChannelMessageLimit) {
                return;
            }
            [[fallthrough]];
        case MessageState::Invalid:
            drop();
            return;
        case MessageState::Complete:
            break;
        }
        reading->Done = true;
        reading->Answered = true;
        const bool taken = Take && Take(arguments);
        socket->write(taken ? Taken : Refused);
        socket->flush();
        // The sender closes once it has read the answer. Closing from this end first would
        // lose it on Windows, where the end that disconnects a pipe discards what the other
        // has not read yet; a sender that never closes is let go when its time is up.
        QTimer::singleShot(AnswerMs, socket, drop);
    });
}

void LauncherChannel::Close() {
    if (Server) {
        Server->close();
        // Closed from inside one of its own sockets' handlers, too.
        Server.release()->deleteLater();
    }
    Lock.Unlock();
}

} // namespace vrx
