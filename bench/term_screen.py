"""A small terminal screen for the benchmarks: replays what the client writes (cursor
positions, erases, scroll regions with inserted and deleted lines, text one or two cells wide)
so that a frame can be recognised by what the screen shows once it is complete, whether the
client drew it whole or only the cells that changed. Styles and hyperlinks are skipped."""
import re
import unicodedata

SYNC_END = b"\x1b[?2026l"
_CSI = re.compile(rb"\x1b\[([0-9;?<>=]*)([\x40-\x7e])")
_OSC = re.compile(rb"\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)")


def cell_width(ch):
    if unicodedata.combining(ch) or ch in "\u200b\u200d\ufe0f\ufe0e":
        return 0
    return 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1


class Screen:
    def __init__(self, cols, rows):
        self.cols, self.rows = cols, rows
        self.grid = [[" "] * cols for _ in range(rows)]
        self.row = self.col = 0
        self.top, self.bottom = 0, rows - 1
        self.pending = b""

    def text(self):
        return "\n".join("".join(r) for r in self.grid)

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i = 0
        text = bytearray()
        while i < len(data):
            b = data[i]
            if b == 0x1b:
                self._text(text)
                text.clear()
                m = _CSI.match(data, i)
                if m:
                    self._csi(m.group(1).decode(), chr(m.group(2)[0]))
                    i = m.end()
                    continue
                m = _OSC.match(data, i)
                if m:
                    i = m.end()
                    continue
                if data[i + 1:i + 2] in (b"[", b"]") or i + 1 >= len(data):
                    self.pending = bytes(data[i:])  # cut off: the rest comes with the next read
                    return
                i += 2
                continue
            text.append(b)
            i += 1
        # A character cut in two waits for its end.
        cut = 0
        while cut < min(3, len(text)) and (text[len(text) - 1 - cut] & 0xC0) == 0x80:
            cut += 1
        if cut < len(text) and text[len(text) - 1 - cut] >= 0xC0:
            self.pending = bytes(text[len(text) - 1 - cut:])
            text = text[:len(text) - 1 - cut]
        self._text(text)

    def _text(self, raw):
        for ch in raw.decode("utf-8", "replace"):
            if ord(ch) < 0x20:
                continue
            w = cell_width(ch)
            if w == 0:
                continue
            if self.col + w > self.cols:
                continue
            self.grid[self.row][self.col] = ch
            if w == 2 and self.col + 1 < self.cols:
                self.grid[self.row][self.col + 1] = ""
            self.col = min(self.col + w, self.cols - 1) if self.col + w < self.cols else self.cols - 1

    def _csi(self, params, final):
        if params.startswith(("?", "<", ">", "=")):
            return
        n = [int(p) if p else 0 for p in params.split(";")] if params else []

        def arg(k, d):
            return n[k] if len(n) > k and n[k] > 0 else d
        if final in "Hf":
            self.row = min(arg(0, 1), self.rows) - 1
            self.col = min(arg(1, 1), self.cols) - 1
        elif final == "J" and n and n[0] == 2:
            self.grid = [[" "] * self.cols for _ in range(self.rows)]
        elif final == "K":
            start = 0 if n and n[0] == 2 else self.col
            for c in range(start, self.cols):
                self.grid[self.row][c] = " "
        elif final == "r":
            self.top, self.bottom = arg(0, 1) - 1, min(arg(1, self.rows), self.rows) - 1
            self.row = self.col = 0
        elif final in "LM" and self.top <= self.row <= self.bottom:
            k = min(arg(0, 1), self.bottom - self.row + 1)
            for _ in range(k):
                if final == "L":
                    del self.grid[self.bottom]
                    self.grid.insert(self.row, [" "] * self.cols)
                else:
                    del self.grid[self.row]
                    self.grid.insert(self.bottom, [" "] * self.cols)
