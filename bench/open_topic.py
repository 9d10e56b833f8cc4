#!/usr/bin/env python3
# Opening a long topic, measured by hand against lynx and w3m (helper of bench/open_topic.sh).
#
# What it measures, each run in fresh processes, the runs alternating between the programs,
# over HTTP and over HTTPS (--protocols):
#   start  - quorvan on a 120x40 pseudo-terminal from spawn to the end of its first frame of the
#            latest topics, against `w3m -dump` of the same list page as a whole process.
#   open   - from the write of the key "o" on that list to the end of the frame that shows the
#            opened 1,000-floor topic; against `lynx -dump -width=120 URL` and `w3m -dump URL`
#            of the same page, timed as whole processes (spawn to exit, output to /dev/null).
#   warm   - the same open again after "b" in the same process, with the local store off
#            ("store": false), so that it fetches the page again.
#   reopen - with the local store on (a fresh store per run): the open from the network with
#            the store's write after its frame ("open, store on"), then "b" and "o" again: from
#            the key to the frame of the stored copy ("reopen"), and on to the frame of the
#            fresh copy that replaces it ("refresh"); then a new process on the same store, from
#            "o" on its list to the frame of the stored copy ("reopen, new process"). The
#            reopens against `lynx -dump` of the page; the open with the store against the open
#            without it (the write comes after the frame, so it should add nothing).
#   write  - in both runs, "j" is sent as soon as the frame of the open is seen; from that frame
#            to the frame of "j" is what the client does behind the frame before it reads the
#            keyboard again. With the store that includes the topic's write: the difference of
#            the two medians, over the open without the store, is what writing adds to the open.
#            The same from the client's processor time (/proc/PID/schedstat) from before "o" to
#            after the frame of "j", which a late wake-up of this script does not blur.
#   memory - quorvan's VmHWM (from /proc/PID/status once the topic is shown) against the peak
#            RSS of `w3m -dump` of the page (ru_maxrss from wait4, in runs of their own that
#            start the program through a small shell: see run_peak_rss); quorvan's VmRSS with
#            the list shown and with the topic open.
#   floor  - bench_curl_floor (bench/curl_floor.cpp), when it is there: libcurl loaded as the
#            client loads it and one fetch of the list page, nothing else; spawn to exit against
#            the same `w3m -dump`, the least a start through libcurl can take.
#   stored - the new process of the reopen above, from spawn to its first list frame, which
#            comes from the store (the fresh list follows); against the same `w3m -dump`.
#   demo   - `quorvan -demo` from spawn to its first complete frame (the demo topic list)
#            against `w3m -dump` of a 1 KB local HTML file.
#   frame  - warm frame time of the topic view at 2,000 floors over 20 floors, from the
#            bench_frame benchmark (BM_TopicFrame), when that binary is there.
# Over HTTPS quorvan also runs with the system's certificate bundle (CURL_CA_BUNDLE) and with
# the system's hashed directory (SSL_CERT_DIR), the run's authority added to each, to compare
# the two ways of finding certificates.
# The pages come from Debian's nginx (HTTP/1.1 and HTTP/2 over TLS, precompressed gzip) or,
# without it, from this file's own server (a child process running it with --serve, HTTP/1.1
# only), gzip-compressed for the clients that accept it unless --no-gzip is given; a certificate
# authority made for the run (openssl) signs the server's certificate and reaches every program
# through SSL_CERT_FILE. The server's request log also splits quorvan's open time into "o to
# request", "server" and "answer to frame". One unmeasured warm-up run of each comes first. The
# load of the machine is printed at the start and the end. Every wait has a timeout (--timeout,
# 10 s): a program that hangs is killed with its process group and the run is reported as
# failed; the exit status is then 1. Temporary files and the servers go away on every way out.
#
# Run it through the shell script, which installs lynx, w3m, nginx and openssl and builds the
# release binary:
#     bash bench/open_topic.sh [--runs N] [--protocols http,https] [--no-gzip] [--timeout SEC] [--json FILE]
# or directly with binaries of your own:
#     python3 bench/open_topic.py --bin build-bench/quorvan [--bench-frame build-bench/bench_frame]
# Only Python's standard library is used. Linux only (pidfd, /proc, posix_spawn with setsid).
import argparse
import ctypes
import errno
import fcntl
import gzip
import http.server
import json
import os
import random
import re
import select
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from term_screen import SYNC_END, Screen

TOPIC_ID = "4242"
TOPIC_TITLE = "千楼长帖：大家日常都在用哪些终端工具？"
TOPIC_FORUM = "技术"
LIST_ITEMS = 30
COLS, ROWS = 120, 40
# Written into the last floor only: a dump that contains it has read the whole page.
LAST_FLOOR_TOKEN = "千楼纪念收尾帖"

# Frame markers, taken from the client's own texts, looked for on the screen as a complete frame
# leaves it (the client writes only what changed, each frame inside synchronized output, so a
# frame is complete at the end of that; bench/term_screen.py replays the bytes). The escape
# sequence markers are only for a frame written whole and are skipped on the screen.
#   list  (src/app/loaders.cpp, titles.cpp): status "... · 已加载 N 个主题", hints "... c 签到 · ... q 退出"
#   topic (src/app/navigation.cpp, titles.cpp): status "共 N 楼 · ...", hints "j/k 跳楼 · ... q 退出"
LINE_END = b"\x1b[0m\x1b[K"
LIST_FRAME = ["已加载".encode(), "c 签到 · ".encode(), "q 退出".encode(), LINE_END]
LIST_HINTS = ["c 签到 · ".encode(), "q 退出".encode(), LINE_END]  # any list frame (after b the status differs)
TOPIC_FRAME = ["j/k 跳楼".encode(), "q 退出".encode(), LINE_END]
# The header's mark of a stored copy (src/app/stored_copies.cpp).
STORED_MARK = "本地副本".encode()
# The demo list's last topic (src/client/demo_data.cpp) must be in the demo's first frame.
DEMO_TOPIC = "站点使用反馈与建议".encode()


class RunFailed(Exception):
    pass


def now_ns():
    return time.monotonic_ns()  # CLOCK_MONOTONIC: the same clock in the server process


# ---------------------------------------------------------------------------------------------
# Pages

