# SPDX-License-Identifier: MIT
"""The installed program in a pseudo-terminal of 80x25, its output read by
pyte (an xterm-like screen), for the package's tests.

QUORLANE names another program to run (a build's, say) instead of the
`quorlane` found on PATH. The program's facts (the menu's rows, the quit key,
the title, the print trailer) come from web/tests/program_facts.json in the
source tree, the one copy the tests of the browser build read too.
"""

import fcntl
import json
import os
import re
import select
import shutil
import struct
import subprocess
import termios
import time

import pyte

ROWS, COLUMNS = 25, 80
# Generous: the package's tests run on busy machines.
TIMEOUT_SECONDS = 30

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def program_facts():
    with open(os.path.join(SOURCE_ROOT, "web", "tests", "program_facts.json"), encoding="utf-8") as f:
        return json.load(f)


def program_path():
    path = os.environ.get("QUORLANE") or shutil.which("quorlane")
    if not path:
        raise RuntimeError("quorlane is not installed")
    return path


class _Screen(pyte.Screen):
    """pyte's screen, told nothing of the private modes it does not know
    (xterm's CSI ? Pm r, which restores modes, is no scrolling region)."""

    def set_margins(self, *args, **kwargs):
        if not kwargs.get("private"):
            super().set_margins(*args)


# Control strings (DCS, SOS, PM, APC: ESC P, X, ^, _ up to ST), which pyte
# does not frame: it would draw their text. A terminal that does not know
# them ignores them whole, as done here. An unfinished one at the end is
# kept back until the rest arrives.
_CONTROL_STRING = re.compile(rb"\x1b[PX^_].*?\x1b\\", re.DOTALL)
_UNFINISHED_CONTROL_STRING = re.compile(rb"\x1b[PX^_](?:(?!\x1b\\).)*\Z|\x1b\Z", re.DOTALL)


class Terminal:
    """The program in a pseudo-terminal: what it writes, the screen that
    makes of it, and the keys sent to it."""

    def __init__(self, environment=None, arguments=()):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        # What the terminal's settings were before the program had it.
        self.settings_before = termios.tcgetattr(self.slave)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", "/"),
            "TERM": "xterm-256color",
            "LC_ALL": "C.UTF-8",
        }
        env.update(environment or {})
        self.output = b""
        self._unfed = b""
        self.screen = _Screen(COLUMNS, ROWS)
        self.screen.write_process_input = self._answer
        self.stream = pyte.ByteStream(self.screen)
        self.process = subprocess.Popen(
            [program_path(), *arguments],
            stdin=self.slave,
            stdout=self.slave,
            stderr=self.slave,
            env=env,
            start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0),
        )
        self.status = None

    def _answer(self, text):
        # pyte's replies to the terminal's questions (device attributes,
        # the cursor's place) go back to the program as a terminal's would.
        os.write(self.master, text.encode())

    def _read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:  # EIO: no one has the terminal open any more
            return None
        if not data:
            return None
        self.output += data
        pending = _CONTROL_STRING.sub(b"", self._unfed + data)
        unfinished = _UNFINISHED_CONTROL_STRING.search(pending)
        cut = unfinished.start() if unfinished else len(pending)
        self.stream.feed(pending[:cut])
        self._unfed = pending[cut:]
        return True

    def wait_for(self, condition, what):
        """Reads the output until condition() holds."""
        deadline = time.monotonic() + TIMEOUT_SECONDS
        while not condition():
            left = deadline - time.monotonic()
            if left <= 0 or self._read(min(left, 0.1)) is None:
                raise AssertionError(f"waited in vain for {what}; the screen:\n" + "\n".join(self.rows()))

    def wait_for_text(self, text):
        self.wait_for(lambda: any(text in row for row in self.rows()), repr(text))

    def send(self, keys):
        os.write(self.master, keys.encode() if isinstance(keys, str) else keys)

    def wait_for_exit(self):
        """Waits for the program's end and reads all it wrote; its exit
        status, and the terminal's settings as it left them."""
        deadline = time.monotonic() + TIMEOUT_SECONDS
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                self.process.kill()
                raise AssertionError("the program did not end")
            self._read(0.1)
        settings_after = termios.tcgetattr(self.slave)
        # With the last other end closed, the rest of the output is read
        # and then the terminal says it is gone.
        os.close(self.slave)
        self.slave = None
        while time.monotonic() < deadline and self._read(deadline - time.monotonic()):
            pass
        self.status = self.process.returncode
        return self.status, settings_after

    def rows(self):
        return [row.rstrip() for row in self.screen.display]

    def attributes(self, row, column):
        """The colours and renditions of the cell at row, column (1-based)."""
        cell = self.screen.buffer[row - 1][column - 1]
        return (cell.fg, cell.bg, cell.bold, cell.reverse)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.master = self.slave = None
