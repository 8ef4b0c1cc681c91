#!/usr/bin/env python3
"""A TCP relay that stands for a distant server: every byte is passed on half a round trip
after it arrived, in each direction, so a connection sees the given round-trip time while the
bandwidth stays that of the loopback interface. Nothing is added to the interface itself, so
other programs on the machine are not slowed.

Usage: delay_proxy.py LISTEN_PORT TARGET_HOST TARGET_PORT ROUND_TRIP_MS
Prints "listening" once it accepts connections.
"""

import asyncio
import sys


async def pump(reader, writer, delay):
    """Reads as fast as the sender sends and writes each piece once its delay has passed."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                break
            writer.write(data)
            await writer.drain()
        try:
            writer.write_eof()
        except (OSError, RuntimeError):
            pass

    delivery = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(256 * 1024)
            queue.put_nowait((loop.time() + delay, data or None))
            if not data:
                break
        await delivery
    except (ConnectionError, OSError):
        delivery.cancel()
    finally:
        try:
            writer.close()
        except (OSError, RuntimeError):
            pass


async def main():
    listen_port, host, port, round_trip_ms = (int(sys.argv[1]), sys.argv[2], int(sys.argv[3]),
                                              float(sys.argv[4]))
    delay = round_trip_ms / 2000.0

    async def relay(client_reader, client_writer):
        # The handshake of a distant connection costs a round trip before the first request.
        await asyncio.sleep(2 * delay)
        try:
            server_reader, server_writer = await asyncio.open_connection(host, port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, server_writer, delay),
                             pump(server_reader, client_writer, delay),
                             return_exceptions=True)

    server = await asyncio.start_server(relay, "127.0.0.1", listen_port, backlog=256)
    print("listening", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
