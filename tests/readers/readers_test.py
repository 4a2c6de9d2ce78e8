#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The program under real screen readers: Orca with sakura (a VTE terminal)
under Xvfb, and Fenrir in its PTY mode. Each hears a user's first minutes of
the program (STEPS), and what it said at each step is held against what the
screen gained there (EXPECTATIONS). See tests/readers/README.md."""

import argparse
import configparser
import fcntl
import json
import os
import pty
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty
from dataclasses import dataclass, field

import pyte

HERE = os.path.dirname(os.path.abspath(__file__))
FACTS = json.load(open(os.path.join(HERE, '..', '..', 'web', 'tests', 'program_facts.json'),
                       encoding='utf-8'))
ROWS, COLUMNS = 25, 80

# How long the reader and the screen must stay still before a step is
# judged, and the most any step may take.
QUIET_SECONDS = 1.5
STEP_LIMIT_SECONDS = 40
START_LIMIT_SECONDS = 60


def menu_line(item):
    return FACTS['menuLines'][item - 1]


def words(text):
    """The words of a text, as a reader's speech is compared with a screen:
    its letters and digits, in lower case, without punctuation between."""
    return re.findall(r'[a-z0-9]+', text.lower())


# --- The screen ---------------------------------------------------------

@dataclass
class Screen:
    """What the terminal shows: its rows' text and, for each row, the
    background of every cell (any value that tells two backgrounds apart)."""
    rows: list
    backgrounds: list

    def text(self):
        return '\n'.join(self.rows)

    def has(self, text):
        return any(text in row for row in self.rows)

    def highlighted_item(self):
        """The menu item whose line's background is unlike the others', or
        None when the menu is not on the screen or no one item stands out."""
        first_row = FACTS['menuFirstRow'] - 1
        digit = FACTS['menuColumn']  # the column of the items' digits, from 0
        lines = FACTS['menuLines']
        backgrounds = []
        for i, line in enumerate(lines):
            row = first_row + i
            if row >= len(self.rows) or line.strip() not in self.rows[row]:
                return None
            backgrounds.append(self.backgrounds[row][digit])
        lit = [i + 1 for i, bg in enumerate(backgrounds) if backgrounds.count(bg) == 1]
        return lit[0] if len(lit) == 1 else None


def gained_rows(before, after):
    """The rows of `after` whose text is not the same row of `before`, as
    their text without the clock (which turns on its own) and without rows
    of nothing but lines and blanks."""
    gained = []
    for i, row in enumerate(after.rows):
        old = before.rows[i] if before and i < len(before.rows) else ''
        if row == old or not words(row):
            continue
        if re.fullmatch(r'\s*\d{1,2}:\d\d [ap]m\s*', row):
            continue
        gained.append(row.strip())
    return gained


# --- What a reader said -------------------------------------------------

class Said:
    """What one reader said, an utterance at a time, appended by a reading
    thread; and when the reader last did anything at all."""

    def __init__(self):
        self.lock = threading.Lock()
        self.items = []
        self.changed = time.monotonic()

    def add(self, text):
        with self.lock:
            self.items.append(text)
            self.changed = time.monotonic()

    def touch(self):
        with self.lock:
            self.changed = time.monotonic()

    def since(self, index):
        with self.lock:
            return list(self.items[index:])

    def count(self):
        with self.lock:
            return len(self.items)

    def last_change(self):
        with self.lock:
            return self.changed


def read_into(fd, sink, stop):
    """Reads `fd` until it ends (or `stop` is set), handing each chunk to
    `sink`."""
    while not stop.is_set():
        try:
            ready, _, _ = select.select([fd], [], [], 0.2)
        except (OSError, ValueError):
            return
        if not ready:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            return
        if not data:
            return
        sink(data)


def raw_pty(rows=ROWS, columns=COLUMNS):
    master, slave = pty.openpty()
    tty.setraw(slave)
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', rows, columns, 0, 0))
    return master, slave


def wait_for(what, condition, limit, poll=0.05):
    """Waits until `condition()` gives a true value, which it returns; after
    `limit` seconds it fails, saying what it waited for."""
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TestError(f'waited {limit} s for {what}')
        time.sleep(poll)


class TestError(Exception):
    pass


class Processes:
    """The processes a session started, ended in the reverse order."""

    def __init__(self):
        self.started = []

    def start(self, argv, **options):
        options.setdefault('stdin', subprocess.DEVNULL)
        process = subprocess.Popen(argv, **options)  # pylint: disable=consider-using-with
        self.started.append(process)
        return process

    def end(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.started = []


# --- Orca ---------------------------------------------------------------

# An utterance, perhaps the name of its voice, then the voice's settings.
ORCA_SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)?\s*\[?\{", re.S)
ORCA_PRUNED = re.compile(r'EVENT MANAGER: \d+ events pruned\. New size: (\d+)')
ORCA_ENTRY = re.compile(r'^\d\d:\d\d:\d\d\.\d{6} - ', re.M)
SPEECHD_CONF = '''\
# Only the dummy output module, which speaks nowhere; its sound goes to
# ALSA's null device.
CommunicationMethod "unix_socket"
SocketPath "{socket}"
LogDir "{logs}"
LogLevel 3
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
AudioOutputMethod "alsa"
AudioALSADevice "null"
'''


class OrcaSession:
    """Orca 43 with sakura under a private Xvfb, D-Bus session bus (which
    starts the AT-SPI bus) and speech-dispatcher. What Orca says is the
    `SPEECH OUTPUT:` entries of its debug log, which it writes to a
    pseudo-terminal so that each line comes as it is written (Python
    buffers a debug file that is not a terminal)."""

    name = 'Orca'

    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        self.processes = Processes()
        self.said = Said()
        self.log = open(os.path.join(folder, 'orca-debug.log'), 'wb')
        self.pending = ''
        self.queued = 0
        self.through_speechd = False
        self.stop = threading.Event()
        self.terminal = None
        self.env = None
        self.log_slave = None
        self.atspi = None
        # The sockets' folder (XDG_RUNTIME_DIR, speech-dispatcher's socket):
        # short wherever the build is, since a socket's path must fit in
        # 108 bytes.
        self.runtime = tempfile.mkdtemp(prefix='quorlane-readers-', dir='/tmp')

    # Orca's debug log: entries start with a time of day.
    def _log_data(self, data):
        self.log.write(data)
        self.log.flush()
        self.said.touch()
        self.pending += data.decode('utf-8', 'replace')
        starts = [m.start() for m in ORCA_ENTRY.finditer(self.pending)]
        # The last entry may go on: it is read once the next one starts.
        for begin, end in zip(starts, starts[1:]):
            self._entry(self.pending[begin:end])
        if starts:
            self.pending = self.pending[starts[-1]:]

    def _entry(self, entry):
        stamp = ORCA_ENTRY.match(entry)
        body = entry[stamp.end():]
        # Orca's event queue: what it has taken in and not yet handled.
        if body.startswith('EVENT MANAGER: Queueing '):
            self.queued += 1
        elif body.startswith('EVENT MANAGER: Dequeued '):
            self.queued -= 1
        elif ORCA_PRUNED.match(body):
            self.queued = int(ORCA_PRUNED.match(body).group(1))
        elif body.startswith('SPEECH DISPATCHER: Speaking '):
            self.through_speechd = True
        elif body.startswith('SPEECH OUTPUT: '):
            # Continuation lines are indented by 18 blanks.
            found = ORCA_SPEECH.match(body.replace('\n' + ' ' * 18, '\n'))
            if found:
                self.said.add(found.group(1))

    def idle(self):
        """Whether Orca has handled every event it took in."""
        return self.queued == 0

    def _log_file(self, name):
        return open(os.path.join(self.folder, name), 'wb')  # pylint: disable=consider-using-with

    def start(self):
        folder = self.folder
        runtime = self.runtime
        conf = os.path.join(folder, 'config', 'speech-dispatcher')
        for made in ('data', 'cache', 'speechd', runtime, conf):
            os.makedirs(os.path.join(folder, made), exist_ok=True)
        os.chmod(runtime, 0o700)
        # A fresh profile of Orca's, sakura's and speech-dispatcher's.
        env = {
            'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': folder, 'LANG': 'C.UTF-8',
            'XDG_CONFIG_HOME': os.path.join(folder, 'config'),
            'XDG_DATA_HOME': os.path.join(folder, 'data'),
            'XDG_CACHE_HOME': os.path.join(folder, 'cache'),
            'XDG_RUNTIME_DIR': runtime,
        }
        # Xvfb picks a free display and writes its number on a descriptor.
        r, w = os.pipe()
        self.processes.start(['Xvfb', '-displayfd', str(w), '-nolisten', 'tcp',
                              '-screen', '0', '1024x768x24'],
                             pass_fds=[w], env=env, stdout=self._log_file('xvfb.log'),
                             stderr=subprocess.STDOUT)
        os.close(w)
        env['DISPLAY'] = ':' + read_line(r, 'the display Xvfb took', 20)
        os.close(r)
        r, w = os.pipe()
        self.processes.start(['dbus-daemon', '--session', '--nofork', f'--print-address={w}'],
                             pass_fds=[w], env=env, stdout=subprocess.DEVNULL,
                             stderr=self._log_file('dbus.log'))
        os.close(w)
        env['DBUS_SESSION_BUS_ADDRESS'] = read_line(r, "the session bus's address", 20)
        os.close(r)
        socket = os.path.join(runtime, 'speechd.sock')
        with open(os.path.join(conf, 'speechd.conf'), 'w', encoding='utf-8') as out:
            out.write(SPEECHD_CONF.format(socket=socket, logs=os.path.join(folder, 'speechd')))
        self.processes.start(['speech-dispatcher', '--run-single', '--timeout', '0',
                              '--config-dir', conf, '--communication-method', 'unix_socket',
                              '--socket-path', socket],
                             env=env, stdout=subprocess.DEVNULL,
                             stderr=self._log_file('speechd.err'))
        wait_for('speech-dispatcher to listen', lambda: os.path.exists(socket), 20)
        env['SPEECHD_ADDRESS'] = 'unix_socket:' + socket
        self.env = env
        master, self.log_slave = raw_pty()  # kept open: with none, the master reads as ended
        threading.Thread(target=read_into, args=(master, self._log_data, self.stop),
                         daemon=True).start()
        # Orca does not start while another Orca of the user runs: in a
        # process-ID name space of its own (where unshare can make one) it
        # sees none.
        orca = ['orca', '--debug-file', os.ttyname(self.log_slave)]
        if subprocess.run(['unshare', '--pid', '--fork', '--mount-proc', 'true'], check=False,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            orca = ['unshare', '--pid', '--fork', '--mount-proc', '--kill-child'] + orca
        self.processes.start(orca, env=env, stdout=self._log_file('orca.out'),
                             stderr=subprocess.STDOUT)
        wait_for('Orca to say it is on', lambda: self.said.count() > 0, START_LIMIT_SECONDS)
        wait_for("Orca's speech to reach speech-dispatcher", lambda: self.through_speechd,
                 START_LIMIT_SECONDS)
        # The program starts at the start step's Return.
        command = 'read -r line; exec ' + shlex.quote(self.program)
        self.processes.start(['sakura', '-c', str(COLUMNS), '-r', str(ROWS),
                              '-x', 'sh -c ' + shlex.quote(command)],
                             env=env, stdout=self._log_file('sakura.log'),
                             stderr=subprocess.STDOUT)
        window = wait_for('the sakura window', self._find_window, START_LIMIT_SECONDS, 0.2)
        self._xdotool('windowfocus', '--sync', window)
        self._connect_atspi()
        self.terminal = wait_for("sakura's terminal on the accessibility bus",
                                 self._find_terminal, START_LIMIT_SECONDS, 0.2)

    def _find_window(self):
        found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--class', 'sakura'],
                               env=self.env, capture_output=True, text=True,
                               check=False).stdout.split()
        return found[0] if found else None

    def _xdotool(self, *arguments):
        subprocess.run(['xdotool', *arguments], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    def _connect_atspi(self):
        os.environ['DISPLAY'] = self.env['DISPLAY']
        os.environ['DBUS_SESSION_BUS_ADDRESS'] = self.env['DBUS_SESSION_BUS_ADDRESS']
        import pyatspi  # pylint: disable=import-outside-toplevel
        self.atspi = pyatspi

    def _find_terminal(self):
        desktop = self.atspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or app.name != 'sakura':
                continue
            found = self.atspi.findDescendant(
                app, lambda node: node is not None and node.getRole() == self.atspi.ROLE_TERMINAL)
            if found:
                return found
        return None

    def send(self, key):
        self._xdotool('key', key)  # the steps' key names are X keysyms

    def screen(self):
        """The terminal's text as AT-SPI gives it, its last ROWS rows (the
        terminal may hold rows that went off its top), and each cell's
        background colour from its text attributes, whose offsets VTE
        counts in bytes of the text's UTF-8."""
        text = self.terminal.queryText()
        whole = text.getText(0, -1)
        lines = whole.split('\n')
        if lines and lines[-1] == '' and whole.endswith('\n'):
            lines.pop()
        # The UTF-8 offset of each line's start.
        starts, offset = [], 0
        for line in lines:
            starts.append(offset)
            offset += len(line.encode('utf-8')) + 1
        shown = range(max(0, len(lines) - ROWS), len(lines))
        rows, backgrounds = [], []
        for i in shown:
            line = lines[i]
            cells = []
            position, run_end = starts[i], starts[i]
            for character in line:
                if position >= run_end:
                    attributes, _, run_end = text.getAttributeRun(position, False)
                    colour = next((a for a in attributes if a.startswith('bg-color:')), '')
                cells.append(colour)
                position += len(character.encode('utf-8'))
            rows.append(line.ljust(COLUMNS))
            backgrounds.append(cells + [''] * (COLUMNS - len(cells)))
        while len(rows) < ROWS:
            rows.append(' ' * COLUMNS)
            backgrounds.append([''] * COLUMNS)
        return Screen(rows, backgrounds)

    def end(self):
        self.processes.end()
        self.stop.set()
        shutil.rmtree(self.runtime, ignore_errors=True)


