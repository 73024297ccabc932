#!/usr/bin/env python3
"""The window's ways back and its care for files, under its own Xvfb display: the lists follow the
disk; Escape ends a playback at once and silences its sound; a take stops by itself on the tick
that holds its sound's last frame; saving over a talk asks first, and No keeps both files; Escape
on the save screen asks before discarding; a double-click in the folder list opens the folder under
the pointer, which stays there; `mumblo TALK.mbl` plays that talk at start.

Usage: ways_out_test.py --binary build/mumblo --shots DIR
Exit status 0 when every check passed."""

import math
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import (CAPTURE, CREATE, FILE1, FILE2, PLAY, START, YELLOW, Display,  # noqa: E402
                      Mumblo, check, closed_pixel, e2e_main, open_pixel, read_cell, select_row,
                      type_name_and_save, write_bmp, write_noisy_talk, write_wav)

DIR1 = (16, 35, 217, 107)
SOUND_SECONDS = 1.35  # 10,800 frames at 8 kHz: the take's last tick is ceil(1350 / 50) = 27


def list_rows(app, image, rect):
    """The rows a list shows, top to bottom, as (top, bottom, highlighted): bands of text, icons or
    the highlight, found across the list's inside (its frame and scroll bar left out). Bands a
    pixel or two apart are one row: a thin stroke can fall between the pixels looked at. A
    highlighted row can merge with its neighbour's text: count rows with list_slots there."""
    left, top, width, height = rect

    def blue(x, y):
        r, g, b = app.client_pixel(image, x, y)
        return b > 150 and r < 120

    def marked(x, y):
        return max(app.client_pixel(image, x, y)) < 110 or blue(x, y)

    rows = []
    for y in range(top + 2, top + height - 2):
        if not any(marked(x, y) for x in range(left + 4, left + width - 20, 2)):
            continue
        # The highlight runs across the whole row, past the end of any name.
        lit = blue(left + width - 24, y)
        if rows and y - rows[-1][1] <= 2:
            rows[-1] = (rows[-1][0], y, rows[-1][2] or lit)
        else:
            rows.append((y, y, lit))
    return rows


