#!/usr/bin/env python3
"""Drives the real mumblo program under its own Xvfb display through both loops, as a person would:
mouse clicks and key presses through xdotool, screenshots through ImageMagick's import. Checks what
the window shows and what lands on disk, reading the talk file with its own reader.

Usage: e2e_test.py --binary build/mumblo --shots DIR
Exit status 0 when every check passed."""

import argparse
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

SCREEN_W, SCREEN_H = 1024, 768
YELLOW = (255, 255, 0)

RECORD_SIZE = 5
TRACK_RECORDS = 2 * 1201
FILE_SIZE = (TRACK_RECORDS + 1 + 4 * 2 * 400 * 400) * RECORD_SIZE
BIG = 100 << 30  # a sparse talk file of 100 GB


class Failure(Exception):
    pass


def die_with_parent():
    """Run in each child before it starts: it is killed when this test dies, however it dies."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def check(condition, message):
    if not condition:
        raise Failure(message)
    print("ok:", message)


# ---------------------------------------------------------------- fixtures

def closed_pixel(x, y):
    return (x % 256, y % 256, 128)


def open_pixel(x, y):
    return (255 - x % 256, y % 256, 30)


def write_bmp(path, width, height, pixel):
    """A 24-bit bottom-up BMP whose pixel (x, y) is pixel(x, y) as (r, g, b)."""
    row_size = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def write_wav(path, seconds):
    rate = 8000
    frames = bytearray()
    for i in range(int(rate * seconds)):
        frames += struct.pack("<h", int(8000 * ((i // 20) % 2 * 2 - 1)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


# ---------------------------------------------------------------- the display

class Display:
    def __init__(self, shots):
        self.shots = shots
        os.makedirs(shots, exist_ok=True)
        self.procs = []
        self.started = 0
        self.errors = None  # the stderr file of the program started last
        read_fd, write_fd = os.pipe()
        self.xvfb_errors = os.path.join(shots, "xvfb.stderr")
        # -noreset: when its last client goes, a server otherwise starts afresh, refusing the
        # next client meanwhile and forgetting settings made (the autorepeat turned off).
        with open(self.xvfb_errors, "wb") as errors:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                 f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=errors, start_new_session=True,
                preexec_fn=die_with_parent)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise Failure("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()
        # A sanitizer build checks for leaks when the program ends (kill -TERM below): the
        # system's libraries' own leaks at exit are not the program's.
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        self.env = dict(os.environ, DISPLAY=self.name, QT_QPA_PLATFORM="xcb",
                        SDL_AUDIODRIVER="dummy", LSAN_OPTIONS=f"suppressions={suppressions}")
        self.env.pop("WAYLAND_DISPLAY", None)

    def run(self, *args, check_ok=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                                timeout=60)
        if check_ok and result.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def start(self, args, cwd, file_size_limit=None, env=None):
        def prepare():
            die_with_parent()
            if file_size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        # What the program says on stderr is kept beside the screenshots, for a failure's reading.
        self.started += 1
        self.errors = os.path.join(self.shots, f"{os.path.basename(args[0])}-{self.started}.stderr")
        with open(self.errors, "wb") as errors:
            proc = subprocess.Popen(args, cwd=cwd, env=dict(self.env, **(env or {})),
                                    stdout=subprocess.DEVNULL, stderr=errors,
                                    start_new_session=True, preexec_fn=prepare)
        self.procs.append(proc)
        return proc

    def screenshot(self, name):
        path = os.path.join(self.shots, name + ".png")
        self.run("import", "-window", "root", path)
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                             check=True).stdout
        return Image(ppm)

    def find_window(self, title, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            out = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$",
                           check_ok=False).split()
            if out:
                return out[-1]
            time.sleep(0.1)
        raise Failure(f"no window titled {title!r} appeared")

    def window_gone(self, title):
        return not self.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$",
                            check_ok=False).split()

    def geometry(self, window):
        out = self.run("xdotool", "getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def close(self):
        for proc in self.procs + [self.xvfb]:
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                    proc.wait(timeout=5)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    try:
                        os.killpg(proc.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass


def autorepeat_off(display):
    """A held key sends one press and one release: the server's autorepeat otherwise sends
    release-press pairs that a loaded machine may deliver apart, as a real release."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name in ("XAutoRepeatOff", "XFlush", "XCloseDisplay"):
        getattr(x11, name).argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.name.encode())
    if not connection:
        raise Failure("cannot reach the test's display")
    x11.XAutoRepeatOff(connection)
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