def read_line(fd, what, limit):
    data = b''
    deadline = time.monotonic() + limit
    while not data.endswith(b'\n'):
        left = deadline - time.monotonic()
        ready, _, _ = select.select([fd], [], [], max(0, left))
        if not ready:
            raise TestError(f'waited {limit} s for {what}')
        chunk = os.read(fd, 4096)
        if not chunk:
            raise TestError(f'no {what}: the process ended')
        data += chunk
    return data.decode().strip()


# --- Fenrir -------------------------------------------------------------

SAY_SCRIPT = '''#!/bin/sh
# Fenrir's speech command: what it would say, one record each.
printf '%s\\036' "$1" >>{said}
'''


class FenrirSession:
    """Fenrir 1.9 in its PTY mode: it runs the program in a pseudo-terminal
    of its own, emulated by pyte, takes keys from its standard input (a
    pseudo-terminal of ours) and copies the program's output to its
    standard output, which this session's own pyte screen follows. Its
    speech driver is the generic one, whose command appends what it would
    say to a file."""

    name = 'Fenrir'
    # The keys as the Linux console sends them (Fenrir runs the program
    # with TERM=linux); digits and letters as themselves.
    keys = {'Down': b'\x1b[B', 'Up': b'\x1b[A', 'Return': b'\r'}
    SETTINGS = '/etc/fenrirscreenreader/settings/settings-pty.conf'
    KEYBOARD = '/etc/fenrirscreenreader/keyboard/pty.conf'

    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        self.processes = Processes()
        self.said = Said()
        self.stop = threading.Event()
        self.pyte_screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.pyte_screen)
        self.screen_lock = threading.Lock()
        self.copy = open(os.path.join(folder, 'fenrir-output.bin'), 'wb')
        self.said_file = os.path.join(folder, 'fenrir-said')
        self.master = None

    def _output(self, data):
        self.copy.write(data)
        with self.screen_lock:
            self.stream.feed(data)
        self.said.touch()

    def _follow_speech(self):
        """Follows the speech command's file, a record each utterance."""
        offset, partial = 0, b''
        while not self.stop.is_set():
            try:
                with open(self.said_file, 'rb') as said:
                    said.seek(offset)
                    more = said.read()
            except FileNotFoundError:
                more = b''
            offset += len(more)
            *records, partial = (partial + more).split(b'\x1e')
            for record in records:
                self.said.add(record.decode('utf-8', 'replace'))
            time.sleep(0.02)

    def start(self):
        settings = configparser.RawConfigParser(interpolation=None)
        settings.optionxform = str
        settings.read(self.SETTINGS)
        say = os.path.join(self.folder, 'fenrir-say')
        with open(say, 'w', encoding='utf-8') as out:
            out.write(SAY_SCRIPT.format(said=shlex.quote(self.said_file)))
        os.chmod(say, 0o755)
        command = 'read -r line; exec ' + shlex.quote(self.program)
        overrides = {
            'speech': {'driver': 'genericDriver', 'genericSpeechCommand': say + ' fenrirText'},
            'sound': {'enabled': 'False', 'driver': 'dummyDriver'},
            'screen': {'driver': 'ptyDriver'},
            'keyboard': {'driver': 'ptyDriver', 'keyboardLayout': self.KEYBOARD},
            # Punctuation is left unsaid: what is compared is the words.
            'general': {'debugFile': os.path.join(self.folder, 'fenrir-debug.log'),
                        'shell': 'sh -c ' + shlex.quote(command), 'punctuationLevel': 'none'},
            'remote': {'enable': 'False'},
            'promote': {'enabled': 'False'},
            'time': {'enabled': 'False'},
        }
        for section, values in overrides.items():
            for key, value in values.items():
                settings.set(section, key, value)
        path = os.path.join(self.folder, 'fenrir-settings.conf')
        with open(path, 'w', encoding='utf-8') as out:
            settings.write(out)
        self.master, slave = raw_pty()
        env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': self.folder,
               'LANG': 'C.UTF-8', 'TERM': 'linux'}
        self.processes.start(['fenrir', '--setting', path], stdin=slave, stdout=slave,
                             stderr=open(os.path.join(self.folder, 'fenrir.err'), 'wb'), env=env,
                             start_new_session=True)
        os.close(slave)
        threading.Thread(target=read_into, args=(self.master, self._output, self.stop),
                         daemon=True).start()
        threading.Thread(target=self._follow_speech, daemon=True).start()
        wait_for('Fenrir to say it started', lambda: self.said.count() > 0, START_LIMIT_SECONDS)

    def idle(self):
        return True

    def send(self, key):
        if key == 'Escape':
            # Escape is Fenrir's own key (it stops speech): its bypass
            # shortcut, Alt+colon, passes the next key on to the program.
            count = self.said.count()
            os.write(self.master, b'\x1b:')
            wait_for('Fenrir to say "bypass"',
                     lambda: any('bypass' in text for text in self.said.since(count)),
                     STEP_LIMIT_SECONDS)
            os.write(self.master, b'\x1b')
            return
        os.write(self.master, self.keys.get(key, key.encode()))

    def screen(self):
        with self.screen_lock:
            rows = list(self.pyte_screen.display)
            backgrounds = [[(self.pyte_screen.buffer[y][x].bg, self.pyte_screen.buffer[y][x].reverse)
                            for x in range(COLUMNS)] for y in range(ROWS)]
        return Screen(rows, backgrounds)

    def end(self):
        self.processes.end()
        self.stop.set()


