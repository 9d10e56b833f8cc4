#!/usr/bin/env python3
# Opening a long topic, measured by hand against lynx and w3m (helper of bench/open_topic.sh).
#
# What it measures, each run in fresh processes, the runs alternating between the programs:
#   open   - quorvan on a 120x40 pseudo-terminal: from the write of the key "o" on the list of
#            latest topics to the end of the frame that shows the opened 1,000-floor topic;
#            against `lynx -dump -width=120 URL` and `w3m -dump URL` of the same page, timed as
#            whole processes (spawn to exit, output to /dev/null).
#   memory - quorvan's VmHWM (from /proc/PID/status once the topic is shown) against the peak
#            RSS of `w3m -dump` of the page (ru_maxrss from wait4, in runs of their own that
#            start the program through a small shell: see run_peak_rss).
#   start  - `quorvan -demo` from spawn to its first complete frame (the demo topic list)
#            against `w3m -dump` of a 1 KB local HTML file.
#   frame  - warm frame time of the topic view at 2,000 floors over 20 floors, from the
#            bench_frame benchmark (BM_TopicFrame), when that binary is there.
# The pages come from a loopback HTTP server (a child process running this file with
# --serve), gzip-compressed for the clients that accept it unless --no-gzip is given; its
# request times also split quorvan's open time into "o to request", "server" and "answer to
# frame". One unmeasured warm-up run of each comes first. Every wait has a timeout (--timeout,
# 10 s): a program that hangs is killed with its process group and the run is reported as
# failed; the exit status is then 1. Temporary files and the server go away on every way out.
#
# Run it through the shell script, which installs lynx and w3m and builds the release binary:
#     bash bench/open_topic.sh [--runs N] [--no-gzip] [--timeout SEC] [--json FILE]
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
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

TOPIC_ID = "4242"
TOPIC_TITLE = "千楼长帖：大家日常都在用哪些终端工具？"
TOPIC_FORUM = "技术"
LIST_ITEMS = 30
COLS, ROWS = 120, 40
# Written into the last floor only: a dump that contains it has read the whole page.
LAST_FLOOR_TOKEN = "千楼纪念收尾帖"

# Frame markers, taken from the client's own texts. A frame is one write that ends with the
# key-hint line (padded, then "\x1b[0m\x1b[K"); the status line comes just before it.
#   list  (src/app/loaders.cpp, titles.cpp): status "... · 已加载 N 个主题", hints "... c 签到 · q 退出"
#   topic (src/app/navigation.cpp, titles.cpp): status "共 N 楼 · ...", hints "j/k 跳楼 · ... q 退出"
LINE_END = b"\x1b[0m\x1b[K"
LIST_FRAME = ["已加载".encode(), "c 签到 · q 退出".encode(), LINE_END]
TOPIC_FRAME = ["j/k 跳楼".encode(), "q 退出".encode(), LINE_END]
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


