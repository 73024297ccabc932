#!/usr/bin/env python3
"""A talk whose mouth was replaced from a cue file by `mumblo-talk retime` and then moved by
`mumblo-talk nudge` opens and plays in the real window, under its own Xvfb display: the mouth is
seen closed and open while it plays, and the main menu returns at its end.

Usage: retimed_talk_test.py --binary build/mumblo --talk-binary build/mumblo-talk --shots DIR
Exit status 0 when every check passed."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import (CAPTURE, FILE1, PLAY, Display, Failure, Mumblo, check, closed_pixel,  # noqa: E402
                      open_pixel, select_row, write_bmp)
from made_talk_test import write_bursts  # noqa: E402

CUES = "0.00\tX\n0.50\tC\n1.20\tX\n1.80\tAI\n2.50\trest\n3.00\tX\n"


def run(binary, talk_binary, shots):
    os.makedirs(shots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="mumblo-retimed-")
    display = Display(shots)

    def tool(*args):
        done = subprocess.run([talk_binary, *args], capture_output=True, text=True, timeout=60)
        check(done.returncode == 0, f"mumblo-talk {args[0]} succeeded ({done.stderr.strip()})")

    try:
        for name, pixel in (("closed", closed_pixel), ("open", open_pixel)):
            write_bmp(os.path.join(folder, name + ".bmp"), 400, 400, pixel)
        sound = os.path.join(folder, "voice.wav")
        write_bursts(sound, 3.0, [])
        talk = os.path.join(folder, "retimed.mbl")
        tool("make", "-o", talk, "--track", "closed", "--set", os.path.join(folder, "closed.bmp"),
             os.path.join(folder, "open.bmp"), "--sound", sound)
        with open(os.path.join(folder, "mouth.tsv"), "w") as cues:
            cues.write(CUES)
        tool("retime", talk, os.path.join(folder, "mouth.tsv"))
        tool("nudge", talk, "--ms", "100")

        app = Mumblo(display, binary, folder)
        app.click_control(*PLAY)
        select_row(app, FILE1, 0)  # retimed.mbl
        app.click_control(*CAPTURE, settle=0.05)
        seen = set()
        back = False
        deadline = time.time() + 3.0 + 10
        while time.time() < deadline and not back:
            shot = display.screenshot("retimed-playing")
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
    for tool in ("Xvfb", "xdotool", "import"):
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