# --- The steps ----------------------------------------------------------

LOOKUP_QUESTION = 'Enter State abbreviation for which you want information:'
PRINT_QUESTION = 'Print this screen (Y/N)?'
CONTINUE_PROMPT = 'Press <Return> to continue, <ESC> to Quit'


def menu_with(item):
    return lambda screen: screen.has(FACTS['menuHelpLine']) and screen.highlighted_item() == item


def showing(*texts):
    return lambda screen: all(screen.has(text) for text in texts)


@dataclass
class Step:
    name: str
    keys: list
    shows: str  # what the screen must show before the step is judged
    ready: object


# A user's first minutes: the program started from a terminal the reader
# already follows (Return ends the command's line), the highlight moved by
# arrows and digits, a lookup of New York, its print question answered, the
# continue prompt left with Escape, and the first of the fifty-state pages.
STEPS = [
    Step('start', ['Return'], 'the menu, item 1 highlighted', menu_with(1)),
    Step('Down', ['Down'], 'item 2 highlighted', menu_with(2)),
    Step('4', ['4'], 'item 4 highlighted', menu_with(4)),
    Step('2', ['2'], 'item 2 highlighted', menu_with(2)),
    Step('Up', ['Up'], 'item 1 highlighted', menu_with(1)),
    Step('2 Enter', ['2', 'Return'], 'the lookup with its list of states',
         showing(LOOKUP_QUESTION, 'AK - Alaska', 'WY - Wyoming')),
    Step('n y', ['n', 'y'], '"ny" typed after the question', showing(LOOKUP_QUESTION + ' ny')),
    Step('Enter', ['Return'], "New York's facts and the print question",
         showing('Information for', 'New York', 'Capital is Albany', PRINT_QUESTION)),
    Step('n', ['n'], 'the continue prompt', showing(CONTINUE_PROMPT)),
    Step('Escape', ['Escape'], 'the menu, item 1 highlighted', menu_with(1)),
    Step('1 Enter', ['1', 'Return'], 'the first page of four states and the print question',
         showing('AK - Alaska', 'AR - Arkansas', PRINT_QUESTION)),
]