def serve(directory, use_gzip):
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
        if not got and self.child.status is None and self.child.pidfd in ready:
            self.child.exited()
            if self.child.status is not None:
                raise RunFailed(f"quorvan ended early ({exit_text(self.child.status)}){self.stderr_tail()}")
        return t if got else None

    def wait_frame(self, markers, start, timeout, what):
        """Reads until the markers appear in order after offset start; returns the time of the
        read that completed them and the offset just past the last marker."""
        deadline = now_ns() + int(timeout * 1e9)
        while True:
            end = find_in_order(self.out, markers, start)
            if end is not None:
                return self.last_read, end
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

    def vm_hwm_kb(self):
        with open(f"/proc/{self.child.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise RunFailed("no VmHWM in /proc/PID/status")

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

def client_open(args, env, tmp, run):
    cfg_dir = os.path.join(tmp, f"client-{run}")
    os.mkdir(cfg_dir, 0o700)
    cfg = os.path.join(cfg_dir, "config.json")
    with open(cfg, "w") as f:
        json.dump({"base_url": args.origin, "cookie": "bbs_auth=x", "timeout_sec": 20}, f)
    pty = PtyClient([args.bin, "-config", cfg], env, os.path.join(cfg_dir, "stderr.txt"))
    try:
        _, end = pty.wait_frame([TOPIC_TITLE.encode()] + LIST_FRAME, 0, args.timeout, "topic list frame")
        pty.wait_quiet(0.2, args.timeout)
        start = len(pty.out)
        t_o = pty.send(b"o")
        t_frame, end = pty.wait_frame(TOPIC_FRAME, start, args.timeout, "frame of the opened topic")
        frame = bytes(pty.out[start:end])
        want = f"共 {args.floors} 楼".encode()
        if want not in frame:
            m = re.search("共 ([0-9]+) 楼".encode(), frame)
            raise RunFailed(f"the opened topic shows {m.group(1).decode() if m else 'no'} floors, not {args.floors}")
        hwm = pty.vm_hwm_kb()
        pty.quit(args.timeout)
        return {"ms": (t_frame - t_o) / 1e6, "hwm": hwm, "t_o": t_o, "t_frame": t_frame}
    finally:
        pty.close()
        shutil.rmtree(cfg_dir, ignore_errors=True)


def demo_start(args, env, tmp):
    cfg = os.path.join(tmp, "demo", "config.json")  # made by the warm-up run, read by the others
    pty = PtyClient([args.bin, "-demo", "-config", cfg], env, os.path.join(tmp, "demo", "stderr.txt"))
    try:
        t_frame, end = pty.wait_frame(LIST_FRAME, 0, args.timeout, "first demo frame")
        if DEMO_TOPIC not in pty.out[:end]:
            raise RunFailed("the demo's first list frame lacks its topics")
        ms = (t_frame - pty.child.start) / 1e6
        pty.quit(args.timeout)
        return ms
    finally:
        pty.close()


# ---------------------------------------------------------------------------------------------

def median(xs):
    return statistics.median(xs) if xs else None


def fmt(x, digits=1):
    return "n/a" if x is None else f"{x:.{digits}f}"


def start_server(args, tmp):
    proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve", tmp] + ([] if args.gzip else ["--no-gzip"]),
                            stdout=subprocess.PIPE, stdin=subprocess.PIPE, start_new_session=True)
    ready = select.select([proc.stdout], [], [], args.timeout)[0]
    line = proc.stdout.readline().decode().strip() if ready else ""
    if not line.isdigit():
        proc.kill()
        proc.wait()
        raise SystemExit("open_topic: the loopback server did not start")
    return proc, int(line)


def stop_server(proc):
    proc.stdin.close()  # it ends itself on the end of its input
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def read_requests(tmp, seen):
    """Request records written since the last call."""
    path = os.path.join(tmp, "requests.log")
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    new = [json.loads(l) for l in lines[seen[0]:] if l.strip()]
    seen[0] = len(lines)
    return new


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