SENTENCES = [
    "我平时主要用 tmux 加 zsh，配合 fzf 找历史命令，效率提升非常明显。",
    "楼主这个问题我之前也遇到过，升级到 Debian 12 之后默认的 locale 变了，需要重新生成一下。",
    "终端里看论坛确实很舒服，不用开浏览器，内存占用也小很多。",
    "推荐试试 ripgrep，搜索大仓库比 grep 快了一个数量级，而且默认会忽略 .gitignore 里的文件。",
    "同问，有没有人在 macOS 上用过？iTerm2 下中文宽度好像有点问题。",
    "我用的是 neovim，插件不多，就 telescope 和 lsp 两个，够用了。",
    "说实话 htop 已经够用了，btop 花里胡哨但是挺好看的。",
    "公司服务器上只能用 vi，所以我一直坚持用默认键位，换机器也不用重新配置。",
    "这个帖子收藏了，回头慢慢看，感谢各位分享。",
    "ssh 配置里加上 ControlMaster 和 ControlPersist，连同一台机器会快很多。",
    "之前写过一篇笔记，讲怎么用 rsync 做增量备份，有兴趣的可以看看。",
    "Windows 下推荐 Windows Terminal 加 WSL2，体验已经和原生 Linux 差不多了。",
    "jq 处理 JSON 真的是神器，配合 curl 调接口调试非常方便。",
    "我觉得最重要的还是把 dotfiles 放到 git 里管理，换电脑十分钟就能恢复环境。",
    "最近在用 lazygit，比命令行敲 git 省心不少，尤其是处理冲突的时候。",
    "字体推荐等距更纱黑体，中英文对齐得很好，终端里看代码很舒服。",
    "有人遇到过 tmux 里颜色不对的问题吗？TERM 设置成 screen-256color 之后好了。",
    "感觉大家的配置都很讲究，我还停留在 bash 加默认提示符的阶段。",
    "补充一下，fd 比 find 好用很多，语法简单，速度也快。",
    "这个客户端在长楼里翻页很流畅，比网页版加载快多了。",
    "坐等楼主更新配置文件，顺便求一份 tmux.conf。",
    "以前用 screen，后来换到 tmux 就再也回不去了，分屏和会话管理都方便。",
    "我的经验是少装插件，能用内置功能解决的就不要引入新依赖。",
    "日志排查的时候 less +F 比 tail -f 好用，可以随时暂停往回翻。",
    "mosh 在网络不稳定的时候特别有用，地铁上连服务器也不会断。",
    "支持一下，这种经验分享帖多多益善。",
    "docker 相关的推荐 lazydocker，看容器日志和状态一目了然。",
    "请问有没有类似 ncdu 的工具可以看 inode 占用的？",
    "把常用命令写成 alias 或者小脚本，积少成多，能省下不少时间。",
    "我在树莓派上也跑了一套同样的环境，性能完全够用。",
]
SHORT_REPLIES = ["+1", "mark 一下，", "支持楼主！", "同问。", "学习了，感谢分享。", "顶一下，", "收藏了，", "插眼，回头看。",
                 "楼主好人。", "同款配置。"]
REPLY_OPENERS = ["", "", "", "+1，", "同意楼上，", "补充一句：", "哈哈，", "确实，", "学到了，"]
NAMES = ["小明", "阿强", "路人甲", "夜猫子", "老王", "coder42", "tux_fan", "晴天", "半杯咖啡", "北方的狼",
         "vim党", "emacs信徒", "小鱼干", "zsh_lover", "云上的日子", "终端控", "橘子汽水", "debian用户"]
HOSTS = ["https://wiki.archlinux.org/title/Tmux", "https://github.com/junegunn/fzf",
         "https://www.gnu.org/software/bash/manual/", "https://docs.docker.com/engine/",
         "https://neovim.io/doc/user/", "https://man7.org/linux/man-pages/man1/ssh.1.html"]


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def link_html(rnd, n):
    kind = rnd.randrange(4)
    if kind == 0:
        tid = rnd.randrange(100, 9000)
        return f'参考 <a href="/topic/{tid}">/topic/{tid}</a>'
    if kind == 1:
        return f'文档见 <a href="{rnd.choice(HOSTS)}">这里</a>。'
    if kind == 2:
        return f'见 /topic/{rnd.randrange(100, 9000)}?floor={rnd.randrange(2, 60)} 。'
    return f'<a href="/user/{1000 + rnd.randrange(400)}">@{esc(rnd.choice(NAMES))}</a> {rnd.randrange(2, max(3, n))}楼说得对。'


def floor_html(rnd, n, base_ts, now):
    uid = 1000 + rnd.randrange(400)
    name = rnd.choice(NAMES)
    ts = base_ts + n * 600 + rnd.randrange(600)
    # A long topic is mostly short replies (one line on screen), some of a sentence or two and
    # a few longer ones of two or three paragraphs; each with a link or two.
    r = rnd.random()
    if r < 0.4:
        paras = [esc(rnd.choice(SHORT_REPLIES)) + link_html(rnd, n)]
    elif r < 0.92:
        paras = [esc(rnd.choice(REPLY_OPENERS) + rnd.choice(SENTENCES)) + link_html(rnd, n)]
    else:
        paras = [esc(rnd.choice(REPLY_OPENERS) + "".join(rnd.sample(SENTENCES, rnd.choice([1, 2]))))
                 for _ in range(rnd.choice([2, 2, 3]))]
        for _ in range(rnd.choice([1, 2])):
            k = rnd.randrange(len(paras))
            paras[k] += link_html(rnd, n)
    if n == 1:
        paras.insert(0, esc("开个长帖，大家来晒一晒自己每天离不开的终端工具和配置，欢迎补充。"))
    body = "".join(f"<p>{p}</p>" for p in paras)
    if rnd.randrange(12) == 0:
        body = "<blockquote>" + esc(rnd.choice(SENTENCES)) + "</blockquote>" + body
    if rnd.randrange(10) == 0:
        body += "<p><code>" + esc(rnd.choice(["tmux new -As main", "rg -n TODO src/", "fd -e cpp | xargs wc -l"])) + "</code></p>"
    return (f'<li class="post-item post-entry" id="post-{50000 + n}" data-floor="{n}">'
            f'<div class="post-head"><a class="post-author" href="/user/{uid}">{esc(name)}</a>'
            f'<span class="user-uid-badge">UID {uid}</span>'
            f'<span class="post-time" data-performance-time="{ts}">{max(1, (now - ts) // 3600)} 小时前</span></div>'
            f'<div class="post-content">{body}</div></li>\n')


def topic_page(floors):
    rnd = random.Random(20240611)
    now = int(time.time())
    base_ts = now - floors * 600 - 3600
    parts = ['<!DOCTYPE html>\n<html lang="zh-CN">\n<head>\n<meta charset="utf-8">\n',
             '<meta name="csrf-token" content="tok-bench">\n',
             f"<title>{esc(TOPIC_TITLE)} - 论坛</title>\n</head>\n<body>\n",
             f'<nav class="breadcrumb"><a href="/">首页</a> › <a href="/forum">全部</a> › '
             f'<a href="/forum/3-tech">{TOPIC_FORUM}</a></nav>\n',
             f'<h1 class="post-content-title">{esc(TOPIC_TITLE)}</h1>\n<ul class="post-list">\n']
    for n in range(1, floors + 1):
        item = floor_html(rnd, n, base_ts, now)
        if n == floors:
            item = item.replace('<div class="post-content">', f'<div class="post-content"><p>{LAST_FLOOR_TOKEN}</p>')
        parts.append(item)
    parts.append("</ul>\n</body>\n</html>\n")
    return "".join(parts).encode()


def list_page(floors):
    rnd = random.Random(7)
    now = int(time.time())
    titles = ["新人报到，请多关照", "求推荐一款轻量的 Markdown 编辑器", "服务器被扫端口了怎么办", "分享一个自动签到脚本",
              "周末去爬山的有没有", "家里的 NAS 该选什么硬盘", "关于论坛规则的几点建议", "记录一次数据库迁移"]
    items = []
    for i in range(LIST_ITEMS):
        if i == 0:
            tid, title, replies, forum = TOPIC_ID, TOPIC_TITLE, floors - 1, TOPIC_FORUM
        else:
            tid, title, replies, forum = str(4000 + i), rnd.choice(titles), rnd.randrange(80), rnd.choice(["灌水", "技术", "生活"])
        uid = 1000 + rnd.randrange(400)
        items.append(
            f'  <li class="post-item" data-id="{tid}">\n'
            f'    <a class="post-title" href="/topic/{tid}">{esc(title)}</a>\n'
            f'    <div class="post-meta">\n'
            f'      <span class="post-forum-meta"><a href="/forum/3">{forum}</a></span>\n'
            f'      <span><a href="/user/{uid}">{esc(rnd.choice(NAMES))}</a></span>\n'
            f'      <span data-performance-time="{now - i * 900}">{i * 15} 分钟前</span>\n'
            f'      <span><svg class="icon" viewBox="0 0 16 16"><title>回复</title></svg>{replies}</span>\n'
            f'    </div>\n  </li>\n')
    return ('<!DOCTYPE html>\n<html lang="zh-CN">\n<head>\n<meta charset="utf-8">\n<title>最新主题 - 论坛</title>\n'
            '<meta name="csrf-token" content="tok-bench">\n</head>\n<body>\n<main>\n<ul class="post-list">\n'
            + "".join(items) + "</ul>\n</main>\n</body>\n</html>\n").encode()