# --- What each reader should say -----------------------------------------

def contains(said, phrase):
    """Whether the words `phrase` come one after another in `said`."""
    n = len(phrase)
    return n > 0 and any(said[i:i + n] == phrase for i in range(len(said) - n + 1))


def says_gained(heard):
    missing = [row for row in gained_rows(heard.before, heard.after)
               if not contains(heard.words, words(row))]
    return not missing, ('not said: ' + ' / '.join(missing)) if missing else ''


def says_item(new, old):
    def check(heard):
        said_new = contains(heard.words, words(menu_line(new)))
        said_old = contains(heard.words, words(menu_line(old)))
        if said_new and not said_old:
            return True, ''
        return False, ' and '.join(filter(None, [
            '' if said_new else f'item {new} not said', f'item {old} said' if said_old else '']))
    return check


# The set of expectations that holds only once the program leaves its
# hidden cursor at the focus (the highlighted item's first letter, the
# question), which a reader follows: run with --hold cursor-at-focus then.
CURSOR_AT_FOCUS = 'cursor-at-focus'


@dataclass
class Expectation:
    step: str
    what: str
    check: object
    readers: tuple = ('Orca', 'Fenrir')
    needs: str = None


EXPECTATIONS = [
    Expectation('start', 'the whole menu screen', says_gained),
    Expectation('Down', 'item 2, not item 1', says_item(2, 1)),
    Expectation('4', 'item 4, not item 2', says_item(4, 2), readers=('Fenrir',)),
    Expectation('2', 'item 2, not item 4', says_item(2, 4), readers=('Fenrir',),
                needs=CURSOR_AT_FOCUS),
    Expectation('Up', 'item 1, not item 2', says_item(1, 2), needs=CURSOR_AT_FOCUS),
    Expectation('2 Enter', 'the question and the list of states', says_gained),
    Expectation('Enter', "New York's facts and the print question", says_gained),
    Expectation('n', 'the continue prompt', says_gained),
    Expectation('Escape', 'the menu screen', says_gained),
    Expectation('1 Enter', 'the four states and the print question', says_gained),
]


