#!/usr/bin/env python3
"""A talk whose mouth was replaced from a cue file by `mumblo-talk retime` and then moved by
`mumblo-talk nudge` opens and plays in the real window, under its own Xvfb display: the mouth is
seen closed and open while it plays, and the main menu returns at its end.

Usage: retimed_talk_test.py --binary build/mumblo --talk-binary build/mumblo-talk --shots DIR
Exit status 0 when every check passed."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import (Display, Mumblo, check, closed_pixel, e2e_main, open_pixel,  # noqa: E402
                      play_first_talk, write_bmp)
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

        play_first_talk(Mumblo(display, binary, folder), display, "retimed", 3.0)
        return 0
    finally:
        display.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(e2e_main(run, ("Xvfb", "xdotool", "import"), talk_binary=True))
