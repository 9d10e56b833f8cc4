#!/usr/bin/env python3
"""The next page of a topic list over a long link, by hand (not part of CI): a loopback server
serves list pages behind a small proxy that delays every chunk by 50 ms each way (a 100 ms
round trip), and quorvan, its list shown for 1.5 s, is sent `l`; the time from the key to the
frame of the next page, with the fetch ahead on (`"prefetch": true`, the default) and off,
against `lynx -dump` of the same page through the same proxy. The proxy and the server are
started and stopped by this script.

    python3 bench/long_link.py --bin build-bench/quorvan [--runs 7] [--delay-ms 50] [--idle 1.5]
"""
import argparse
import asyncio
import http.server
import json
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from open_topic import LIST_HINTS, PtyClient, RunFailed, TOPIC_TITLE, list_page, now_ns, run_whole  # noqa: E402


def page_title(n):
    return f"第{n}页的置顶主题：长链路翻页测试"


def serve_lists():
    pages = {}

    def page(n):
        if n not in pages:
            pages[n] = list_page(100).replace(TOPIC_TITLE.encode(), page_title(n).encode())
        return pages[n]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        def do_GET(self):
            n = 1
            if "?" in self.path:
                for kv in self.path.split("?", 1)[1].split("&"):
                    if kv.startswith("p=") and kv[2:].isdigit():
                        n = int(kv[2:])
            body = page(n)
            head = f"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {len(body)}\r\n\r\n"
            self.wfile.write(head.encode() + body)
            self.wfile.flush()

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    return server


class DelayingProxy:
    """Every chunk, in either direction, is passed on delay seconds after it came, in order."""

    def __init__(self, upstream_port, delay):
        self.upstream_port, self.delay = upstream_port, delay
        self.loop = asyncio.new_event_loop()
        self.ready = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        self.ready.wait()

    def _run(self):
        asyncio.set_event_loop(self.loop)
        self.server = self.loop.run_until_complete(asyncio.start_server(self._client, "127.0.0.1", 0))
        self.port = self.server.sockets[0].getsockname()[1]
        self.ready.set()
        self.loop.run_forever()

    async def _pipe(self, reader, writer):
        queue = asyncio.Queue()

        async def send():
            while True:
                due, data = await queue.get()
                await asyncio.sleep(max(0.0, due - self.loop.time()))
                if data is None:
                    writer.close()
                    return
                writer.write(data)
                await writer.drain()

        sender = asyncio.ensure_future(send())
        try:
            while True:
                data = await reader.read(65536)
                await queue.put((self.loop.time() + self.delay, data or None))
                if not data:
                    break
        except ConnectionError:
            await queue.put((self.loop.time(), None))
        await sender

    async def _client(self, reader, writer):
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", self.upstream_port)
            await asyncio.gather(self._pipe(reader, up_writer), self._pipe(up_reader, writer), return_exceptions=True)
        except (OSError, asyncio.CancelledError):  # no server, or the proxy stops
            writer.close()

    def stop(self):
        async def shutdown():
            self.server.close()
            tasks = [t for t in asyncio.all_tasks() if t is not asyncio.current_task()]
            for t in tasks:
                t.cancel()
            await asyncio.gather(*tasks, return_exceptions=True)

        asyncio.run_coroutine_threadsafe(shutdown(), self.loop).result(5)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(5)


def next_page(args, env, tmp, origin, prefetch, run):
    cfg_dir = os.path.join(tmp, f"run-{prefetch}-{run}")
    os.mkdir(cfg_dir, 0o700)
    cfg = os.path.join(cfg_dir, "config.json")
    with open(cfg, "w") as f:
        json.dump({"base_url": origin, "cookie": "bbs_auth=x", "store": False, "prefetch": prefetch}, f)
    pty = PtyClient([args.bin, "-config", cfg], env, os.path.join(cfg_dir, "stderr.txt"))
    try:
        _, end = pty.wait_frame([page_title(1).encode(), "已加载".encode()] + LIST_HINTS, 0, args.timeout, "first list frame")
        time.sleep(args.idle)  # the reader looks at the page
        start = len(pty.out)
        t_key = pty.send(b"l")
        t_frame, _ = pty.wait_frame([page_title(2).encode(), "第 2 页 · 已加载".encode()], start, args.timeout,
                                    "frame of the next page")
        pty.quit(args.timeout)
        return (t_frame - t_key) / 1e6
    finally:
        pty.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--delay-ms", type=float, default=50.0, help="delay each way (default 50)")
    ap.add_argument("--idle", type=float, default=1.5, help="seconds the list is shown before l (default 1.5)")
    ap.add_argument("--timeout", type=float, default=10.0)
    args = ap.parse_args()
    lynx = shutil.which("lynx")
    server = serve_lists()
    proxy = DelayingProxy(server.server_address[1], args.delay_ms / 1000)
    origin = f"http://127.0.0.1:{proxy.port}"
    tmp = tempfile.mkdtemp(prefix="quorvan-long-link-")
    env = {"HOME": tmp, "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color", "LANG": "C.UTF-8",
           "COLUMNS": "120"}
    results = {"prefetch on": [], "prefetch off": [], "lynx -dump": []}
    try:
        for run in range(args.runs):
            results["prefetch on"].append(next_page(args, env, tmp, origin, True, run))
            results["prefetch off"].append(next_page(args, env, tmp, origin, False, run))
            if lynx:
                results["lynx -dump"].append(run_whole([lynx, "-dump", "-width=120", f"{origin}/?p=2"], env, args.timeout))
    except RunFailed as e:
        print(f"long_link: {e}", file=sys.stderr)
        return 1
    finally:
        proxy.stop()
        server.shutdown()
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"next page (l) over a {2 * args.delay_ms:g} ms round trip, list shown {args.idle:g} s, {args.runs} runs:")
    for name, xs in results.items():
        if xs:
            print(f"  {name:14} median {statistics.median(xs):7.1f} ms  (min {min(xs):.1f}, max {max(xs):.1f})")
    if not lynx:
        print("  lynx -dump     (lynx not installed)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