# --- Running a reader through the steps ----------------------------------

@dataclass
class Heard:
    step: Step
    said: list
    before: Screen
    after: Screen
    words: list = field(default_factory=list)


def settle(session, ready, shows, limit):
    """Waits until the screen shows what the step brings and the reader
    (its speech, its log, the screen) has been still for QUIET_SECONDS;
    gives the screen then."""
    deadline = time.monotonic() + limit
    last, changed = None, time.monotonic()
    while True:
        try:
            screen = session.screen()
        except Exception:  # pylint: disable=broad-except
            screen = None  # the terminal's accessible object is not ready
        now = time.monotonic()
        key = (screen.rows, screen.backgrounds) if screen else None
        if key != last:
            last, changed = key, now
        quiet = now - max(changed, session.said.last_change()) >= QUIET_SECONDS
        if screen and quiet and session.idle() and ready(screen):
            return screen
        if now > deadline:
            raise TestError(f'waited {limit} s for {shows}' +
                            ('' if screen and ready(screen) else ' (not on the screen)') +
                            ('' if session.idle() else f' ({session.name} still busy)'))
        time.sleep(0.1)


def hear(session, log):
    """Runs the steps under a started session: what it said at each, and
    the error that stopped it, if one did."""
    heard = []
    try:
        session.start()
        before = settle(session, lambda screen: True, 'the reader to be quiet',
                        START_LIMIT_SECONDS)
        for step in STEPS:
            count = session.said.count()
            for key in step.keys:
                session.send(key)
            after = settle(session, step.ready, step.shows, STEP_LIMIT_SECONDS)
            said = session.said.since(count)
            heard.append(Heard(step, said, before, after,
                               [w for text in said for w in words(text)]))
            log.write(f'=== {step.name}\n--- said\n' + '\n'.join(said) +
                      '\n--- screen\n' + after.text() + '\n')
            log.flush()
            before = after
        return heard, None
    except TestError as error:
        return heard, str(error)
    except Exception as error:  # pylint: disable=broad-except
        return heard, f'{type(error).__name__}: {error}'
    finally:
        session.end()


