#!/usr/bin/env python3
"""A talk made by `mumblo-talk make` from two PNG pictures and a sound opens and plays in the real
window, under its own Xvfb display: the mouth is seen closed and open while it plays, and the main
menu returns at its end.

Usage: made_talk_test.py --binary build/mumblo --talk-binary build/mumblo-talk --shots DIR
Exit status 0 when every check passed."""

import argparse
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import (CAPTURE, FILE1, PLAY, Display, Failure, Mumblo, check, closed_pixel,  # noqa: E402
                      open_pixel, select_row, write_bmp)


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

        app = Mumblo(display, binary, folder)
        app.click_control(*PLAY)
        select_row(app, FILE1, 0)  # made.mbl
        display.screenshot("made-open")
        app.click_control(*CAPTURE, settle=0.05)
        seen = set()
        back = False
        deadline = time.time() + 3.0 + 10
        while time.time() < deadline and not back:
            shot = display.screenshot("made-playing")
            shown = app.client_pixel(shot, 10, 20)
            if shown == closed_pixel(11, 21):
                seen.add("closed")
            elif shown == open_pixel(11, 21):
                seen.add("open")
            back = app.main_menu_shown(shot)
        check(seen == {"closed", "open"}, f"the mouth is seen closed and open ({sorted(seen)})")
        check(back, "the main menu returns when the playback ends")
        check(app.alive(), "the program is still running")
        return 0
    finally:
        display.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--talk-binary", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "import", "convert"):
        if shutil.which(tool) is None:
            print(f"missing tool: {tool}", file=sys.stderr)
            return 1
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        status = run(os.path.abspath(args.binary), os.path.abspath(args.talk_binary),
                     os.path.abspath(args.shots))
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    print("1 passed, 0 failed")
    return status


if __name__ == "__main__":
    sys.exit(main())
