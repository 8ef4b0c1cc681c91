#pragma once

class QTcpSocket;

namespace vrx {

// The launcher's network calls block its start-up sequence, yet the window must keep
// repainting and handling menus and clicks meanwhile, so this wait runs a nested event loop
// instead of blocking the thread.

// Returns true when the socket, already asked to connect, is connected within timeoutMs. The
// limit is kept to the millisecond: a coarse timer may give up 5% early.
bool WaitForConnection(QTcpSocket &socket, int timeoutMs);

} // namespace vrx