class Image:
    def __init__(self, ppm):
        parts = ppm.split(maxsplit=4)
        if parts[0] != b"P6":
            raise Failure("unexpected screenshot format")
        self.width, self.height = int(parts[1]), int(parts[2])
        self.data = parts[4]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])


# ---------------------------------------------------------------- the program

# Seconds a program is given to show its first window.
START_TIMEOUT = 60


class Mumblo:
    """The running program: clicks and keys at client coordinates of its main window."""

    def __init__(self, display, binary, folder, file_size_limit=None, args=(), env=None):
        self.d = display
        self.proc = display.start([binary, *args], folder, file_size_limit, env)
        try:
            # A first start on a busy machine may take a while: the window is waited for, long.
            self.window = display.find_window("Mumblo v1.5", timeout=START_TIMEOUT)
        except Failure:
            display.screenshot("start-failure")
            ended = self.proc.poll()
            said = ""
            if ended is not None:
                with open(display.errors, "rb") as f:
                    said = "; it said: " + f.read()[-2000:].decode(errors="replace")
                server = "running" if display.xvfb.poll() is None else "ended"
                with open(display.xvfb_errors, "rb") as f:
                    said += f"; the X server ({server}) said: " + \
                        f.read()[-2000:].decode(errors="replace")
            raise Failure("no window titled 'Mumblo v1.5' appeared" +
                          (f"; the program ended with status {ended}{said}" if ended is not None
                           else "; the program is still running"))
        time.sleep(0.5)
        self.x, self.y, self.w, self.h = display.geometry(self.window)

    def click(self, cx, cy, settle=0.4):
        # No --sync: it waits for a pointer motion, which never comes when the pointer already
        # stands there (a second click on the same button).
        self.d.run("xdotool", "mousemove", str(self.x + cx), str(self.y + cy), "sleep", "0.05",
                   "click", "1")
        time.sleep(settle)

    def click_control(self, left, top, width, height, settle=0.4):
        self.click(left + width // 2, top + height // 2, settle)

    def key(self, *keys, settle=0.2):
        self.d.run("xdotool", "key", *keys)
        time.sleep(settle)

    def answer_box(self, title, key, shot, timeout=15):
        """Answers the modal box of that title with a key, as a person would."""
        box = self.d.find_window(title, timeout)
        self.d.run("xdotool", "windowfocus", "--sync", box, check_ok=False)
        time.sleep(0.2)
        self.d.screenshot(shot)
        self.d.run("xdotool", "key", key)
        deadline = time.time() + 10
        while not self.d.window_gone(title) and time.time() < deadline:
            time.sleep(0.1)
        check(self.d.window_gone(title), f"the {title!r} box closed on {key}")
        time.sleep(0.3)

    def client_pixel(self, image, cx, cy):
        return image.pixel(self.x + cx, self.y + cy)

    def main_menu_shown(self, image):
        """The Create button's grey face on the yellow background, with nothing where the other
        screens put their controls or the pictures."""
        r, g, b = self.client_pixel(image, CREATE[0] + 5, CREATE[1] + 20)
        button = min(r, g, b) > 180 and max(r, g, b) - min(r, g, b) < 30
        return button and all(self.client_pixel(image, x, y) == YELLOW
                              for (x, y) in ((10, 390), (20, 150), (200, 300)))

    def alive(self):
        return self.proc.poll() is None


# Controls as laid out on the window, in pixels: left, top, width, height.
CREATE = (64, 160, 265, 41)
PLAY = (64, 208, 265, 41)
CAPTURE = (48, 312, 305, 49)  # also the sound button and the open screen's Play
START = (304, 352, 97, 49)
SAVE = (16, 176, 217, 33)
TEXT1 = (16, 144, 217, 25)
FILE1 = (240, 10, 145, 134)
FILE2 = (240, 144, 145, 134)


def select_row(app, file_list, row):
    """Selects a row of a file list: a click on the first row, then Down as often as needed."""
    left, top, _, _ = file_list
    app.click(left + 30, top + 9, settle=0.2)
    for _ in range(row):
        app.key("Down")


# ---------------------------------------------------------------- the independent reader

def play_first_talk(app, display, name, seconds):
    """Opens the first talk of the play screen's list and plays it, watching until the main menu
    returns (at most `seconds` of sound and ten more): the mouth must be seen closed and open, the
    main menu must return, and the program must still run. Screenshots are named after `name`."""
    app.click_control(*PLAY)
    select_row(app, FILE1, 0)
    display.screenshot(f"{name}-open")
    app.click_control(*CAPTURE, settle=0.05)
    seen = set()
    back = False
    deadline = time.time() + seconds + 10
    while time.time() < deadline and not back:
        shot = display.screenshot(f"{name}-playing")
        shown = app.client_pixel(shot, 10, 20)
        if shown == closed_pixel(11, 21):
            seen.add("closed")
        elif shown == open_pixel(11, 21):
            seen.add("open")
        back = app.main_menu_shown(shot)
    check(seen == {"closed", "open"}, f"the mouth is seen closed and open ({sorted(seen)})")
    check(back, "the main menu returns when the playback ends")
    check(app.alive(), "the program is still running")


def write_noisy_talk(path, ticks):
    """A talk of `ticks` ticks whose mouth moves every 3 ticks over pictures of noise: slow to
    encode, so that an export of it can be cancelled midway."""
    track = bytearray(struct.pack("<Hh", 2, ticks) + b"\0" + b"\0" * 5)
    for t in range(1, 1201):
        if t <= ticks:
            track += struct.pack("<Hh", 2, (t // 3) % 2 + 1) + b"\0"
            track += struct.pack("<Hh", 2, (t // 12) % 4 + 1) + b"\0"
        else:
            track += b"\0" * 10
    track += struct.pack("<Hh", 2, 4) + b"\0"
    with open(path, "wb") as f:
        f.write(bytes(track) + os.urandom(FILE_SIZE - len(track)))


def right_click_row0(app, file_list):
    left, top, _, _ = file_list
    app.d.run("xdotool", "mousemove", str(app.x + left + 30), str(app.y + top + 9), "sleep",
              "0.05", "click", "3")
    time.sleep(0.5)


def read_cell(data, record):
    offset = (record - 1) * RECORD_SIZE
    tag = struct.unpack_from("<H", data, offset)[0]
    if tag == 0:
        return None
    if tag != 2:
        raise Failure(f"record {record} has tag {tag}")
    return struct.unpack_from("<h", data, offset + 2)[0]


def read_pixel(data, s, f, row, column):
    record = 2403 + ((s - 1) * 2 + (f - 1)) * 160000 + (row - 1) * 400 + column
    r, g, b, zero = data[(record - 1) * RECORD_SIZE:(record - 1) * RECORD_SIZE + 4]
    return (r, g, b, zero)


def check_talk_file(path, wav_path, companion):
    with open(path, "rb") as f:
        data = f.read(FILE_SIZE)
    check(len(data) == FILE_SIZE, f"talk file holds {FILE_SIZE} bytes (holds {len(data)})")
    length = read_cell(data, 1)
    check(length is not None and 1 <= length <= 1200, f"length cell holds {length}")
    frames = [read_cell(data, 2 * t + 1) for t in range(1, length + 1)]
    sets = [read_cell(data, 2 * t + 2) for t in range(1, length + 1)]
    check(all(v in (1, 2) for v in frames), "every sampled frame is 1 or 2")
    check(all(v == 1 for v in sets), "every sampled set is 1")
    second = [t for t, v in enumerate(frames, 1) if v == 2]
    check(len(second) >= 3, f"frame 2 sampled while Z was held ({len(second)} ticks)")
    check(second == list(range(second[0], second[-1] + 1)), "the Z ticks form one run")
    check(frames[0] == 1, "the take starts on frame 1")
    check(read_cell(data, 2) is None, "record 2 stays empty")
    check(read_cell(data, 2403) == 1, "set count is 1")
    for (x, y) in [(1, 1), (400, 1), (1, 400), (400, 400), (123, 321), (256, 7)]:
        check(read_pixel(data, 1, 1, y, x) == closed_pixel(x, y) + (0,),
              f"set 1 frame 1 holds the first bitmap's pixel ({x},{y})")
        check(read_pixel(data, 1, 2, y, x) == open_pixel(x, y) + (0,),
              f"set 1 frame 2 holds the second bitmap's pixel ({x},{y})")
    with open(companion, "rb") as a, open(wav_path, "rb") as b:
        check(a.read() == b.read(), "the sound companion equals the WAV byte for byte")
    return length, second


def await_pixel(app, shot_name, expected, timeout=5):
    """The client pixel (10, 20) once it shows `expected`, or as it is after `timeout` seconds: a
    busy machine paints late."""
    deadline = time.time() + timeout
    while True:
        shown = app.client_pixel(app.d.screenshot(shot_name), 10, 20)
        if shown == expected or time.time() > deadline:
            return shown
        time.sleep(0.2)


def make_talk(app, display):
    """From the main menu: one picture set, the sound accepted, a take with Z held; ends on the
    save screen."""
    # Create: one set from the two bitmaps, then No.
    app.click_control(*CREATE)
    select_row(app, FILE1, 0)  # closed.bmp
    select_row(app, FILE2, 1)  # open.bmp
    display.screenshot("2-choose-pictures")
    app.click_control(*CAPTURE)
    app.answer_box("Mumblo", "Escape", "2-box-create-another")  # "Create another?" -> No

    # The sound: play it, accept it.
    select_row(app, FILE1, 0)  # voice.wav
    display.screenshot("3-choose-sound")
    app.click_control(*CAPTURE, settle=0.1)
    app.answer_box("Natterbox", "Return", "3-box-accept-sound")  # "Accept Sound?" -> Yes

    # Recording: set 1 frame 1 on view; Start, Z held, 1, Stop.
    shown = await_pixel(app, "4-record", closed_pixel(11, 21))
    check(shown == closed_pixel(11, 21), "the recording screen shows set 1, frame 1")
    app.click_control(*START, settle=0.3)
    app.d.run("xdotool", "keydown", "z")
    time.sleep(0.5)
    shown = await_pixel(app, "4-record-z", open_pixel(11, 21))
    app.d.run("xdotool", "keyup", "z")
    check(shown == open_pixel(11, 21), "Z shows frame 2")
    time.sleep(0.3)
    app.key("1", settle=0.3)
    app.click_control(*START)
    app.answer_box("Natterbox", "Return", "4-box-happy")  # "Are you happy?" -> Yes


def type_name_and_save(app, name, settle):
    app.click_control(*TEXT1, settle=0.2)
    app.key("ctrl+a")
    app.d.run("xdotool", "type", "--delay", "30", name)
    app.click_control(*SAVE, settle=settle)


def make_sparse(path, size, marker):
    with open(path, "wb") as f:
        f.truncate(size)
        f.seek(size - len(marker))
        f.write(marker)


# ---------------------------------------------------------------- the run

def run(binary, shots):
    os.makedirs(shots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="mumblo-e2e-")
    display = Display(shots)
    try:
        write_bmp(os.path.join(folder, "closed.bmp"), 401, 401, closed_pixel)
        write_bmp(os.path.join(folder, "open.bmp"), 401, 401, open_pixel)
        wav_path = os.path.join(folder, "voice.wav")
        # Longer than the take: the take ends with Stop, not with the sound.
        write_wav(wav_path, 4.0)

        # The recording's held Z is checked against the sampled run; the toolkit's handling of
        # the server's repeats has its own test.
        autorepeat_off(display)
        app = Mumblo(display, binary, folder)

        # The main menu: title, width, centred, yellow, two buttons.
        shot = display.screenshot("1-main-menu")
        check(app.w == 400, f"window is 400 pixels wide (is {app.w})")
        check((app.x, app.y) == ((SCREEN_W - 400) // 2, (SCREEN_H - app.h) // 2),
              f"window is centred (at {app.x},{app.y})")
        check(app.client_pixel(shot, 10, 390) == YELLOW, "background is yellow")
        for name, (l, t, w, h) in (("Create", CREATE), ("Play", PLAY)):
            check(app.client_pixel(shot, l + 5, t + h // 2) != YELLOW, f"{name} button is shown")
        check(app.main_menu_shown(shot), "the main menu shows nothing else")

        make_talk(app, display)

        # The save screen starts cleared: no frame is left behind its controls.
        shot = display.screenshot("5-save")
        check(app.client_pixel(shot, 300, 380) == YELLOW, "the save screen is cleared")

        # A pipe as the talk file: a message at once, and the save screen stays.
        os.mkfifo(os.path.join(folder, "pipe.mbl"))
        type_name_and_save(app, "pipe", settle=0.0)
        clicked = time.time()
        display.find_window("Mumblo", timeout=5)
        waited = time.time() - clicked
        check(waited < 1.0,
              f"a pipe as the talk file gives a message within a second ({waited:.2f} s)")
        app.answer_box("Mumblo", "Return", "5-box-pipe")
        shot = display.screenshot("5-save-after-pipe")
        check(not app.main_menu_shown(shot) and app.alive(), "the save screen stays")

        # Over a 100 GB sparse talk file: saved, its tail kept, still sparse.
        talk = os.path.join(folder, "hello.mbl")
        marker = b"the tail of the file"
        make_sparse(talk, BIG, marker)
        type_name_and_save(app, "hello", settle=0.5)
        app.answer_box("Mumblo", "Return", "5-box-replace")  # "hello.mbl already exists." -> Yes
        deadline = time.time() + 10
        while not app.main_menu_shown(display.screenshot("1-main-menu-after-save")):
            check(time.time() < deadline, "the main menu returns after saving")
            time.sleep(0.3)
        check(True, "the main menu returns after saving")
        info = os.stat(talk)
        check(info.st_size == BIG, f"the 100 GB file keeps its size (is {info.st_size})")
        check(info.st_blocks * 512 < 64 << 20,
              f"and stays sparse ({info.st_blocks * 512 >> 20} MB on disk)")
        with open(talk, "rb") as f:
            f.seek(BIG - len(marker))
            check(f.read() == marker, "and keeps its tail")
        check(not [n for n in os.listdir(folder) if n.startswith(".mumblo-")],
              "no temporary file is left")
        length, second = check_talk_file(talk, wav_path, os.path.join(folder, "hello.mbs"))

        # Play it back.
        app.click_control(*PLAY)
        select_row(app, FILE1, 0)  # hello.mbl
        display.screenshot("6-open")
        app.click_control(*CAPTURE, settle=0.1)
        # The first frame shows once the talk is read and painted: later on a busy machine.
        deadline = time.time() + 5
        while True:
            time.sleep(0.3)
            shot = display.screenshot("7-playing")
            shown = app.client_pixel(shot, 10, 20)
            if shown != YELLOW or time.time() > deadline:
                break
        check(shown in (closed_pixel(11, 21), open_pixel(11, 21)),
              f"playback shows the captured picture (pixel {shown})")
        deadline = time.time() + length * 0.05 + 10
        back = False
        while time.time() < deadline and not back:
            time.sleep(0.3)
            shot = display.screenshot("1-main-menu-after-play")
            back = app.main_menu_shown(shot)
        check(back, "the main menu returns when the playback ends")

        # Export from the window: right-click the talk, "Export as GIF…", accept the offered name.
        app.click_control(*PLAY)
        right_click_row0(app, FILE1)  # hello.mbl
        display.screenshot("8-export-menu")
        app.key("Down", "Down", "Return", settle=0.5)  # the second entry: "Export as GIF…"
        app.answer_box("Export as GIF", "Return", "8-save-dialog")
        app.answer_box("Mumblo", "Return", "8-box-exported")
        gif = os.path.join(folder, "hello.gif")
        check(os.path.exists(gif), "hello.gif was written beside the talk")
        probe = display.run("ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                            "default=nw=1:nk=1", gif)
        check(abs(float(probe) - length * 0.05) < 0.011,
              f"the GIF lasts the talk ({probe.strip()} s for {length} ticks)")

        # "Export as video…": H.264 at 20 frames a second, one per tick, with the sound as AAC.
        right_click_row0(app, FILE1)
        app.key("Down", "Return", settle=0.5)
        app.answer_box("Export as video", "Return", "8-save-dialog-video")
        app.answer_box("Mumblo", "Return", "8-box-exported-video")
        streams = display.run("ffprobe", "-v", "error", "-count_frames", "-show_entries",
                              "stream=codec_name,pix_fmt,r_frame_rate,nb_read_frames", "-of",
                              "csv=p=0", os.path.join(folder, "hello.mp4")).split()
        check(streams == [f"h264,yuv420p,20/1,{length}", "aac,0/0," + streams[1].split(",")[-1]],
              f"the video holds {length} H.264 frames at 20/s and AAC sound ({streams})")

        # A long talk's video export cancelled midway leaves nothing behind.
        write_noisy_talk(os.path.join(folder, "a-long.mbl"), 1200)
        app.click_control(*CAPTURE, settle=0.1)  # plays hello.mbl, then the main menu returns
        deadline = time.time() + length * 0.05 + 10
        while time.time() < deadline and not app.main_menu_shown(display.screenshot("9-menu")):
            time.sleep(0.3)
        app.click_control(*PLAY)
        right_click_row0(app, FILE1)  # a-long.mbl
        app.key("Down", "Return", settle=0.5)  # "Export as video…"
        app.answer_box("Export as video", "Return", "9-save-dialog")
        app.answer_box("Exporting", "Escape", "9-progress")
        time.sleep(1.0)
        left = sorted(n for n in os.listdir(folder) if n == "a-long.mp4" or n.startswith("."))
        check(left == [], f"a cancelled export leaves nothing behind (found {left})")
        check(display.window_gone("Mumblo"), "a cancelled export shows no message")
        check(app.alive(), "the program is still running")

        # A sound has played: SIGTERM still ends the program, as closing the window does.
        app.proc.send_signal(signal.SIGTERM)
        try:
            code = app.proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, f"kill -TERM ends the program after a sound has played (status {code})")

        # Under a file-size limit smaller than a talk: a message, not a killed program.
        limited = Mumblo(display, binary, folder, file_size_limit=2 << 20)
        make_talk(limited, display)
        type_name_and_save(limited, "limited", settle=0.5)
        limited.answer_box("Mumblo", "Return", "5-box-file-size-limit")
        check(limited.alive(), "a file-size limit does not kill the program mid-save")
        shot = display.screenshot("5-save-after-limit")
        check(not limited.main_menu_shown(shot), "the save screen stays, the recording with it")
        check(not os.path.exists(os.path.join(folder, "limited.mbl")), "no talk file is left")
        check(not [n for n in os.listdir(folder) if n.startswith(".mumblo-")],
              "no temporary file is left")
        return 0
    finally:
        display.close()
        shutil.rmtree(folder, ignore_errors=True)


def e2e_main(run, tools, talk_binary=False):
    """The command line shared by the end-to-end tests: --binary, --shots and, with `talk_binary`,
    --talk-binary; checks that the `tools` are installed, then calls `run` with the paths made
    absolute. The exit status: 0 when every check passed."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    if talk_binary:
        parser.add_argument("--talk-binary", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"missing tool: {tool}", file=sys.stderr)
            return 1
    # A test runner that stops this test (a time-out) still gets the display and the program
    # ended by the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    binaries = [os.path.abspath(args.binary)]
    if talk_binary:
        binaries.append(os.path.abspath(args.talk_binary))
    try:
        status = run(*binaries, os.path.abspath(args.shots))
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    print("1 passed, 0 failed")
    return status


if __name__ == "__main__":
    sys.exit(e2e_main(run, ("Xvfb", "xdotool", "import", "convert")))
