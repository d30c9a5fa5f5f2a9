#!/usr/bin/python3
"""A loopback FTP proxy that delays every byte by a fixed time in each direction, as a
distant server would. Passive data connections go through it too: the addresses in the
server's 227 and 229 replies are rewritten to a listener of the proxy's own.

    delay_proxy.py --listen-port 0 --server-port PORT [--delay-ms 25]

Prints "PORT <n>" on standard output once it listens (n: the control port).
"""
import argparse
import asyncio
import re
import sys

HOST = "127.0.0.1"


class Delayed:
    """Writes what it is given to a stream delay seconds later, in order; None closes."""

    def __init__(self, writer, delay):
        self.writer = writer
        self.delay = delay
        self.queue = asyncio.Queue()
        self.task = asyncio.ensure_future(self.run())

    def put(self, data):
        self.queue.put_nowait((asyncio.get_running_loop().time() + self.delay, data))

    async def run(self):
        loop = asyncio.get_running_loop()
        try:
            while True:
                due, data = await self.queue.get()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if data is None:
                    if self.writer.can_write_eof():
                        self.writer.write_eof()
                    await self.writer.drain()
                    return
                self.writer.write(data)
                await self.writer.drain()
        except (ConnectionError, OSError):
            pass


async def pump(reader, out, transform=None):
    try:
        while True:
            data = await reader.read(1 << 16)
            if not data:
                break
            out.put(transform(data) if transform else data)
    except (ConnectionError, OSError):
        pass
    out.put(None)


async def join(a_reader, a_writer, b_reader, b_writer, delay, transform=None):
    to_b = Delayed(b_writer, delay)
    to_a = Delayed(a_writer, delay)
    await asyncio.gather(pump(a_reader, to_b), pump(b_reader, to_a, transform))
    await asyncio.gather(to_a.task, to_b.task)
    for w in (a_writer, b_writer):
        w.close()


async def data_listener(server_port, delay):
    """A listener for one passive data connection; returns its port."""
    async def accepted(reader, writer):
        await asyncio.sleep(delay)  # the connection's set-up crosses the distance too
        try:
            up_reader, up_writer = await asyncio.open_connection(HOST, server_port)
        except OSError:
            writer.close()
            return
        await join(reader, writer, up_reader, up_writer, delay)
        listener.close()

    listener = await asyncio.start_server(accepted, HOST, 0)
    return listener.sockets[0].getsockname()[1]


class ReplyRewriter:
    """Rewrites passive-mode replies, which may arrive split over several reads."""

    def __init__(self, delay):
        self.delay = delay
        self.pending = b""

    async def feed(self, data):
        self.pending += data
        out = b""
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            line += b"\n"
            m = re.match(rb"227 .*\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)", line)
            if m:
                port = await data_listener(int(m.group(5)) * 256 + int(m.group(6)), self.delay)
                line = b"227 Entering passive mode (127,0,0,1,%d,%d).\r\n" % (port // 256, port % 256)
            m = re.match(rb"229 .*\(\|\|\|(\d+)\|\)", line)
            if m:
                port = await data_listener(int(m.group(1)), self.delay)
                line = b"229 Entering extended passive mode (|||%d|).\r\n" % port
            out += line
        return out


async def control(reader, writer, server_port, delay):
    await asyncio.sleep(delay)
    try:
        up_reader, up_writer = await asyncio.open_connection(HOST, server_port)
    except OSError:
        writer.close()
        return
    to_server = Delayed(up_writer, delay)
    to_client = Delayed(writer, delay)
    rewriter = ReplyRewriter(delay)

    async def replies():
        try:
            while True:
                data = await up_reader.read(1 << 16)
                if not data:
                    break
                to_client.put(await rewriter.feed(data))
        except (ConnectionError, OSError):
            pass
        to_client.put(None)

    await asyncio.gather(pump(reader, to_server), replies())
    await asyncio.gather(to_client.task, to_server.task)
    writer.close()
    up_writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen-port", type=int, default=0)
    parser.add_argument("--server-port", type=int, required=True)
    parser.add_argument("--delay-ms", type=float, default=25.0)
    args = parser.parse_args()
    delay = args.delay_ms / 1000.0
    server = await asyncio.start_server(lambda r, w: control(r, w, args.server_port, delay), HOST,
                                        args.listen_port)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
