#pragma once

class QNetworkReply;
class QTcpSocket;

namespace vrx {

// The launcher's network calls block its start-up sequence, yet the window must keep
// repainting and handling menus and clicks meanwhile. These waits run a nested event loop
// instead of blocking the thread.

// Returns once the reply has finished. Should the loop be ended from outside (the
// application quitting), the reply is aborted, so it has always finished on return.
void WaitForReply(QNetworkReply &reply);

// Returns true when the socket, already asked to connect, is connected within timeoutMs.
bool WaitForConnection(QTcpSocket &socket, int timeoutMs);

} // namespace vrx
