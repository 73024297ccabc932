#!/usr/bin/env python3
"""A talk made by `mumblo-talk make` from two PNG pictures and a sound opens and plays in the real
window, under its own Xvfb display: the mouth is seen closed and open while it plays, and the main
menu returns at its end.

Usage: made_talk_test.py --binary build/mumblo --talk-binary build/mumblo-talk --shots DIR
Exit status 0 when every check passed."""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import (Display, Mumblo, check, closed_pixel, e2e_main, open_pixel,  # noqa: E402
                      play_first_talk, write_bmp)


def write_bursts(path, seconds, bursts):
    """16 kHz mono: 1 kHz tone within the (from, to) second ranges, silence elsewhere."""
    rate = 16000
    frames = bytearray()
    for i in range(int(rate * seconds)):
        t = i / rate
        on = any(start <= t < end for start, end in bursts)
        frames += struct.pack("<h", int(12000 * math.sin(2 * math.pi * 1000 * t)) if on else 0)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def run(binary, talk_binary, shots):
    os.makedirs(shots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="mumblo-made-")
    display = Display(shots)
    try:
        # PNG pictures, which the window itself cannot choose, taken in by the command.
        for name, pixel in (("closed", closed_pixel), ("open", open_pixel)):
            write_bmp(os.path.join(folder, name + ".bmp"), 401, 401, pixel)
            display.run("convert", os.path.join(folder, name + ".bmp"),
                        os.path.join(folder, name + ".png"))
            os.remove(os.path.join(folder, name + ".bmp"))
        sound = os.path.join(folder, "voice.wav")
        write_bursts(sound, 3.0, [(0.5, 1.2), (1.8, 2.5)])
        made = subprocess.run([talk_binary, "make", "-o", os.path.join(folder, "made.mbl"),
                               "--set", os.path.join(folder, "closed.png"),
                               os.path.join(folder, "open.png"), "--sound", sound],
                              capture_output=True, text=True, timeout=60)
        check(made.returncode == 0, f"mumblo-talk make succeeded ({made.stderr.strip()})")

        play_first_talk(Mumblo(display, binary, folder), display, "made", 3.0)
        return 0
    finally:
        display.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(e2e_main(run, ("Xvfb", "xdotool", "import", "convert"), talk_binary=True))
