#!/usr/bin/env python3
"""Measures, black-box on the real program, whether the picture on the window belongs to the sound
heard at that moment.

The program runs under its own Xvfb whose screen lies in a file (-fbdir); a poller process reads
the picture's colour from that file as it changes. The sound goes to SDL's disk driver, which
writes into a FIFO; a reader process empties it like a sound card, 256 frames every 5.8 ms (a
card that finds too little plays silence and goes on), and notes the moment each click is
played. Both take their times from CLOCK_MONOTONIC.

Playback: a generated talk of 1200 samples (sample t shows picture (t - 1) mod 8, eight solid
colours) with a sound that clicks at every 50 ms boundary. Sample t belongs to the sound from
(t - 1) x 50 to t x 50 ms, so the picture of sample t should appear when click t - 1 is heard.
Printed: the start offset (the first sample whose picture appears once playback is asked for,
against the click that begins its sound; the window shows sample 1 then, the studio already
shows it at the playhead, so there it is sample 2 against click 1), the drift (fitted
slope of the offsets over the talk), jitter (p99 and worst distance from the fit), and after the
whole program is stopped for 150 ms (SIGSTOP) half way through, how many samples later the
pictures are back on their sound.

Recording (--record): a 10 s take of the same sound in which Z is pressed and released through
XTEST at known sound positions, saved, then played back: for each press, how long before the
press the second picture shows in playback (the timing rule says 0 to 50 ms early).

Usage: bench/sync_check.py --binary build/mumblo --fixture build/mumblo-sync-fixture
                           [--runs N] [--record] [--json FILE]
Needs Xvfb, xdotool and libXtst; writes about 12 MB to a temporary folder and removes it."""

import argparse
import bisect
import contextlib
import ctypes
import fcntl
import json
import mmap
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import e2e_test as e2e  # noqa: E402  (the display, the program's controls)

RATE = 44100
FRAME_BYTES = 4  # what the program asks the device for: 16-bit stereo
CARD_PERIOD = 256  # frames the paced reader takes at a time
TICK = 0.050
TICKS = 1200
F_SETPIPE_SZ = 1031
F_GETPIPE_SZ = 1032

# The eight pictures of the generated talk as (r, g, b), in the order of sample t = 1, 2, ...
COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 128, 0),
           (255, 0, 255), (0, 255, 255), (255, 255, 255), (128, 128, 128)]


# ---------------------------------------------------------------- the sound card

def raise_priority():
    """The measuring processes must not miss a moment to the program or to other work."""
    try:
        os.nice(-10)
    except OSError:
        pass