# --- The report -----------------------------------------------------------

def abridged(said, limit=110):
    text = ' | '.join(' '.join(t.split()) for t in said if t.strip())
    return (text[:limit - 1] + '…') if len(text) > limit else (text or '(nothing)')


def judge(results, hold):
    """Each expectation's outcome for each reader: (reader, expectation,
    held?, passed?, verdict, why) for the report and the counts."""
    outcomes = []
    for reader, (heard, error) in results.items():
        by_step = {h.step.name: h for h in heard}
        stopped_at = STEPS[len(heard)].name if len(heard) < len(STEPS) else None
        for expectation in EXPECTATIONS:
            if reader not in expectation.readers:
                continue
            held = expectation.needs is None or expectation.needs in hold
            h = by_step.get(expectation.step)
            if h is None:
                ok, why = False, error if expectation.step == stopped_at else 'not reached'
            else:
                ok, why = expectation.check(h)
            if held:
                verdict = 'pass' if ok else 'FAIL'
            elif h is None:
                verdict = f'pending ({expectation.needs}), not judged'
            else:
                verdict = f'pending ({expectation.needs}): ' + \
                          ('passes now, hold it' if ok else 'fails, as expected today')
            outcomes.append((reader, expectation, held, ok, verdict, why))
    return outcomes