def small_page():
    head = '<!DOCTYPE html>\n<html lang="zh-CN">\n<head><meta charset="utf-8"><title>小页面</title></head>\n<body>\n'
    tail = "</body>\n</html>\n"
    body = "<h1>一千字节的页面</h1>\n"
    i = 0
    while len((head + body + tail).encode()) < 1000:
        body += f"<p>{SENTENCES[i % len(SENTENCES)]}</p>\n"
        i += 1
    return (head + body + tail).encode()


# ---------------------------------------------------------------------------------------------
# The loopback server (run as a child: `open_topic.py --serve DIR`)

def accepts_gzip(header):
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() not in ("gzip", "x-gzip"):
            continue
        m = re.search(r"q\s*=\s*([0-9.]+)", params)
        try:
            if m is None or float(m.group(1)) > 0:
                return True
        except ValueError:
            return True
    return False


def serve(directory, use_gzip, tls):
    pages = {}
    for path, name in (("/", "list.html"), (f"/topic/{TOPIC_ID}", "topic.html")):
        with open(os.path.join(directory, name), "rb") as f:
            raw = f.read()
        pages[path] = (raw, gzip.compress(raw, 6))
    log = open(os.path.join(directory, "requests.log"), "a", buffering=1)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        def answer(self, with_body):
            t0 = now_ns()
            page = pages.get(self.path.split("?", 1)[0].split("#", 1)[0])
            zipped = False
            if page is None:
                status, body, ctype = "404 Not Found", b"not found\n", "text/plain; charset=utf-8"
            else:
                zipped = use_gzip and accepts_gzip(self.headers.get("Accept-Encoding"))
                status, body, ctype = "200 OK", page[1] if zipped else page[0], "text/html; charset=utf-8"
            head = [f"HTTP/1.1 {status}", f"Content-Type: {ctype}", f"Content-Length: {len(body)}", "Vary: Accept-Encoding"]
            if zipped:
                head.append("Content-Encoding: gzip")
            # Head and body in one send, so no small segment waits on a delayed ACK.
            self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode() + (body if with_body else b""))
            self.wfile.flush()
            log.write(json.dumps({"path": self.path, "ua": self.headers.get("User-Agent", ""),
                                  "gzip": zipped, "bytes": len(body), "t0": t0, "t1": now_ns()}) + "\n")

        def do_GET(self):
            self.answer(True)

        def do_HEAD(self):
            self.answer(False)

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True
        request_queue_size = 64

    server = Server(("127.0.0.1", 0), Handler)
    if tls:  # HTTP/1.1 over TLS with the run's server certificate
        import ssl
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(directory, "tls", "server.pem"), os.path.join(directory, "tls", "server.key"))
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    def orphaned():  # our stdin is a pipe from the parent: it ends when the parent closes it or dies
        while os.read(0, 4096):
            pass
        os._exit(0)

    threading.Thread(target=orphaned, daemon=True).start()
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.5)
    finally:
        server.server_close()


# ---------------------------------------------------------------------------------------------
# Processes: spawned with posix_spawn in a session of their own, reaped through a pidfd