def main():
    ap = argparse.ArgumentParser(description="Time opening a 1,000-floor topic in quorvan against lynx and w3m.")
    ap.add_argument("--bin", help="the quorvan binary")
    ap.add_argument("--bench-frame", help="the bench_frame binary (default: the one beside --bin, if there)")
    ap.add_argument("--runs", type=int, default=9, help="runs of each program (default 9)")
    ap.add_argument("--floors", type=int, default=1000, help="floors of the generated topic (default 1000)")
    ap.add_argument("--no-gzip", dest="gzip", action="store_false", help="serve the pages uncompressed")
    ap.add_argument("--timeout", type=float, default=10.0, help="seconds for any one wait (default 10)")
    ap.add_argument("--json", help="also write the results to this file")
    ap.add_argument("--keep-temp", action="store_true", help="keep the temporary directory (pages, logs)")
    ap.add_argument("--serve", metavar="DIR", help=argparse.SUPPRESS)
    args = ap.parse_args()

    if args.serve:
        serve(args.serve, args.gzip)
        return 0
    if not args.bin:
        ap.error("--bin is required")
    args.bin = os.path.abspath(args.bin)
    if args.bench_frame is None:
        args.bench_frame = os.path.join(os.path.dirname(args.bin), "bench_frame")
    if args.runs < 1 or args.floors < 1:
        ap.error("--runs and --floors must be positive")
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
    topic = topic_page(args.floors)
    for name, data in (("topic.html", topic), ("list.html", list_page(args.floors)), ("small.html", small_page())):
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
    home = os.path.join(tmp, "home")
    os.makedirs(os.path.join(tmp, "demo"))
    os.mkdir(home)
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy") and k != "QUORVAN_COOKIE"}
    # A clean HOME keeps the user's lynx and w3m settings out; COLUMNS makes w3m lay out 120 wide.
    env.update(HOME=home, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8", COLUMNS=str(COLS), LINES=str(ROWS))

    server, port = start_server(args, tmp)
    try:
        return measure_with_server(args, tmp, lynx, w3m, env, topic, server, port)
    finally:
        stop_server(server)


def measure_with_server(args, tmp, lynx, w3m, env, topic, server, port):
    args.origin = f"http://127.0.0.1:{port}"
    url = f"{args.origin}/topic/{TOPIC_ID}"
    small = os.path.join(tmp, "small.html")
    lynx_argv = [lynx, "-dump", "-width=120", url]
    w3m_argv = [w3m, "-dump", url]
    w3m_small_argv = [w3m, "-dump", small]
    errlog = os.path.join(tmp, "dump-stderr.txt")
    seen = [0]

    print(f"quorvan: {args.bin}")
    print(f"topic page: {args.floors} floors, {len(topic) / 1024:.0f} KB ({len(gzip.compress(topic, 6)) / 1024:.0f} KB gzip), "
          f"served {'gzip-compressed when accepted' if args.gzip else 'uncompressed'} from {args.origin}")
    print(f"runs: {args.runs} of each, alternating; timeout {args.timeout:g} s per wait; "
          f"load average {' '.join(f'{x:.2f}' for x in os.getloadavg())}", flush=True)

    # Warm-up (not counted): fills the page cache, makes the demo's config file and w3m's
    # directory, and checks that each program reads the whole page.
    failures = []
    try:
        client_open(args, env, tmp, "warm")
        demo_start(args, env, tmp)
        for name, argv in (("lynx", lynx_argv), ("w3m", w3m_argv)):
            out = os.path.join(tmp, f"{name}.txt")
            run_whole(argv, env, args.timeout, out, errlog)
            with open(out, "rb") as f:
                if LAST_FLOOR_TOKEN.encode() not in f.read():
                    failures.append(f"warm-up: the {name} dump lacks the last floor")
        run_whole(w3m_small_argv, env, args.timeout, os.devnull, errlog)
    except RunFailed as e:
        raise SystemExit(f"open_topic: warm-up failed: {e}")
    served = {}
    for r in read_requests(tmp, seen):
        if r["path"].startswith("/topic/"):
            ua = r["ua"].split("/")[0] or "?"
            served[ua] = "gzip" if r["gzip"] else "plain"
    print("topic page served as: " + ", ".join(f"{k} {v}" for k, v in sorted(served.items())), flush=True)

    def mb(kb):
        return None if kb is None else kb / 1024

    res = {k: [] for k in ("open", "hwm", "lynx", "lynx_rss", "w3m", "w3m_rss", "demo", "w3m_small",
                           "to_request", "server", "after_response")}

    def attempt(what, fn):
        try:
            return fn()
        except RunFailed as e:
            failures.append(f"run {i + 1}, {what}: {e}")
            print(f"  run {i + 1}: {what} FAILED: {e}", file=sys.stderr, flush=True)
            return None

    for i in range(args.runs):
        reap_strays(keep=(server.pid,))
        read_requests(tmp, seen)
        got = attempt("quorvan open", lambda: client_open(args, env, tmp, i))
        if got:
            res["open"].append(got["ms"])
            res["hwm"].append(got["hwm"])
            topic_reqs = [r for r in read_requests(tmp, seen) if r["path"].startswith("/topic/")]
            if len(topic_reqs) == 1:
                r = topic_reqs[0]
                res["to_request"].append((r["t0"] - got["t_o"]) / 1e6)
                res["server"].append((r["t1"] - r["t0"]) / 1e6)
                res["after_response"].append((got["t_frame"] - r["t1"]) / 1e6)
        ly = attempt("lynx", lambda: run_whole(lynx_argv, env, args.timeout, os.devnull, errlog))
        if ly is not None:
            res["lynx"].append(ly)
        wm = attempt("w3m", lambda: run_whole(w3m_argv, env, args.timeout, os.devnull, errlog))
        if wm is not None:
            res["w3m"].append(wm)
        # Peak RSS takes runs of its own: see run_peak_rss.
        lr = attempt("lynx peak RSS", lambda: run_peak_rss(lynx_argv, env, args.timeout, errlog))
        if lr is not None:
            res["lynx_rss"].append(lr)
        wr = attempt("w3m peak RSS", lambda: run_peak_rss(w3m_argv, env, args.timeout, errlog))
        if wr is not None:
            res["w3m_rss"].append(wr)
        dm = attempt("quorvan -demo", lambda: demo_start(args, env, tmp))
        if dm is not None:
            res["demo"].append(dm)
        ws = attempt("w3m 1 KB", lambda: run_whole(w3m_small_argv, env, args.timeout, os.devnull, errlog))
        if ws is not None:
            res["w3m_small"].append(ws)
        print(f"  run {i + 1}/{args.runs}: open {fmt(got and got['ms'])} ms, lynx {fmt(ly)} ms, w3m {fmt(wm)} ms, "
              f"demo {fmt(dm)} ms, w3m 1 KB {fmt(ws)} ms; VmHWM {fmt(mb(got and got['hwm']))} MB, "
              f"w3m {fmt(mb(wr))} MB", file=sys.stderr, flush=True)

    frame_us, frame_note = bench_frame(args.bench_frame, max(120.0, args.timeout))
    med = {k: median(v) for k, v in res.items()}

    rows = [
        ("quorvan open: o to topic frame", res["open"], "ms", 1),
        ("lynx -dump -width=120 (topic)", res["lynx"], "ms", 1),
        ("w3m -dump (topic)", res["w3m"], "ms", 1),
        ("quorvan VmHWM after the open", [mb(x) for x in res["hwm"]], "MB", 1),
        ("lynx -dump maxrss", [mb(x) for x in res["lynx_rss"]], "MB", 1),
        ("w3m -dump maxrss", [mb(x) for x in res["w3m_rss"]], "MB", 1),
        ("quorvan -demo: spawn to first frame", res["demo"], "ms", 1),
        ("w3m -dump of a 1 KB file", res["w3m_small"], "ms", 1),
    ]
    print()
    print(f"{'':38} {'median':>9} {'min':>9} {'max':>9}  unit   n")
    for label, xs, unit, d in rows:
        print(f"{label:38} {fmt(median(xs), d):>9} {fmt(min(xs) if xs else None, d):>9} "
              f"{fmt(max(xs) if xs else None, d):>9}  {unit:4} {len(xs):3}")
    if frame_us:
        for n in sorted(frame_us):
            print(f"{'bench_frame warm frame, ' + str(n) + ' floors':38} {fmt(frame_us[n], 1):>9} {'':>9} {'':>9}  us")
    if res["to_request"]:
        print()
        print("where quorvan's open time goes (medians, ms): "
              f"o to request at the server {fmt(med['to_request'], 1)}, server answer {fmt(med['server'], 1)}, "
              f"answer sent to frame end {fmt(med['after_response'], 1)}")

    def ratio(a, b):
        return None if a is None or b is None or b == 0 else a / b

    ratios = {
        "open": ratio(med["open"], med["lynx"]),
        "memory": ratio(med["hwm"], med["w3m_rss"]),
        "start": ratio(med["demo"], med["w3m_small"]),
        "frame": ratio(frame_us.get(2000), frame_us.get(20)) if frame_us else None,
        "open_vs_w3m": ratio(med["open"], med["w3m"]),
    }
    print()
    print(f"open   = quorvan open / lynx           = {fmt(ratios['open'], 2)}")
    print(f"memory = quorvan VmHWM / w3m maxrss    = {fmt(ratios['memory'], 2)}")
    print(f"start  = demo first frame / w3m 1 KB   = {fmt(ratios['start'], 2)}")
    print(f"frame  = warm frame 2000 / 20 floors   = {fmt(ratios['frame'], 2)}" + (f"  ({frame_note})" if frame_note else ""))
    print(f"(info) quorvan open / w3m              = {fmt(ratios['open_vs_w3m'], 2)}")
    if failures:
        print(f"\n{len(failures)} failure(s):")
        for f in failures:
            print("  " + f)

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"bin": args.bin, "floors": args.floors, "gzip": args.gzip, "runs": args.runs, "page_bytes": len(topic),
                       "samples": res, "medians": med, "frame_us": frame_us, "ratios": ratios, "failures": failures}, f, indent=1)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