def report(results, outcomes, out):
    out.write('| step | ' + ' | '.join(f'{reader} said' for reader in results) + ' |\n')
    out.write('|---|' + '---|' * len(results) + '\n')
    for step in STEPS:
        cells = []
        for heard, _ in results.values():
            h = next((h for h in heard if h.step.name == step.name), None)
            cells.append(abridged(h.said) if h else '(not reached)')
        out.write(f'| {step.name} | ' + ' | '.join(c.replace('|', '\\|') for c in cells) + ' |\n')
    out.write('\n| reader | step | should say | outcome |\n|---|---|---|---|\n')
    for reader, expectation, _, _, verdict, why in outcomes:
        out.write(f'| {reader} | {expectation.step} | {expectation.what} | {verdict}'
                  f'{": " + why if why else ""} |\n')


def main():
    # An ending signal (the make target's time-out) ends the sessions too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('program', help="the program's path (its device helper beside it)")
    parser.add_argument('folder', help='where the logs and the report are written')
    parser.add_argument('--hold', action='append', default=[], choices=[CURSOR_AT_FOCUS],
                        help='also hold this set of expectations (pending otherwise)')
    parser.add_argument('--reader', action='append', choices=['Orca', 'Fenrir'],
                        help='only this reader (both by default)')
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    os.makedirs(args.folder, exist_ok=True)
    results = {}
    for reader, session_class in (('Orca', OrcaSession), ('Fenrir', FenrirSession)):
        if args.reader and reader not in args.reader:
            continue
        folder = os.path.join(os.path.abspath(args.folder), reader.lower())
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        began = time.monotonic()
        with open(os.path.join(folder, 'steps.txt'), 'w') as log:
            heard, error = hear(session_class(program, folder), log)
        results[reader] = (heard, error)
        print(f'{reader}: {len(heard)} of {len(STEPS)} steps in {time.monotonic() - began:.0f} s'
              + (f'; stopped: {error}' if error else ''), flush=True)
    outcomes = judge(results, set(args.hold))
    with open(os.path.join(args.folder, 'report.md'), 'w') as out:
        report(results, outcomes, out)
    report(results, outcomes, sys.stdout)
    passed = sum(1 for o in outcomes if o[2] and o[3])
    failed = sum(1 for o in outcomes if o[2] and not o[3])
    pending = [o for o in outcomes if not o[2]]
    if pending:
        print(f'\npending on {CURSOR_AT_FOCUS} (not held): {len(pending)}, of which '
              f'{sum(1 for o in pending if o[3])} pass already')
    print(f'\nreaders: {passed} passed, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