def reader_main(fifo, out_path, seconds):
    """Empties the FIFO at the pace of a 44.1 kHz card; writes the click times as JSON."""
    raise_priority()
    # Opened before the program opens it for writing, so that the pipe is made small (a card's
    # buffer, not 64 KB) before any sound goes in.
    fd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
    pipe_size = fcntl.fcntl(fd, F_GETPIPE_SZ)
    first = b""
    while not first:  # the card starts with the first sound the program sends
        try:
            first = os.read(fd, FRAME_BYTES)
        except BlockingIOError:
            pass
        if not first:
            time.sleep(0.0005)
    period = CARD_PERIOD / RATE
    start = time.monotonic()
    clicks, underruns, k, carry, ended = [], 0, 0, first, False
    while not ended and time.monotonic() - start < seconds:
        due = start + k * period
        delay = due - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        want = CARD_PERIOD * FRAME_BYTES - len(carry)
        data = carry
        while want > 0:
            try:
                chunk = os.read(fd, want)
            except BlockingIOError:
                break
            if not chunk:
                ended = True
                break
            data += chunk
            want -= len(chunk)
        whole = len(data) - len(data) % FRAME_BYTES
        carry = data[whole:]
        if whole < CARD_PERIOD * FRAME_BYTES:
            underruns += 1
        # The frames taken play from this period's start, one after another.
        at = 0
        while True:
            rest = data[at:whole].lstrip(b"\0")
            if not rest:
                break
            at = whole - len(rest)
            clicks.append(due + (at // FRAME_BYTES) / RATE)
            at = (at // FRAME_BYTES + 1) * FRAME_BYTES
        k += 1
    os.close(fd)
    with open(out_path, "w") as f:
        json.dump({"clicks": clicks, "underruns": underruns, "start": start,
                   "pipe_size": pipe_size}, f)


# ---------------------------------------------------------------- the screen

def open_framebuffer(path):
    """The Xvfb screen file: a mapping and the offset of pixel (x, y)."""
    f = open(path, "rb")
    fb = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    header = struct.unpack(">25I", fb[:100])
    if header[0] > 10000:  # written in the machine's little-endian order
        header = struct.unpack("<25I", fb[:100])
    header_size, bits_per_pixel, bytes_per_line, ncolors = header[0], header[11], header[12], \
        header[19]
    if bits_per_pixel != 32:
        raise SystemExit(f"framebuffer has {bits_per_pixel} bits per pixel, 32 expected")
    base = header_size + ncolors * 12

    def offset(x, y):
        return base + y * bytes_per_line + x * 4
    return f, fb, offset


def poller_main(fbfile, x, y, out_path, seconds):
    """Notes every change of the colour at (x, y) with its time; writes them as JSON.

    A read can catch the pixel half written (the blue and green of one picture, the red of the
    next, which is the colour of a third), so a colour counts only when the next read finds it
    again; it is noted at the time it was first read."""
    raise_priority()
    f, fb, offset = open_framebuffer(fbfile)
    at = offset(x, y)
    changes, last = [], None
    seen, seen_at = None, None
    end = time.monotonic() + seconds
    while True:
        now = time.monotonic()
        if now > end:
            break
        b, g, r = fb[at:at + 3]
        if (r, g, b) != seen:
            seen, seen_at = (r, g, b), now
        elif seen != last:
            last = seen
            changes.append((seen_at, last))
        time.sleep(0.0002)
    with open(out_path, "w") as out:
        json.dump(changes, out)


# ---------------------------------------------------------------- keys through XTEST

class Keys:
    def __init__(self, display_name):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise SystemExit("cannot open the display for XTEST")
        self.z = self.x11.XKeysymToKeycode(self.dpy, 0x7A)  # XK_z

    def z_key(self, down):
        self.xtst.XTestFakeKeyEvent(self.dpy, self.z, 1 if down else 0, 0)
        self.x11.XFlush(self.dpy)


# ---------------------------------------------------------------- the display

class FramebufferDisplay(e2e.Display):
    """An Xvfb display whose screen lies in a file, with sound going to a FIFO."""

    def __init__(self, folder, fifo):
        self.shots = folder
        self.procs = []
        self.started = 0
        self.errors = None
        fbdir = os.path.join(folder, "fb")
        os.mkdir(fbdir)
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{e2e.SCREEN_W}x{e2e.SCREEN_H}x24", "-fbdir", fbdir, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=e2e.die_with_parent)
        os.close(write_fd)
        with os.fdopen(read_fd, "rb") as pipe:
            number = pipe.readline()
        if not number:
            raise SystemExit("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.framebuffer = os.path.join(fbdir, "Xvfb_screen0")
        self.env = dict(os.environ, DISPLAY=self.name, QT_QPA_PLATFORM="xcb",
                        SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=fifo, SDL_DISKAUDIODELAY="0")
        self.env.pop("WAYLAND_DISPLAY", None)


def helper(role, *args):
    return subprocess.Popen([sys.executable, os.path.abspath(__file__), role, *map(str, args)],
                            preexec_fn=e2e.die_with_parent)


def load(path):
    with open(path) as f:
        return json.load(f)


# ---------------------------------------------------------------- analysis

def fit(xs, ys):
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 0.0
    return slope, my - slope * mx


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def picture_times(changes, clicks):
    """{sample t: the moment its picture appeared}. Each change is placed at the sample of its
    colour nearest to the sample the sound was in (click k heard: sample k + 1 playing)."""
    shown = {}
    for when, colour in changes:
        if tuple(colour) not in COLOURS:
            continue
        picture = COLOURS.index(tuple(colour))
        playing = bisect.bisect_right(clicks, when)
        t = picture + 1 + 8 * round((playing - picture - 1) / 8)
        if 1 <= t <= TICKS and t not in shown:
            shown[t] = when
    return shown


def analyse_playback(clicks, changes, stall_at, asked_at):
    """`asked_at`: when playback was asked for. A picture on screen before then (the studio shows
    the playhead's) did not appear by the playback and is left out."""
    if len(clicks) < TICKS:
        return {"error": f"only {len(clicks)} clicks heard"}
    shown = picture_times([c for c in changes if c[0] >= asked_at], clicks)
    first = min(shown) if shown else None
    if first is None or first > 3:
        return {"error": "none of the first three samples showed"}
    offsets = {t: (when - clicks[t - 1]) * 1000 for t, when in shown.items()}
    before = [t for t in offsets if stall_at is None or shown[t] < stall_at]
    slope, icept = fit(before, [offsets[t] for t in before])
    jitter = [abs(offsets[t] - (icept + slope * t)) for t in before]
    result = {
        "start_ms": offsets[first],
        "first_sample_seen": first,
        "drift_ms_per_min": slope * TICKS,
        "jitter_p99_ms": percentile(jitter, 99),
        "jitter_worst_ms": max(jitter),
        "samples_seen": len(shown),
        "offset_median_ms": statistics.median(offsets.values()),
    }
    if stall_at is not None:
        # The program was stopped from stall_at for 150 ms: the samples shown from then on, their
        # offsets, and how far the later ones sit from where they sat before.
        after = sorted(t for t in offsets if shown[t] >= stall_at)
        calm = statistics.median(offsets[t] for t in before)
        result["stall_first_offsets_ms"] = [round(offsets[t], 1) for t in after[:4]]
        result["stall_shift_ms"] = statistics.median(offsets[t] for t in after[2:200]) - calm
        result["stall_back_within_one_sample"] = len(after) > 2 and all(
            abs(offsets[t] - calm) <= 10 for t in after[1:3])
    return result


# ---------------------------------------------------------------- runs

def measure_playback(folder, stall, start):
    """One playback of the generated talk, watched and heard. `start(display)` starts the program
    and returns its process, the screen point to watch and a function that starts the playback."""
    fifo = os.path.join(folder, "device.fifo")
    os.mkfifo(fifo)
    display = FramebufferDisplay(folder, fifo)
    seconds = TICKS * TICK + 6
    reader = helper("--reader", fifo, os.path.join(folder, "sound.json"), seconds + 20)
    try:
        proc, (x, y), play = start(display)
        poller = helper("--poller", display.framebuffer, x, y,
                        os.path.join(folder, "screen.json"), seconds + 5)
        time.sleep(0.5)
        asked_at = time.monotonic()
        play()
        stall_at = None
        if stall:
            time.sleep(30)
            stall_at = time.monotonic()
            os.kill(proc.pid, signal.SIGSTOP)
            time.sleep(0.150)
            os.kill(proc.pid, signal.SIGCONT)
        poller.wait()
    finally:
        display.close()
    reader.wait(timeout=60)
    sound = load(os.path.join(folder, "sound.json"))
    changes = load(os.path.join(folder, "screen.json"))
    os.unlink(fifo)
    for name in ("sync.mbl", "sync.mbs"):
        os.unlink(os.path.join(folder, name))
    result = analyse_playback(sound["clicks"], changes, stall_at, asked_at)
    result["card_underruns"] = sound["underruns"]
    result["pipe_bytes"] = sound["pipe_size"]
    return result


def play_once(args, folder, stall):
    """The window: the talk chosen on the open screen and played with its Play button."""
    def start(display):
        app = e2e.Mumblo(display, args.binary, folder)
        app.click_control(*e2e.PLAY)
        e2e.select_row(app, e2e.FILE1, 0)  # sync.mbl, the only talk file
        return app.proc, (app.x + 200, app.y + 200), lambda: app.click_control(*e2e.CAPTURE,
                                                                                 settle=0)
    return measure_playback(folder, stall, start)


def play_once_in_studio(args, folder, stall):
    """mumblo-studio: the talk opened as its argument, played from its first tick with Space, the
    picture read in the middle of the studio's picture view."""
    def start(display):
        proc = display.start([args.studio, os.path.join(folder, "sync.mbl")], folder)
        window = display.find_window("sync.*")
        time.sleep(2.0)
        x, y, width, _ = display.geometry(window)
        display.run("xdotool", "windowfocus", "--sync", window, check_ok=False)
        display.run("xdotool", "mousemove", str(x + width // 2), str(y + 5))
        return proc, (x + STUDIO_PICTURE[0], y + STUDIO_PICTURE[1]), lambda: display.run(
            "xdotool", "key", "--window", window, "space")
    return measure_playback(folder, stall, start)


# Where the studio's picture view shows the picture, from the window's top-left corner.
STUDIO_PICTURE = (495, 300)


def click_wave(path, seconds):
    """44.1 kHz 16-bit mono silence with a one-frame click at every 50 ms boundary."""
    import wave
    frames = bytearray(int(RATE * seconds) * 2)
    for k in range(int(seconds / TICK) + 1):
        at = int(round(k * TICK * RATE)) * 2
        if at < len(frames):
            frames[at:at + 2] = struct.pack("<h", 20000)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def sounds(clicks):
    """The clicks split into the sounds played one after another: gaps of half a second and more
    (a card that starves inside a sound leaves shorter ones)."""
    groups = []
    for c in clicks:
        if not groups or c - groups[-1][-1] > 0.5:
            groups.append([])
        groups[-1].append(c)
    return [g for g in groups if len(g) > 20]


def position_ms(clicks, when):
    """Where the sound whose clicks these are stood at `when`, in ms from its start."""
    k = max(0, min(len(clicks) - 2, next((i for i, c in enumerate(clicks) if c > when),
                                         len(clicks)) - 1))
    return k * TICK * 1000 + (when - clicks[k]) * 1000


def record_once(args, folder):
    """Makes a talk with Z pressed at known moments of its sound, plays it back, and returns for
    each press how long before it the second picture showed in playback (ms)."""
    e2e.write_bmp(os.path.join(folder, "closed.bmp"), 401, 401, e2e.closed_pixel)
    e2e.write_bmp(os.path.join(folder, "open.bmp"), 401, 401, e2e.open_pixel)
    click_wave(os.path.join(folder, "voice.wav"), 8.0)
    fifo = os.path.join(folder, "device.fifo")
    os.mkfifo(fifo)
    display = FramebufferDisplay(folder, fifo)
    reader = helper("--reader", fifo, os.path.join(folder, "sound.json"), 120)
    presses = []
    try:
        app = e2e.Mumblo(display, args.binary, folder)
        keys = Keys(display.name)
        app.click_control(*e2e.CREATE)
        e2e.select_row(app, e2e.FILE1, 0)  # closed.bmp
        e2e.select_row(app, e2e.FILE2, 1)  # open.bmp
        app.click_control(*e2e.CAPTURE)
        app.answer_box("Mumblo", "Escape", "create-another")
        e2e.select_row(app, e2e.FILE1, 0)  # voice.wav
        app.click_control(*e2e.CAPTURE, settle=0.1)
        app.answer_box("Natterbox", "Return", "accept-sound")  # after the 8 s preview
        app.d.run("xdotool", "mousemove", str(app.x + e2e.START[0] + 40),
                  str(app.y + e2e.START[1] + 20))
        time.sleep(0.3)
        app.d.run("xdotool", "click", "1")  # Start
        time.sleep(0.6)
        for i in range(10):
            time.sleep(0.3 + 0.0137 * i)  # the presses fall at every phase of a tick
            presses.append(time.monotonic())
            keys.z_key(True)
            time.sleep(0.2)
            keys.z_key(False)
        time.sleep(0.3)
        app.click_control(*e2e.START, settle=0.3)  # Stop
        app.answer_box("Natterbox", "Return", "happy")
        app.click_control(*e2e.TEXT1, settle=0.2)
        app.key("ctrl+a")
        app.d.run("xdotool", "type", "--delay", "30", "take")
        app.click_control(*e2e.SAVE, settle=1.0)
        time.sleep(3)  # the take's sound plays out
        app.click_control(*e2e.PLAY)
        e2e.select_row(app, e2e.FILE1, 0)  # take.mbl
        poller = helper("--poller", display.framebuffer, app.x + 10, app.y + 20,
                        os.path.join(folder, "screen.json"), 9)
        time.sleep(0.5)
        app.click_control(*e2e.CAPTURE, settle=0)
        poller.wait()
    finally:
        display.close()
    reader.wait(timeout=150)
    heard = sounds(load(os.path.join(folder, "sound.json"))["clicks"])
    changes = load(os.path.join(folder, "screen.json"))
    if len(heard) < 3:
        return {"error": f"{len(heard)} sounds heard, 3 expected (preview, take, playback)"}
    take, playback = heard[1], heard[2]
    opened = [when for when, colour in changes if tuple(colour) == e2e.open_pixel(11, 21)]
    early = []
    for press in presses:
        at = position_ms(take, press)
        shown = [position_ms(playback, when) for when in opened]
        near = [q for q in shown if abs(q - at) < 150]
        early.append(at - min(near) if near else None)
    return {"early_ms": early, "sounds_heard": len(heard), "second_picture_shown": len(opened)}



@contextlib.contextmanager
def scratch_folder(keep):
    """A fresh working folder for one run, removed afterwards unless asked to keep it."""
    folder = tempfile.mkdtemp(prefix="mumblo-sync-")
    try:
        yield folder
    finally:
        if keep:
            print("kept", folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)

def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--reader":
        reader_main(sys.argv[2], sys.argv[3], float(sys.argv[4]))
        return 0
    if len(sys.argv) > 1 and sys.argv[1] == "--poller":
        poller_main(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5],
                    float(sys.argv[6]))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--record", action="store_true", help="also the recording round trip")
    parser.add_argument("--no-playback", action="store_true")
    parser.add_argument("--json")
    parser.add_argument("--keep", action="store_true", help="keep the working folders")
    parser.add_argument("--studio", help="measure the playback of mumblo-studio at this path "
                        "instead of the window's")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    args.fixture = os.path.abspath(args.fixture)
    if args.studio:
        args.studio = os.path.abspath(args.studio)
    results = []
    for run in range(0 if args.no_playback else args.runs):
        with scratch_folder(args.keep) as folder:
            subprocess.run([args.fixture, folder], check=True)
            os.unlink(os.path.join(folder, "voice.wav"))
            stall = run == args.runs - 1
            result = (play_once_in_studio(args, folder, stall) if args.studio
                      else play_once(args, folder, stall))
        results.append(result)
        print(f"playback run {run + 1}: " +
              ", ".join(f"{k} {v:.1f}" if isinstance(v, float) else f"{k} {v}"
                        for k, v in result.items()), flush=True)
    if args.record:
        for run in range(args.runs):
            with scratch_folder(args.keep) as folder:
                result = record_once(args, folder)
            results.append(result)
            early = [e for e in result.get("early_ms", []) if e is not None]
            print(f"round trip run {run + 1}: " + (
                f"mean {statistics.mean(early):.1f} ms early, range {min(early):.1f} to "
                f"{max(early):.1f}, {len(result['early_ms']) - len(early)} presses not found"
                if early else str(result)), flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
