#!/usr/bin/env python3
"""`mumblo-studio --live TALK.mbl` under its own Xvfb display, its microphone SDL's disk capture
driver reading a sound file: the window shows the talk's closed picture, its open picture while
loud syllables come in, and the closed one again once they are over.

Usage: live_test.py --binary build/mumblo-studio --talk-binary build/mumblo-talk --shots DIR
Exit status 0 when every check passed."""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import (START_TIMEOUT, Display, Failure, check, e2e_main, write_bmp,  # noqa: E402
                      write_wav)

CLOSED = (200, 30, 30)
OPEN = (30, 200, 30)
RATE = 48000  # the rate the live view asks for first


def write_raw_syllables(path, silence_before, syllables):
    """Signed 16-bit mono at RATE: silence, then `syllables` bursts of a 220 Hz tone (150 ms on,
    150 ms off). The disk driver gives silence after the file's end."""
    frames = bytearray(int(RATE * silence_before) * 2)
    on = int(RATE * 0.150)
    for _ in range(syllables):
        for i in range(on):
            frames += struct.pack("<h", int(14000 * math.sin(2 * math.pi * 220 * i / RATE)))
        frames += bytes(on * 2)
    with open(path, "wb") as f:
        f.write(frames)


def await_colour(display, window, colour, what, timeout):
    x, y, width, height = display.geometry(window)
    deadline = time.time() + timeout
    seen = None
    while time.time() < deadline:
        seen = display.screenshot("live").pixel(x + width // 2, y + height // 2)
        if all(abs(a - b) <= 8 for a, b in zip(seen, colour)):
            return
        time.sleep(0.05)
    raise Failure(f"the live view did not show {what}: its middle stayed {seen}")


def run(binary, talk_binary, shots):
    os.makedirs(shots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="mumblo-live-")
    display = Display(shots)
    try:
        for name, colour in (("closed", CLOSED), ("open", OPEN)):
            write_bmp(os.path.join(folder, name + ".bmp"), 400, 400, lambda x, y, c=colour: c)
        write_wav(os.path.join(folder, "voice.wav"), 1.0)
        talk = os.path.join(folder, "talk.mbl")
        made = subprocess.run([talk_binary, "make", "-o", talk, "--track", "closed",
                               "--set", os.path.join(folder, "closed.bmp"),
                               os.path.join(folder, "open.bmp"),
                               "--sound", os.path.join(folder, "voice.wav")],
                              capture_output=True, text=True, timeout=60)
        check(made.returncode == 0, f"mumblo-talk make succeeded ({made.stderr.strip()})")

        microphone = os.path.join(folder, "microphone.raw")
        write_raw_syllables(microphone, 4.0, 20)
        display.start([binary, "--live", talk], folder,
                      env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILEIN": microphone})
        window = display.find_window("talk — live", timeout=START_TIMEOUT)
        await_colour(display, window, CLOSED, "the closed picture before the syllables", 10)
        await_colour(display, window, OPEN, "the open picture during the syllables", 15)
        await_colour(display, window, CLOSED, "the closed picture after them", 15)
        return 0
    finally:
        display.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(e2e_main(run, ("Xvfb", "xdotool", "import", "convert"), talk_binary=True))
