#!/usr/bin/env python3
"""mumblo-studio driven through its keys under its own Xvfb display, on a talk made by
`mumblo-talk make`: marks, undo, the draft and a punch-in, each saved with Ctrl+S and read back
byte for byte.

Usage: studio_test.py --binary build/mumblo-studio --talk-binary build/mumblo-talk --shots DIR
Exit status 0 when every check passed."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import (RECORD_SIZE, START_TIMEOUT, TRACK_RECORDS, Display, Failure,  # noqa: E402
                      autorepeat_off, check, closed_pixel, e2e_main, open_pixel, read_cell,
                      write_bmp)
from made_talk_test import write_bursts  # noqa: E402

TITLE = "talk — Mumblo Studio"
MODIFIED = "talk* — Mumblo Studio"


def frame_record(tick):
    """The record (from 1) of a tick's frame cell; its set cell follows it."""
    return 2 * tick + 1


def frame_cell(data, tick):
    return read_cell(data, frame_record(tick))


def differing_records(a, b):
    """Record numbers (from 1) whose bytes differ."""
    check(len(a) == len(b), "the file keeps its size")
    return sorted({i // RECORD_SIZE + 1 for i in range(len(a)) if a[i] != b[i]})


def differing_records_quick(a, b):
    """As differing_records, comparing the track records one by one and the rest whole."""
    head = TRACK_RECORDS * RECORD_SIZE
    found = differing_records(a[:head], b[:head])
    if a[head:] != b[head:]:
        found.append("pixels")
    return found


class Studio:
    def __init__(self, display, binary, talk):
        self.d = display
        self.proc = display.start([binary, talk], os.path.dirname(talk))
        self.window = display.find_window(TITLE, timeout=START_TIMEOUT)
        self.focus()

    def focus(self, window=None):
        """`window` (the studio's own by default) takes the keys: there is no window manager to
        give them to it, or back to the studio after a dialog."""
        window = window or self.window
        deadline = time.time() + 5
        while time.time() < deadline:
            self.d.run("xdotool", "windowfocus", "--sync", window, check_ok=False)
            if self.d.run("xdotool", "getwindowfocus", check_ok=False).strip() == window:
                return
            time.sleep(0.05)
        raise Failure(f"window {window} did not take the focus")

    def answer(self, box, title, key):
        """Answers the box with a key, again while it stays (a key can reach it before it has
        taken the focus)."""
        for _ in range(5):
            self.focus(box)
            self.d.run("xdotool", "key", key)
            deadline = time.time() + 2
            while time.time() < deadline:
                if self.d.window_gone(title):
                    return
                time.sleep(0.05)
        raise Failure(f"the {title!r} box did not take the answer {key!r}")

    def keys(self, *keys):
        for key in keys:
            self.d.run("xdotool", "key", "--window", self.window, key)

    def title(self):
        return self.d.run("xdotool", "getwindowname", self.window).strip()

    def await_title(self, title, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.title() == title:
                return
            time.sleep(0.05)
        raise Failure(f"the title stayed {self.title()!r}, not {title!r}")

    def select(self, first, last):
        """Playhead to `first`, then Shift+Right up to `last`, all by keys."""
        self.keys("Escape", "Home", *(["Right"] * (first - 1)), *(["shift+Right"] * (last - first)))

    def save(self):
        self.keys("ctrl+s")
        self.await_title(TITLE)

    def save_as(self, name, then):
        """Ctrl+Shift+S, `name` typed into the dialog (which opens in the talk's folder) and
        Return; returns the window titled `then` that follows. A key that reached the studio or
        the dialog before it could take it is given again."""
        for _ in range(3):
            self.keys("ctrl+shift+s")
            try:
                dialog = self.d.find_window("Save the talk as", timeout=5)
                break
            except Failure:
                continue
        else:
            raise Failure("Ctrl+Shift+S brought no window titled 'Save the talk as'")
        for _ in range(3):
            self.focus(dialog)
            self.d.run("xdotool", "key", "ctrl+a")
            self.d.run("xdotool", "type", "--delay", "50", name)
            self.d.run("xdotool", "key", "Return")
            try:
                return self.d.find_window(then, timeout=5)
            except Failure:
                if self.d.window_gone("Save the talk as"):
                    raise
        raise Failure(f"the save dialog did not take the name {name!r}")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(binary, talk_binary, shots):
    os.makedirs(shots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="mumblo-studio-")
    display = Display(shots)
    # The studio's dialogs start nowhere outside the test's own folder.
    display.env["HOME"] = folder
    try:
        autorepeat_off(display)
        for name, pixel in (("closed", closed_pixel), ("open", open_pixel)):
            write_bmp(os.path.join(folder, name + ".bmp"), 120, 90, pixel)
        sound = os.path.join(folder, "voice.wav")
        write_bursts(sound, 4.0, [(0.4, 1.1), (1.7, 2.3), (2.9, 3.5)])
        talk = os.path.join(folder, "talk.mbl")
        made = subprocess.run([talk_binary, "make", "-o", talk, "--track", "closed",
                               "--set", os.path.join(folder, "closed.bmp"),
                               os.path.join(folder, "open.bmp"), "--sound", sound],
                              capture_output=True, text=True, timeout=60)
        check(made.returncode == 0, f"mumblo-talk make succeeded ({made.stderr.strip()})")
        original = read(talk)
        check(read_cell(original, 1) == 80 and
              all(frame_cell(original, t) == 1 for t in range(1, 81)),
              "the talk holds 80 ticks, all closed")

        # The talk the command line drafts, to hold the studio's draft against.
        drafted = os.path.join(folder, "drafted.mbl")
        shutil.copy(talk, drafted)
        shutil.copy(os.path.join(folder, "talk.mbs"), os.path.join(folder, "drafted.mbs"))
        out = subprocess.run([talk_binary, "draft", drafted], capture_output=True, text=True,
                             timeout=60)
        check(out.returncode == 0, f"mumblo-talk draft succeeded ({out.stderr.strip()})")

        studio = Studio(display, binary, talk)

        # O over ticks 10 to 20, then Ctrl+S: those ticks open, every other record as it was.
        studio.select(10, 20)
        studio.keys("o")
        studio.await_title(MODIFIED)
        display.screenshot("studio-marked")
        studio.save()
        marked = read(talk)
        check(all(frame_cell(marked, t) == (2 if 10 <= t <= 20 else 1) for t in range(1, 81)),
              "ticks 10 to 20 are open and no other tick is")
        check(differing_records_quick(original, marked) == [frame_record(t) for t in range(10, 21)],
              "only the frame records of ticks 10 to 20 changed")

        # Ctrl+Z, Ctrl+S: the original bytes.
        studio.keys("ctrl+z")
        studio.await_title(MODIFIED)
        studio.save()
        check(read(talk) == original, "undo and save give back the original bytes")

        # R with Z held from before the selection to after it: exactly its ticks open.
        studio.select(40, 60)
        studio.keys("r")
        display.run("xdotool", "keydown", "--window", studio.window, "z")
        try:
            studio.await_title(MODIFIED, timeout=20)
        finally:
            display.run("xdotool", "keyup", "--window", studio.window, "z")
        display.screenshot("studio-recorded")
        studio.save()
        recorded = read(talk)
        check(all(frame_cell(recorded, t) == (2 if 40 <= t <= 60 else 1) for t in range(1, 81)),
              "the punch-in opened ticks 40 to 60 and nothing else: " +
              "".join("o" if frame_cell(recorded, t) == 2 else "." for t in range(1, 81)))
        check(differing_records_quick(original, recorded) == [frame_record(t) for t in range(40, 61)],
              "nothing outside the selection changed")

        # Undo, then D over the whole talk and Ctrl+S: the command line's draft.
        studio.keys("ctrl+z", "Escape")
        studio.await_title(MODIFIED)
        studio.keys("d")
        studio.save()
        mine = read(talk)
        theirs = read(drafted)
        check(mine[:TRACK_RECORDS * RECORD_SIZE] == theirs[:TRACK_RECORDS * RECORD_SIZE],
              "D gives the track mumblo-talk draft gives")
        check(mine == theirs, "and the rest of the file is the same too")
        display.screenshot("studio-drafted")

        # Ctrl+Shift+S onto another talk asks first: No leaves it, Yes replaces it and its sound.
        other = os.path.join(folder, "other.mbl")
        shutil.copy(drafted, other)
        shutil.copy(os.path.join(folder, "drafted.mbs"), os.path.join(folder, "other.mbs"))
        for answer, replaced in (("n", False), ("y", True)):
            box = studio.save_as(os.path.basename(other), "Replace the talk\\?")
            display.screenshot("studio-replace")
            studio.answer(box, "Replace the talk\\?", answer)
            deadline = time.time() + 10
            while not display.window_gone("Save the talk as") and time.time() < deadline:
                time.sleep(0.05)
            if replaced:
                studio.await_title("other — Mumblo Studio")
            else:
                studio.await_title(TITLE)
            check(read(other) == (mine if replaced else theirs) and
                  read(os.path.join(folder, "other.mbs")) == read(sound),
                  f"save as onto another talk: {'replaced' if replaced else 'left alone'}")
            studio.focus()

        # The window goes at the key, before xdotool has sent its release: no error counts.
        display.run("xdotool", "key", "--window", studio.window, "ctrl+q", check_ok=False)
        deadline = time.time() + 10
        while studio.proc.poll() is None and time.time() < deadline:
            time.sleep(0.05)
        check(studio.proc.poll() == 0, "the studio closes at once with nothing unsaved")
        return 0
    except Failure:
        display.screenshot("studio-failure")
        raise
    finally:
        display.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(e2e_main(run, ("Xvfb", "xdotool", "import", "convert"), talk_binary=True))