def list_slots(app, image, rect, first, pitch):
    """The rows of a list whose rows are `pitch` pixels apart from `first` (as list_rows found them
    on a list with nothing highlighted): one (shows something, highlighted) for each row that shows
    anything, top to bottom."""
    left, _, width, height = rect
    rows = []
    y = first - 1
    while y + pitch <= rect[1] + height - 2:
        lines = range(y, y + pitch - 1)
        shows = any(max(pixel) < 110 or (pixel[2] > 150 and pixel[0] < 120)
                    for pixel in (app.client_pixel(image, x, line) for line in lines
                                  for x in range(left + 4, left + width - 20, 2)))
        if not shows:
            break
        r, g, b = app.client_pixel(image, left + width - 24, y + pitch // 2)
        rows.append(b > 150 and r < 120)
        y += pitch
    return rows


def await_slots(app, shot, first, pitch, want, timeout=1.0):
    """The file list's rows (see list_slots) once `want(rows)` holds, or as they are after
    `timeout` seconds; and the seconds from now to the screenshot that showed them."""
    start = time.time()
    while True:
        taken = time.time()
        rows = list_slots(app, app.d.screenshot(shot), FILE1, first, pitch)
        waited = taken - start
        if want(rows) or waited > timeout:
            return rows, waited


def highlighted(rows):
    return [i for i, lit in enumerate(rows) if lit]


def await_main_menu(app, shot, timeout):
    """Seconds from now until a screenshot begun then shows the main menu; None if none did."""
    start = time.time()
    while time.time() - start < timeout:
        taken = time.time()
        if app.main_menu_shown(app.d.screenshot(shot)):
            return taken - start
    return None


def lists_follow_the_disk(app, folder):
    app.click_control(*PLAY)
    rows = list_rows(app, app.d.screenshot("w-open"), FILE1)
    check(len(rows) == 2, f"the open screen lists the two talks ({len(rows)} rows)")
    first, pitch = rows[0][0], rows[1][0] - rows[0][0]
    select_row(app, FILE1, 1)  # long.mbl
    rows = list_slots(app, app.d.screenshot("w-open-selected"), FILE1, first, pitch)
    check(highlighted(rows) == [1], f"the second talk is selected ({rows})")

    with open(os.path.join(folder, "a-new.mbl"), "wb") as f:
        f.write(b"made while the window runs")
    rows, waited = await_slots(app, "w-file-made", first, pitch, lambda r: len(r) == 3)
    check(len(rows) == 3 and waited < 1.0,
          f"a file made in the folder on view appears within a second ({waited:.2f} s)")
    check(highlighted(rows) == [2], f"the selection stays on its file ({rows})")

    os.remove(os.path.join(folder, "a-new.mbl"))
    rows, waited = await_slots(app, "w-file-removed", first, pitch, lambda r: len(r) == 2)
    check(len(rows) == 2 and waited < 1.0,
          f"a file removed from it goes within a second ({waited:.2f} s)")
    check(highlighted(rows) == [1], f"and the selection still stays on its file ({rows})")


def escape_ends_a_playback(app, folder, sound_out):
    """long.mbl (selected) plays a minute; Escape brings the main menu back at once, silenced."""
    app.click_control(*CAPTURE, settle=0.05)
    deadline = time.time() + 10
    heard = False
    while time.time() < deadline:
        shown = app.client_pixel(app.d.screenshot("w-playing"), 10, 20)
        with open(sound_out, "rb") as f:
            heard = any(f.read())
        if shown != YELLOW and heard:
            break
    check(shown != YELLOW, "the long talk plays")
    check(heard, "its sound is heard")
    time.sleep(1.0)
    app.key("Escape", settle=0)
    back = await_main_menu(app, "w-menu-after-escape", 5)
    check(back is not None and back < 0.5,
          f"Escape during playback brings the main menu within 0.5 s ({back})")
    time.sleep(0.3)
    start = os.path.getsize(sound_out)
    time.sleep(0.5)
    with open(sound_out, "rb") as f:
        f.seek(start)
        after = f.read()
    check(len(after) > 0 and not any(after),
          f"and the sound stopped: {len(after)} bytes of silence since")


def take_stops_with_its_sound(app, folder):
    """One set, the short sound accepted, Start and Z: the take ends by itself with the sound."""
    app.click_control(*CREATE)
    select_row(app, FILE1, 0)  # closed.bmp
    select_row(app, FILE2, 1)  # open.bmp
    app.click_control(*CAPTURE)
    app.answer_box("Mumblo", "Escape", "w-box-create-another")  # No
    select_row(app, FILE1, 0)  # voice.wav
    app.click_control(*CAPTURE, settle=0.1)
    app.answer_box("Natterbox", "Return", "w-box-accept")  # Accept Sound? Yes
    time.sleep(0.5)
    app.click_control(*START, settle=0.1)
    started = time.time()
    app.d.run("xdotool", "keydown", "z")
    time.sleep(0.4)
    app.d.run("xdotool", "keyup", "z")
    # No Stop: the question comes when the sound has ended.
    app.answer_box("Natterbox", "Return", "w-box-happy", timeout=10)  # Yes
    check(time.time() - started < SOUND_SECONDS + 5, "the take ended by itself")


def replacing_asks(app, folder, old_talk, old_sound):
    type_name_and_save(app, "hello", settle=0.5)
    app.answer_box("Mumblo", "Escape", "w-box-replace")  # "hello.mbl already exists." No
    with open(os.path.join(folder, "hello.mbl"), "rb") as f:
        check(f.read() == old_talk, "No keeps the talk byte for byte")
    with open(os.path.join(folder, "hello.mbs"), "rb") as f:
        check(f.read() == old_sound, "and its sound companion")
    shot = app.d.screenshot("w-save-after-no")
    check(not app.main_menu_shown(shot), "the save screen stays")

    # Without a window manager nothing gives the focus back to the window when a box closes.
    app.click(300, 380, settle=0.2)
    app.key("Escape", settle=0.3)
    app.answer_box("Mumblo", "Escape", "w-box-discard")  # "Discard this recording?" No
    check(not app.main_menu_shown(app.d.screenshot("w-save-kept")),
          "No to discarding keeps the save screen")

    type_name_and_save(app, "ends", settle=0.5)
    check(await_main_menu(app, "w-menu-after-save", 10) is not None, "ends.mbl is saved")
    with open(os.path.join(folder, "ends.mbl"), "rb") as f:
        length = read_cell(f.read(10), 1)
    want = math.ceil(SOUND_SECONDS * 1000 / 50)
    check(length == want, f"the take's length is ceil(d / 50) = {want} ticks (is {length})")


def double_click_opens_the_folder_under_the_pointer(app):
    app.click_control(*PLAY)
    rows = list_rows(app, app.d.screenshot("w-folders"), DIR1)
    check(len(rows) >= 6, f"the folder list shows its rows ({len(rows)})")
    # Rows from the top: the parent, the open folder, sub01, sub02, sub03.
    target = rows[4]
    x, y = app.x + DIR1[0] + 60, app.y + (target[0] + target[1]) // 2
    for attempt in ("first", "second"):
        app.d.run("xdotool", "mousemove", str(x), str(y), "sleep", "0.05", "click", "--repeat",
                  "2", "--delay", "80", "1")
        time.sleep(0.6)
        shot = app.d.screenshot(f"w-folders-{attempt}-double-click")
        files = list_rows(app, shot, FILE1)
        check(len(files) == 3, f"the {attempt} double-click opened sub03 ({len(files)} files)")
        r, g, b = app.client_pixel(shot, DIR1[0] + DIR1[2] - 24, y - app.y)
        check(b > 150 and r < 120, "the opened folder stays under the pointer, highlighted")


def run(binary, shots):
    os.makedirs(shots, exist_ok=True)
    top = tempfile.mkdtemp(prefix="mumblo-e2e-")
    # Deep enough that the folder list can scroll an opened folder to where it was clicked.
    folder = os.path.join(top, "deep", "er", "down")
    os.makedirs(folder)
    display = Display(shots)
    try:
        write_bmp(os.path.join(folder, "closed.bmp"), 400, 400, closed_pixel)
        write_bmp(os.path.join(folder, "open.bmp"), 400, 400, open_pixel)
        write_wav(os.path.join(folder, "voice.wav"), SOUND_SECONDS)
        old_talk, old_sound = b"an older talk", b"RIFF an older sound"
        with open(os.path.join(folder, "hello.mbl"), "wb") as f:
            f.write(old_talk)
        with open(os.path.join(folder, "hello.mbs"), "wb") as f:
            f.write(old_sound)
        write_noisy_talk(os.path.join(folder, "long.mbl"), 1200)
        write_wav(os.path.join(folder, "long.mbs"), 60)
        for i in range(1, 9):
            os.mkdir(os.path.join(folder, f"sub{i:02}"))
        for i in range(1, 4):
            open(os.path.join(folder, "sub03", f"talk{i}.mbl"), "wb").close()
        for i in range(1, 6):
            os.mkdir(os.path.join(folder, "sub03", f"inner{i}"))

        sound_out = os.path.join(top, "sound.raw")
        app = Mumblo(display, binary, folder,
                     env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": sound_out})
        lists_follow_the_disk(app, folder)
        escape_ends_a_playback(app, folder, sound_out)
        take_stops_with_its_sound(app, folder)
        replacing_asks(app, folder, old_talk, old_sound)
        double_click_opens_the_folder_under_the_pointer(app)
        app.key("Escape", settle=0.3)
        check(app.main_menu_shown(app.d.screenshot("w-menu-after-escape-open")),
              "Escape leaves the open screen")
        check(app.alive(), "the program is still running")

        # A talk named on the command line plays at start, then the main menu shows.
        named = Mumblo(display, binary, top, args=[os.path.join(folder, "ends.mbl")])
        seen = back = False
        deadline = time.time() + 15
        while time.time() < deadline and not back:
            shot = display.screenshot("w-named-talk")
            seen = seen or named.client_pixel(shot, 10, 20) in (closed_pixel(11, 21),
                                                                 open_pixel(11, 21))
            back = seen and named.main_menu_shown(shot)
        check(seen and back, "mumblo TALK.mbl plays the talk, then shows the main menu")
        return 0
    finally:
        display.close()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(e2e_main(run, ("Xvfb", "xdotool", "import", "convert")))