class Child:
    live = {}  # pid -> Child, for the clean-up on every way out

    def __init__(self, argv, env, file_actions, pid=None, group=None):
        self.name = os.path.basename(argv[0])
        self.start = now_ns()
        self.pid = pid or os.posix_spawn(argv[0], argv, env, file_actions=file_actions, setsid=True)
        self.group = group or self.pid
        self.pidfd = os.pidfd_open(self.pid)
        self.status = None
        self.rusage = None
        self.end = None
        Child.live[self.pid] = self

    @classmethod
    def adopt(cls, pid, name, group):
        """A process that became our child as an orphan (we are a subreaper)."""
        return cls([name], None, None, pid, group)

    def reap(self, deadline):
        """Waits for the exit until the deadline (monotonic ns); kills the group past it."""
        while self.status is None:
            left = (deadline - now_ns()) / 1e9
            if left <= 0 or not select.select([self.pidfd], [], [], left)[0]:
                self.kill()
                raise RunFailed(f"{self.name} did not exit in time (killed)")
            self._wait()
        return self.status

    def exited(self):
        if self.status is None and select.select([self.pidfd], [], [], 0)[0]:
            self._wait()
        return self.status is not None

    def _wait(self):
        pid, status, ru = os.wait4(self.pid, 0)
        self.end = now_ns()
        self.status, self.rusage = status, ru
        os.close(self.pidfd)
        Child.live.pop(self.pid, None)

    def kill(self):
        if self.status is not None:
            return
        for target in (-self.group, self.pid):  # its process group first, then itself
            try:
                os.kill(target, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self._wait()

    @classmethod
    def kill_all(cls):
        for child in list(cls.live.values()):
            try:
                child.kill()
            except ChildProcessError:
                cls.live.pop(child.pid, None)
        reap_strays(kill=True)


def reap_strays(kill=False, keep=()):
    """Reaps the orphans handed to us as a subreaper (lynx, for one, sometimes leaves its
    name-lookup child behind); with kill, ends those still running first."""
    me = os.getpid()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in Child.live or int(entry) in keep:
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                ppid = int(f.read().rsplit(b")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if ppid != me:
            continue
        pid = int(entry)
        try:
            if kill:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            else:
                os.waitpid(pid, os.WNOHANG)
        except (ProcessLookupError, ChildProcessError):
            pass


def exit_text(status):
    if os.WIFSIGNALED(status):
        return f"killed by signal {os.WTERMSIG(status)}"
    return f"exit status {os.WEXITSTATUS(status)}"


def run_whole(argv, env, timeout, out_path=os.devnull, err_path=os.devnull):
    """Spawn to exit of a dump program, in ms."""
    fa = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
          (os.POSIX_SPAWN_OPEN, 1, out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
          (os.POSIX_SPAWN_OPEN, 2, err_path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)]
    child = Child(argv, env, fa)
    status = child.reap(child.start + int(timeout * 1e9))
    if status != 0:
        raise RunFailed(f"{os.path.basename(argv[0])}: {exit_text(status)}")
    return (child.end - child.start) / 1e6


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(36, 1, 0, 0, 0) != 0:  # PR_SET_CHILD_SUBREAPER
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def run_peak_rss(argv, env, timeout, err_path):
    """Peak RSS of a dump program in KB, from wait4 on it.

    Linux keeps the largest RSS that a process's old memory had when it calls exec, and a
    child that posix_spawn (vfork) or fork makes starts out in this script's memory, so wait4
    on a direct child reports at least this script's own peak. The program is therefore
    forked by a small shell, which exits at once; being a subreaper, this script inherits the
    orphan and waits for it itself."""
    r, w = os.pipe()
    try:
        fa = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0), (os.POSIX_SPAWN_DUP2, w, 1),
              (os.POSIX_SPAWN_OPEN, 2, err_path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)]
        script = '"$@" </dev/null >/dev/null & echo $!'
        shell = Child(["/bin/sh", "-c", script, "sh"] + argv, env, fa)
        os.close(w)
        w = None
        deadline = shell.start + int(timeout * 1e9)
        shell.reap(deadline)
        out = b""
        while select.select([r], [], [], 0)[0]:
            chunk = os.read(r, 64)
            if not chunk:
                break
            out += chunk
    finally:
        os.close(r)
        if w is not None:
            os.close(w)
    if shell.status != 0 or not out.strip().isdigit():
        raise RunFailed(f"sh did not start {os.path.basename(argv[0])}")
    child = Child.adopt(int(out), os.path.basename(argv[0]), shell.pid)
    status = child.reap(deadline)
    if status != 0:
        raise RunFailed(f"{child.name}: {exit_text(status)}")
    return child.rusage.ru_maxrss


class PtyClient:
    """quorvan on a fresh 120x40 pseudo-terminal that is its controlling terminal."""

    def __init__(self, argv, env, err_path):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        os.set_blocking(self.master, False)
        self.out = bytearray()
        self.screen = Screen(COLS, ROWS)
        self.fed = 0  # bytes of out the screen has replayed
        self.frames = []  # (offset just past a frame's end, the screen's text then, time of its read)
        self.last_screen = ""
        self.err_path = err_path
        # A session leader without a terminal that opens one gets it as its controlling
        # terminal; glibc's posix_spawn runs setsid before the file actions.
        fa = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(self.slave), os.O_RDWR, 0),
              (os.POSIX_SPAWN_DUP2, 0, 1),
              (os.POSIX_SPAWN_OPEN, 2, err_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)]
        self.child = Child(argv, env, fa)

    def read_some(self, deadline):
        """Reads what is there, waiting until the deadline for the first byte. Returns the
        time of the read (ns), or None if nothing came."""
        left = max(0.0, (deadline - now_ns()) / 1e9)
        ready = select.select([self.master, self.child.pidfd] if self.child.status is None else [self.master],
                              [], [], left)[0]
        got = False
        if self.master in ready:
            while True:
                try:
                    chunk = os.read(self.master, 1 << 16)
                except BlockingIOError:
                    break
                except OSError as e:
                    if e.errno == errno.EIO:
                        break
                    raise
                if not chunk:
                    break
                self.out += chunk
                got = True
        t = now_ns()
        if got:
            self.absorb(t)
        if not got and self.child.status is None and self.child.pidfd in ready:
            self.child.exited()
            if self.child.status is not None:
                raise RunFailed(f"quorvan ended early ({exit_text(self.child.status)}){self.stderr_tail()}")
        return t if got else None

    def absorb(self, t):
        """Replays what came on the screen, noting the screen at the end of every frame."""
        while True:
            k = self.out.find(SYNC_END, self.fed)
            if k < 0:
                upto = max(self.fed, len(self.out) - (len(SYNC_END) - 1))
                self.screen.feed(bytes(self.out[self.fed:upto]))
                self.fed = upto
                return
            end = k + len(SYNC_END)
            self.screen.feed(bytes(self.out[self.fed:end]))
            self.fed = end
            self.frames.append((end, self.screen.text(), t))

    def wait_frame(self, markers, start, timeout, what):
        """Reads until a frame complete after offset start shows the markers in order; returns
        the time of the read that completed it and the offset just past it (the screen's text
        then is last_screen)."""
        texts = [m.decode() for m in markers if not m.startswith(b"\x1b")]
        deadline = now_ns() + int(timeout * 1e9)
        while True:
            for end, screen, t in self.frames:
                if end > start and find_in_order(screen, texts, 0) is not None:
                    self.last_screen = screen
                    return t, end
            if now_ns() >= deadline:
                raise RunFailed(f"no {what} within {timeout:g} s; last output: {screen_tail(self.out)}{self.stderr_tail()}")
            t = self.read_some(deadline)
            if t is not None:
                self.last_read = t

    def wait_quiet(self, quiet, timeout):
        deadline = now_ns() + int(timeout * 1e9)
        while True:
            if now_ns() >= deadline:
                raise RunFailed("the output never went quiet")
            if self.read_some(min(deadline, now_ns() + int(quiet * 1e9))) is None:
                return

    def send(self, data):
        t = now_ns()
        os.write(self.master, data)
        return t

    def cpu_ms(self):
        """Processor time the client has run so far (/proc/PID/schedstat, ns), in ms."""
        with open(f"/proc/{self.child.pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e6

    def vm_kb(self, field):
        """VmHWM, VmRSS, ... of the client from /proc/PID/status, in KB."""
        with open(f"/proc/{self.child.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        raise RunFailed(f"no {field} in /proc/PID/status")

    def quit(self, timeout):
        """Sends q and reaps the client, draining its output meanwhile; kills it past the timeout."""
        deadline = now_ns() + int(timeout * 1e9)
        try:
            os.write(self.master, b"q")
        except OSError:
            pass
        while self.child.status is None:
            if now_ns() >= deadline:
                self.child.kill()
                raise RunFailed(f"quorvan did not quit within {timeout:g} s (killed)")
            try:
                self.read_some(deadline)
            except RunFailed:
                pass  # it ended; the status is checked below
        if self.child.status != 0:
            raise RunFailed(f"quorvan: {exit_text(self.child.status)}{self.stderr_tail()}")

    def close(self):
        self.child.kill()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass

    def stderr_tail(self):
        try:
            with open(self.err_path, "rb") as f:
                text = f.read()[-400:].decode(errors="replace").strip()
        except OSError:
            return ""
        return f"; stderr: {text}" if text else ""

    last_read = None


def find_in_order(buf, markers, start):
    pos = start
    for m in markers:
        i = buf.find(m, pos)
        if i < 0:
            return None
        pos = i + len(m)
    return pos


def screen_tail(buf):
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b" ", bytes(buf[-1500:])).decode(errors="replace")
    text = " ".join(text.split())
    return repr(text[-300:]) if text else "(none)"


# ---------------------------------------------------------------------------------------------
# One run of each kind

def client_open(args, env, tmp, run, origin, store=False):
    """One quorvan run against the site at origin: spawn to the list frame, o to the topic
    frame, b and o again, with the client's memory at each step. Without the local store the
    second open fetches the page again (the warm open); with it (a fresh store), the second
    open draws the stored copy at once (the reopen) and the fresh copy follows (the refresh),
    and a new process on the same store opens the topic from it as well (the cold reopen)."""
    cfg_dir = os.path.join(tmp, f"client-{run}")
    os.mkdir(cfg_dir, 0o700)
    cfg = os.path.join(cfg_dir, "config.json")
    with open(cfg, "w") as f:
        json.dump({"base_url": origin, "cookie": "bbs_auth=x", "timeout_sec": 20, "store": store}, f)
    want = f"共 {args.floors} 楼".encode()
    pty = PtyClient([args.bin, "-config", cfg], env, os.path.join(cfg_dir, "stderr.txt"))
    try:
        t_list, end = pty.wait_frame([TOPIC_TITLE.encode()] + LIST_FRAME, 0, args.timeout, "topic list frame")
        pty.wait_quiet(0.2, args.timeout)
        rss_list = pty.vm_kb("VmRSS")
        start = len(pty.out)
        cpu_before = pty.cpu_ms()
        t_o = pty.send(b"o")
        t_frame, end = pty.wait_frame(TOPIC_FRAME, start, args.timeout, "frame of the opened topic")
        frame = pty.last_screen.encode()
        if want not in frame:
            m = re.search("共 ([0-9]+) 楼".encode(), frame)
            raise RunFailed(f"the opened topic shows {m.group(1).decode() if m else 'no'} floors, not {args.floors}")
        if STORED_MARK in frame:
            raise RunFailed("the first open found a stored copy")
        # A key sent as soon as the frame is seen: its frame comes once the client reads the
        # keyboard again, i.e. after what it does behind the frame (the store's write).
        pty.send(b"j")
        t_next, _ = pty.wait_frame(TOPIC_FRAME, end, args.timeout, "frame of the key after the open")
        pty.wait_quiet(0.1, args.timeout)
        cpu_open = pty.cpu_ms() - cpu_before
        hwm = pty.vm_kb("VmHWM")
        rss_open = pty.vm_kb("VmRSS")
        # Back to the list, then the same topic again in the warm process.
        start = len(pty.out)
        pty.send(b"b")
        pty.wait_frame(LIST_HINTS, start, args.timeout, "list frame after b")
        pty.wait_quiet(0.1, args.timeout)
        start = len(pty.out)
        t_o2 = pty.send(b"o")
        t_frame2, end = pty.wait_frame(TOPIC_FRAME, start, args.timeout, "frame of the topic opened again")
        again = pty.last_screen.encode()
        if want not in again:
            raise RunFailed("the topic opened again lacks its floors")
        got = {"start": (t_list - pty.child.start) / 1e6, "open": (t_frame - t_o) / 1e6, "next": (t_next - t_frame) / 1e6,
               "cpu": cpu_open,
               "hwm": hwm, "rss_list": rss_list, "rss_open": rss_open, "t_o": t_o, "t_frame": t_frame}
        if not store:
            got["warm"] = (t_frame2 - t_o2) / 1e6
        else:
            if STORED_MARK not in again:
                raise RunFailed("the topic opened again is not the stored copy")
            got["reopen"] = (t_frame2 - t_o2) / 1e6
            t_fresh, _ = pty.wait_frame(TOPIC_FRAME, end, args.timeout, "frame of the fresh copy after the stored one")
            got["refresh"] = (t_fresh - t_o2) / 1e6
        pty.quit(args.timeout)
        if store:
            got["reopen_cold"], got["start_stored"] = cold_reopen(args, env, cfg, want)
        return got
    finally:
        pty.close()
        shutil.rmtree(cfg_dir, ignore_errors=True)


def cold_reopen(args, env, cfg, want):
    """A new process on the store that a run left: from o on its list to the frame of the
    stored copy of the topic."""
    pty = PtyClient([args.bin, "-config", cfg], env, os.path.join(os.path.dirname(cfg), "stderr-2.txt"))
    try:
        # The stored list first (its header carries the mark, its status the loading), then
        # the fresh one.
        t_stored, _ = pty.wait_frame([STORED_MARK, TOPIC_TITLE.encode()] + LIST_HINTS, 0, args.timeout,
                                     "stored list frame of the new process")
        start_ms = (t_stored - pty.child.start) / 1e6
        pty.wait_frame([TOPIC_TITLE.encode()] + LIST_FRAME, 0, args.timeout, "topic list frame of the new process")
        pty.wait_quiet(0.2, args.timeout)
        start = len(pty.out)
        t_o = pty.send(b"o")
        t_frame, end = pty.wait_frame(TOPIC_FRAME, start, args.timeout, "frame of the stored topic in a new process")
        frame = pty.last_screen.encode()
        if want not in frame or STORED_MARK not in frame:
            raise RunFailed("the new process did not open the stored copy")
        pty.wait_frame(TOPIC_FRAME, end, args.timeout, "frame of the fresh copy in the new process")
        pty.quit(args.timeout)
        return (t_frame - t_o) / 1e6, start_ms
    finally:
        pty.close()


def demo_start(args, env, tmp):
    cfg = os.path.join(tmp, "demo", "config.json")  # made by the warm-up run, read by the others
    pty = PtyClient([args.bin, "-demo", "-config", cfg], env, os.path.join(tmp, "demo", "stderr.txt"))
    try:
        t_frame, end = pty.wait_frame(LIST_FRAME, 0, args.timeout, "first demo frame")
        if DEMO_TOPIC not in pty.last_screen.encode():
            raise RunFailed("the demo's first list frame lacks its topics")
        ms = (t_frame - pty.child.start) / 1e6
        pty.quit(args.timeout)
        return ms
    finally:
        pty.close()


# ---------------------------------------------------------------------------------------------
# The servers, the certificates

def median(xs):
    return statistics.median(xs) if xs else None


def fmt(x, digits=1):
    return "n/a" if x is None else f"{x:.{digits}f}"


def run_checked(argv, what):
    done = subprocess.run(argv, capture_output=True, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise SystemExit(f"open_topic: {what} failed: {done.stderr.decode(errors='replace').strip()}")


def make_certificates(tmp):
    """A certificate authority for this run and a server certificate for 127.0.0.1 that it
    signed (EC P-256, as many sites use), in tmp/tls; returns the authority's file. Also a
    bundle (the system's bundle plus the authority) and a hashed directory (the system's
    directory plus the authority), so the two ways of finding certificates can be compared."""
    d = os.path.join(tmp, "tls")
    os.mkdir(d)
    ca, ca_key = os.path.join(d, "ca.pem"), os.path.join(d, "ca.key")
    key, csr, cert = os.path.join(d, "server.key"), os.path.join(d, "server.csr"), os.path.join(d, "server.pem")
    ext = os.path.join(d, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    run_checked(["openssl", "req", "-x509"] + ec + ["-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=quorvan bench authority",
                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
                "making the certificate authority")
    run_checked(["openssl", "req"] + ec + ["-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"], "making the server key")
    run_checked(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
                 "-days", "2", "-extfile", ext], "signing the server certificate")
    system_bundle, system_dir = "/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/certs"
    with open(os.path.join(d, "bundle.pem"), "wb") as out:
        if os.path.exists(system_bundle):
            with open(system_bundle, "rb") as f:
                out.write(f.read())
        with open(ca, "rb") as f:
            out.write(f.read())
    hashed = os.path.join(d, "certs")
    os.mkdir(hashed)
    if os.path.isdir(system_dir):
        for name in os.listdir(system_dir):
            if re.fullmatch(r"[0-9a-f]{8}\.[0-9]+", name):
                os.symlink(os.path.join(system_dir, name), os.path.join(hashed, name))
    h = subprocess.run(["openssl", "x509", "-noout", "-subject_hash", "-in", ca], capture_output=True).stdout.decode().strip()
    n = 0
    while os.path.exists(os.path.join(hashed, f"{h}.{n}")):
        n += 1
    shutil.copy(ca, os.path.join(hashed, f"{h}.{n}"))
    return ca


def nginx_path():
    return shutil.which("nginx") or shutil.which("nginx", path="/usr/sbin:/sbin")


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class Nginx:
    """Debian's nginx serving the pages from tmp/www over HTTP/1.1 and over HTTPS with HTTP/2,
    gzip-compressed when the client accepts it (precompressed files), logging each request's
    end time and duration."""

    def __init__(self, args, tmp, tls):
        self.tmp, self.log, self.proc = tmp, os.path.join(tmp, "access.log"), None
        self.http_port, self.https_port = free_port(), free_port() if tls else None
        conf = os.path.join(tmp, "nginx.conf")
        temp = os.path.join(tmp, "nginx-temp")
        os.mkdir(temp)
        listen = f"listen 127.0.0.1:{self.http_port};"
        if tls:
            listen += (f"\n    listen 127.0.0.1:{self.https_port} ssl http2;"
                       f"\n    ssl_certificate {tmp}/tls/server.pem;\n    ssl_certificate_key {tmp}/tls/server.key;")
        with open(conf, "w") as f:
            # Run as root, the master would hand its worker to "nobody", who cannot read tmp.
            f.write(("user root root;\n" if os.geteuid() == 0 else "") + f"""worker_processes 1;
daemon off;
pid {tmp}/nginx.pid;
error_log {tmp}/nginx-error.log warn;
events {{ worker_connections 256; }}
http {{
  log_format timing '$msec $request_time "$request_uri" "$http_user_agent" $bytes_sent $server_protocol';
  access_log {self.log} timing;
  client_body_temp_path {temp}/body; proxy_temp_path {temp}/proxy; fastcgi_temp_path {temp}/fastcgi;
  uwsgi_temp_path {temp}/uwsgi; scgi_temp_path {temp}/scgi;
  default_type "text/html; charset=utf-8";
  gzip_static {"on" if args.gzip else "off"};
  gzip_vary on;
  gzip_http_version 1.0;  # lynx asks in HTTP/1.0
  server {{
    {listen}
    root {tmp}/www;
    index index.html;
  }}
}}
""")
        self.proc = subprocess.Popen([nginx_path(), "-c", conf, "-p", tmp], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True)
        deadline = time.monotonic() + args.timeout
        for port in filter(None, (self.http_port, self.https_port)):
            while True:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                    break
                except OSError:
                    if self.proc.poll() is not None or time.monotonic() > deadline:
                        self.stop()
                        raise SystemExit("open_topic: nginx did not start: " + open(f"{tmp}/nginx-error.log").read().strip())
                    time.sleep(0.02)
        self.seen = 0
        self.wall_minus_mono = time.time_ns() - time.monotonic_ns()

    def origins(self):
        return {"http": f"http://127.0.0.1:{self.http_port}", "https": self.https_port and f"https://127.0.0.1:{self.https_port}"}

    def requests(self):
        """Requests logged since the last call: path, user agent, start and end (monotonic ns)."""
        try:
            with open(self.log) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        out = []
        for line in lines[self.seen:]:
            m = re.match(r'(\S+) (\S+) "([^"]*)" "([^"]*)"', line)
            if m:
                t1 = int(float(m.group(1)) * 1e9) - self.wall_minus_mono
                out.append({"path": m.group(3), "ua": m.group(4), "t0": t1 - int(float(m.group(2)) * 1e9), "t1": t1})
        self.seen = len(lines)
        return out

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


class PythonServer:
    """The fallback without nginx: this file's own server, HTTP/1.1 only, one process per
    protocol."""

    def __init__(self, args, tmp, tls):
        self.tmp, self.procs, self.ports, self.seen = tmp, [], {}, 0
        for proto in ("http", "https") if tls else ("http",):
            argv = [sys.executable, os.path.abspath(__file__), "--serve", tmp] + ([] if args.gzip else ["--no-gzip"])
            if proto == "https":
                argv.append("--serve-tls")
            proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stdin=subprocess.PIPE, start_new_session=True)
            self.procs.append(proc)
            ready = select.select([proc.stdout], [], [], args.timeout)[0]
            line = proc.stdout.readline().decode().strip() if ready else ""
            if not line.isdigit():
                self.stop()
                raise SystemExit("open_topic: the loopback server did not start")
            self.ports[proto] = int(line)

    def origins(self):
        return {"http": f"http://127.0.0.1:{self.ports['http']}", "https": "https" in self.ports and f"https://127.0.0.1:{self.ports['https']}"}

    def requests(self):
        path = os.path.join(self.tmp, "requests.log")
        try:
            with open(path) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        new = [json.loads(line) for line in lines[self.seen:] if line.strip()]
        self.seen = len(lines)
        return new

    def stop(self):
        for proc in self.procs:
            proc.stdin.close()  # it ends itself on the end of its input
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


def bench_frame(path, timeout):
    if not path or not os.access(path, os.X_OK):
        return None, f"no bench_frame at {path}" if path else "no bench_frame"
    try:
        done = subprocess.run([path, "--benchmark_filter=BM_TopicFrame/", "--benchmark_format=json",
                               "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                              capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None, f"bench_frame did not finish within {timeout} s"
    if done.returncode != 0:
        return None, f"bench_frame: status {done.returncode}"
    us = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        m = re.fullmatch(r"BM_TopicFrame/(\d+)(?:_median)?", b["name"])
        if m and (b.get("aggregate_name") in (None, "median")):
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]
            us[int(m.group(1))] = b["real_time"] * scale
    return us, None


def machine_state():
    """What the machine was doing: load averages and the busiest other processes."""
    load = " ".join(f"{x:.2f}" for x in os.getloadavg())
    busy = subprocess.run(["ps", "-eo", "pcpu,comm", "--sort=-pcpu", "--no-headers"], capture_output=True).stdout.decode()
    top = [" ".join(line.split()) for line in busy.splitlines()[:4] if line.strip()]
    return f"load average {load} ({os.cpu_count()} CPUs); busiest processes (%CPU since start): {', '.join(top)}"


def main():
    ap = argparse.ArgumentParser(description="Time opening a 1,000-floor topic in quorvan against lynx and w3m.")
    ap.add_argument("--bin", help="the quorvan binary")
    ap.add_argument("--bench-frame", help="the bench_frame binary (default: the one beside --bin, if there)")
    ap.add_argument("--curl-floor", help="the bench_curl_floor binary (default: the one beside --bin, if there)")
    ap.add_argument("--runs", type=int, default=9, help="runs of each program (default 9)")
    ap.add_argument("--floors", type=int, default=1000, help="floors of the generated topic (default 1000)")
    ap.add_argument("--no-gzip", dest="gzip", action="store_false", help="serve the pages uncompressed")
    ap.add_argument("--protocols", default="http,https", help="http, https or both (default http,https)")
    ap.add_argument("--server", choices=("auto", "nginx", "python"), default="auto",
                    help="the loopback web server: nginx (HTTP/2 over TLS) or Python's (default: nginx when installed)")
    ap.add_argument("--timeout", type=float, default=10.0, help="seconds for any one wait (default 10)")
    ap.add_argument("--json", help="also write the results to this file")
    ap.add_argument("--keep-temp", action="store_true", help="keep the temporary directory (pages, logs)")
    ap.add_argument("--serve", metavar="DIR", help=argparse.SUPPRESS)
    ap.add_argument("--serve-tls", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()

    if args.serve:
        serve(args.serve, args.gzip, args.serve_tls)
        return 0
    if not args.bin:
        ap.error("--bin is required")
    args.bin = os.path.abspath(args.bin)
    if args.bench_frame is None:
        args.bench_frame = os.path.join(os.path.dirname(args.bin), "bench_frame")
    if args.curl_floor is None:
        args.curl_floor = os.path.join(os.path.dirname(args.bin), "bench_curl_floor")
    if not os.access(args.curl_floor, os.X_OK):
        args.curl_floor = None
    if args.runs < 1 or args.floors < 1:
        ap.error("--runs and --floors must be positive")
    args.protocols = [p.strip() for p in args.protocols.split(",") if p.strip()]
    if not args.protocols or any(p not in ("http", "https") for p in args.protocols):
        ap.error("--protocols takes http, https or both")
    if args.server == "auto":
        args.server = "nginx" if nginx_path() else "python"
    if args.server == "nginx" and not nginx_path():
        ap.error("nginx is not installed")
    if "https" in args.protocols and not shutil.which("openssl"):
        ap.error("HTTPS needs the openssl command")
    if args.runs < 7:
        print(f"open_topic: only {args.runs} run(s) of each; take at least 7 for figures worth comparing", file=sys.stderr)
    lynx, w3m = shutil.which("lynx"), shutil.which("w3m")
    if not lynx or not w3m:
        raise SystemExit("open_topic: lynx and w3m are needed (bench/open_topic.sh installs them)")

    # SIGTERM and SIGHUP end the script the way Ctrl-C does, through the clean-up below.
    def interrupted(*_):
        raise KeyboardInterrupt()

    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, interrupted)

    become_subreaper()
    tmp = tempfile.mkdtemp(prefix="quorvan-bench-")
    try:
        return measure(args, tmp, lynx, w3m)
    except KeyboardInterrupt:
        print("\nopen_topic: interrupted", file=sys.stderr)
        return 130
    finally:
        Child.kill_all()
        if args.keep_temp:
            print(f"temporary files kept in {tmp}", file=sys.stderr)
        else:
            shutil.rmtree(tmp, ignore_errors=True)


def measure(args, tmp, lynx, w3m):
    topic, listing = topic_page(args.floors), list_page(args.floors)
    www = os.path.join(tmp, "www")
    os.makedirs(os.path.join(www, "topic"))
    for name, data in (("topic.html", topic), ("list.html", listing), ("small.html", small_page())):
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
    # nginx's copies, each with a precompressed twin for clients that accept gzip.
    for path, data in (("index.html", listing), (f"topic/{TOPIC_ID}", topic)):
        for suffix, body in (("", data), (".gz", gzip.compress(data, 6))):
            with open(os.path.join(www, path + suffix), "wb") as f:
                f.write(body)
    home = os.path.join(tmp, "home")
    os.makedirs(os.path.join(tmp, "demo"))
    os.mkdir(home)
    env = {k: v for k, v in os.environ.items()
           if not k.lower().endswith("_proxy") and k not in ("QUORVAN_COOKIE", "SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE")}
    # A clean HOME keeps the user's lynx and w3m settings out; COLUMNS makes w3m lay out 120 wide.
    env.update(HOME=home, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8", COLUMNS=str(COLS), LINES=str(ROWS))
    tls = "https" in args.protocols
    if tls:
        # Every program trusts the run's authority through SSL_CERT_FILE; the system's store is untouched.
        env["SSL_CERT_FILE"] = make_certificates(tmp)

    server = (Nginx if args.server == "nginx" else PythonServer)(args, tmp, tls)
    try:
        return measure_with_server(args, tmp, lynx, w3m, env, topic, server)
    finally:
        server.stop()


def measure_with_server(args, tmp, lynx, w3m, env, topic, server):
    origins = server.origins()
    small = os.path.join(tmp, "small.html")
    errlog = os.path.join(tmp, "dump-stderr.txt")
    # The two ways of finding certificates, over HTTPS: the system's bundle file (what libcurl
    # reads by default) and the hashed directory, each with the run's authority added.
    tls_dir = os.path.join(tmp, "tls")
    variants = {"bundle": {"CURL_CA_BUNDLE": os.path.join(tls_dir, "bundle.pem")},
                "hashed dir": {"SSL_CERT_DIR": os.path.join(tls_dir, "certs")}} if "https" in args.protocols else {}

    def variant_env(extra):
        e = {k: v for k, v in env.items() if k != "SSL_CERT_FILE"}
        e.update(extra)
        return e

    print(f"quorvan: {args.bin}")
    print(f"server: {args.server} ({'HTTP/1.1, and HTTP/2 over TLS' if args.server == 'nginx' else 'HTTP/1.1'}); "
          f"origins: {', '.join(o for o in origins.values() if o)}")
    print(f"topic page: {args.floors} floors, {len(topic) / 1024:.0f} KB ({len(gzip.compress(topic, 6)) / 1024:.0f} KB gzip), "
          f"served {'gzip-compressed when accepted' if args.gzip else 'uncompressed'}")
    print(f"runs: {args.runs} of each, alternating; timeout {args.timeout:g} s per wait")
    print(f"machine at the start: {machine_state()}", flush=True)

    def argv_for(proto):
        url, list_url = f"{origins[proto]}/topic/{TOPIC_ID}", f"{origins[proto]}/"
        programs = {"lynx": [lynx, "-dump", "-width=120", url], "w3m": [w3m, "-dump", url], "w3m list": [w3m, "-dump", list_url]}
        if args.curl_floor:
            programs["floor"] = [args.curl_floor, list_url]
        return programs

    # Warm-up (not counted): fills the page cache, makes the demo's config file and w3m's
    # directory, and checks that each program reads the whole page over each protocol.
    failures = []
    try:
        for proto in args.protocols:
            client_open(args, env, tmp, f"warm-{proto}", origins[proto])
            client_open(args, env, tmp, f"warm-{proto}-store", origins[proto], store=True)
            for name, argv in argv_for(proto).items():
                out = os.path.join(tmp, f"{name}.txt")
                run_whole(argv, env, args.timeout, out, errlog)
                with open(out, "rb") as f:
                    token = LAST_FLOOR_TOKEN if name != "w3m list" else TOPIC_TITLE
                    if name != "floor" and token.encode() not in f.read():
                        failures.append(f"warm-up: the {name} dump over {proto} lacks {'the last floor' if name != 'w3m list' else 'the topic'}")
        for name, extra in variants.items():
            client_open(args, variant_env(extra), tmp, f"warm-{name}", origins["https"])
        demo_start(args, env, tmp)
        run_whole([w3m, "-dump", small], env, args.timeout, os.devnull, errlog)
    except RunFailed as e:
        raise SystemExit(f"open_topic: warm-up failed: {e}")
    served = {}
    for r in server.requests():
        if r["path"].startswith("/topic/"):
            served[r["ua"].split("/")[0] or "?"] = True
    print("topic page fetched by: " + ", ".join(sorted(served)), flush=True)

    res = {}

    def add(key, value):
        if value is not None:
            res.setdefault(key, []).append(value)

    def attempt(what, fn):
        try:
            return fn()
        except RunFailed as e:
            failures.append(f"run {i + 1}, {what}: {e}")
            print(f"  run {i + 1}: {what} FAILED: {e}", file=sys.stderr, flush=True)
            return None

    for i in range(args.runs):
        reap_strays()
        server.requests()
        line = []
        for proto in args.protocols:
            server.requests()  # only this client's requests count below
            got = attempt(f"quorvan over {proto}", lambda: client_open(args, env, tmp, f"{i}-{proto}", origins[proto]))
            if got:
                for k in ("start", "open", "next", "cpu", "warm", "hwm", "rss_list", "rss_open"):
                    add(f"{proto} {k}", got[k])
                topic_reqs = [r for r in server.requests() if r["path"].startswith("/topic/")]
                if topic_reqs:
                    r = topic_reqs[0]
                    add(f"{proto} to_request", (r["t0"] - got["t_o"]) / 1e6)
                    add(f"{proto} server", (r["t1"] - r["t0"]) / 1e6)
                    add(f"{proto} after_response", (got["t_frame"] - r["t1"]) / 1e6)
            stored = attempt(f"quorvan with the store over {proto}",
                             lambda: client_open(args, env, tmp, f"{i}-{proto}-store", origins[proto], store=True))
            if stored:
                for k in ("open", "next", "cpu", "reopen", "refresh", "reopen_cold", "start_stored"):
                    add(f"{proto} store {k}", stored[k])
            for name, argv in argv_for(proto).items():
                add(f"{proto} {name}", attempt(f"{name} over {proto}", lambda: run_whole(argv, env, args.timeout, os.devnull, errlog)))
            # Peak RSS takes runs of its own: see run_peak_rss.
            add(f"{proto} w3m rss", attempt(f"w3m peak RSS over {proto}",
                                             lambda: run_peak_rss(argv_for(proto)["w3m"], env, args.timeout, errlog)))
            add(f"{proto} lynx rss", attempt(f"lynx peak RSS over {proto}",
                                              lambda: run_peak_rss(argv_for(proto)["lynx"], env, args.timeout, errlog)))
            if got:
                line.append(f"{proto}: start {fmt(got['start'])} open {fmt(got['open'])} warm {fmt(got['warm'])} ms, "
                            f"VmHWM {fmt(got['hwm'] / 1024)} MB")
            if stored:
                line.append(f"{proto} store: open {fmt(stored['open'])} reopen {fmt(stored['reopen'], 2)} "
                            f"refresh {fmt(stored['refresh'])} cold reopen {fmt(stored['reopen_cold'], 2)} ms")
        for name, extra in variants.items():
            got = attempt(f"quorvan ({name})", lambda: client_open(args, variant_env(extra), tmp, f"{i}-{name}", origins["https"]))
            if got:
                for k in ("start", "open", "hwm"):
                    add(f"{name} {k}", got[k])
        add("demo", attempt("quorvan -demo", lambda: demo_start(args, env, tmp)))
        add("w3m small", attempt("w3m 1 KB", lambda: run_whole([w3m, "-dump", small], env, args.timeout, os.devnull, errlog)))
        print(f"  run {i + 1}/{args.runs}: " + "; ".join(line), file=sys.stderr, flush=True)

    frame_us, frame_note = bench_frame(args.bench_frame, max(120.0, args.timeout))
    med = {k: median(v) for k, v in res.items()}

    def mb(xs):
        return [x / 1024 for x in xs]

    print()
    print(f"machine at the end: {machine_state()}")
    print()
    print(f"{'':46} {'median':>9} {'min':>9} {'max':>9}  unit   n")
    rows = []
    for proto in args.protocols:
        P = proto.upper()
        rows += [
            (f"{P} quorvan start: spawn to list frame", f"{proto} start", "ms", False),
            (f"{P} w3m -dump of the list page", f"{proto} w3m list", "ms", False),
            (f"{P} libcurl alone: load, fetch the list", f"{proto} floor", "ms", False),
            (f"{P} quorvan start on the store: stored list", f"{proto} store start_stored", "ms", False),
            (f"{P} quorvan open: o to topic frame", f"{proto} open", "ms", False),
            (f"{P} quorvan open again (warm process)", f"{proto} warm", "ms", False),
            (f"{P} quorvan open frame to next key's frame", f"{proto} next", "ms", False),
            (f"{P} quorvan open, store on", f"{proto} store open", "ms", False),
            (f"{P} quorvan same, store on (write between)", f"{proto} store next", "ms", False),
            (f"{P} quorvan processor time, o and j", f"{proto} cpu", "ms", False),
            (f"{P} quorvan same, store on", f"{proto} store cpu", "ms", False),
            (f"{P} quorvan reopen from the store", f"{proto} store reopen", "ms", False),
            (f"{P} quorvan reopen, fresh copy drawn", f"{proto} store refresh", "ms", False),
            (f"{P} quorvan reopen, new process", f"{proto} store reopen_cold", "ms", False),
            (f"{P} lynx -dump -width=120 (topic)", f"{proto} lynx", "ms", False),
            (f"{P} w3m -dump (topic)", f"{proto} w3m", "ms", False),
            (f"{P} quorvan VmHWM, topic open", f"{proto} hwm", "MB", True),
            (f"{P} quorvan VmRSS, list shown", f"{proto} rss_list", "MB", True),
            (f"{P} quorvan VmRSS, topic open", f"{proto} rss_open", "MB", True),
            (f"{P} w3m -dump maxrss (topic)", f"{proto} w3m rss", "MB", True),
            (f"{P} lynx -dump maxrss (topic)", f"{proto} lynx rss", "MB", True),
        ]
    for name in variants:
        rows += [(f"HTTPS quorvan start, {name}", f"{name} start", "ms", False),
                 (f"HTTPS quorvan VmHWM, {name}", f"{name} hwm", "MB", True)]
    rows += [("quorvan -demo: spawn to first frame", "demo", "ms", False), ("w3m -dump of a 1 KB file", "w3m small", "ms", False)]
    for label, key, unit, in_mb in rows:
        xs = res.get(key, [])
        if in_mb:
            xs = mb(xs)
        print(f"{label:46} {fmt(median(xs)):>9} {fmt(min(xs) if xs else None):>9} {fmt(max(xs) if xs else None):>9}  {unit:4} {len(xs):3}")
    if frame_us:
        for n in sorted(frame_us):
            print(f"{'bench_frame warm frame, ' + str(n) + ' floors':46} {fmt(frame_us[n], 1):>9} {'':>9} {'':>9}  us")
    for proto in args.protocols:
        if med.get(f"{proto} to_request") is not None:
            print(f"where the {proto.upper()} open goes (medians, ms): o to request at the server {fmt(med[f'{proto} to_request'])}, "
                  f"server {fmt(med[f'{proto} server'])}, answer to frame end {fmt(med[f'{proto} after_response'])}")

    def ratio(a, b):
        return None if a is None or b is None or b == 0 else a / b

    ratios = {}
    print()
    for proto in args.protocols:
        P = proto.upper()
        ratios[proto] = r = {
            "start": ratio(med.get(f"{proto} start"), med.get(f"{proto} w3m list")),
            "floor": ratio(med.get(f"{proto} floor"), med.get(f"{proto} w3m list")),
            "start_stored": ratio(med.get(f"{proto} store start_stored"), med.get(f"{proto} w3m list")),
            "open": ratio(med.get(f"{proto} open"), med.get(f"{proto} lynx")),
            "memory": ratio(med.get(f"{proto} hwm"), med.get(f"{proto} w3m rss")),
            "warm": ratio(med.get(f"{proto} warm"), med.get(f"{proto} open")),
            "reopen": ratio(med.get(f"{proto} store reopen"), med.get(f"{proto} lynx")),
            "reopen_cold": ratio(med.get(f"{proto} store reopen_cold"), med.get(f"{proto} lynx")),
            "store_open": ratio(med.get(f"{proto} store open"), med.get(f"{proto} open")),
            "store_write": ratio(None if med.get(f"{proto} store next") is None or med.get(f"{proto} next") is None
                                 else med[f"{proto} store next"] - med[f"{proto} next"], med.get(f"{proto} open")),
            "store_cpu": ratio(None if med.get(f"{proto} store cpu") is None or med.get(f"{proto} cpu") is None
                               else med[f"{proto} store cpu"] - med[f"{proto} cpu"], med.get(f"{proto} cpu")),
        }
        print(f"{P:5} start  = quorvan list frame / w3m -dump list   = {fmt(r['start'], 2)}")
        print(f"{P:5} (info) libcurl alone / w3m -dump list         = {fmt(r['floor'], 2)}")
        print(f"{P:5} (info) stored list frame / w3m -dump list     = {fmt(r['start_stored'], 2)}")
        print(f"{P:5} open   = quorvan open / lynx -dump topic      = {fmt(r['open'], 2)}")
        print(f"{P:5} memory = quorvan VmHWM / w3m maxrss           = {fmt(r['memory'], 2)}")
        print(f"{P:5} (info) warm open / first open                 = {fmt(r['warm'], 2)}")
        print(f"{P:5} reopen = reopen from store / lynx -dump topic = {fmt(r['reopen'], 3)}")
        print(f"{P:5} reopen = same, new process / lynx -dump topic = {fmt(r['reopen_cold'], 3)}")
        print(f"{P:5} store  = open with store / open without       = {fmt(r['store_open'], 2)}")
        print(f"{P:5} write  = next key's delay added by the store / open = {fmt(r['store_write'], 3)}")
        print(f"{P:5} write  = processor time added by the store / without = {fmt(r['store_cpu'], 3)}")
    ratios["start_demo"] = ratio(med.get("demo"), med.get("w3m small"))
    ratios["frame"] = ratio(frame_us.get(2000), frame_us.get(20)) if frame_us else None
    print(f"      start  = demo first frame / w3m 1 KB         = {fmt(ratios['start_demo'], 2)}")
    print(f"      frame  = warm frame 2000 / 20 floors         = {fmt(ratios['frame'], 2)}" + (f"  ({frame_note})" if frame_note else ""))
    if failures:
        print(f"\n{len(failures)} failure(s):")
        for f in failures:
            print("  " + f)

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"bin": args.bin, "floors": args.floors, "gzip": args.gzip, "runs": args.runs, "server": args.server,
                       "page_bytes": len(topic), "samples": res, "medians": med, "frame_us": frame_us, "ratios": ratios,
                       "failures": failures}, f, indent=1)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
