#!/usr/bin/env python3
"""Measures, black-box on the real program, how long after a voice reaches the microphone the live
view shows the open mouth.

`mumblo-studio --live` runs under its own Xvfb whose screen lies in a file (-fbdir), on a talk
whose closed picture is red and open picture green. Its microphone is SDL's disk capture driver
reading a FIFO (SDL_DISKAUDIOFILEIN, SDL_DISKAUDIODELAY=0), which a writer process fills like a
sound card: 256 frames of 48 kHz 16-bit mono every 5.3 ms, each block once the last of its frames
has been "heard". The sound is silence with tone bursts (200 ms of 220 Hz) whose onsets fall at
every phase of the mouth's 50 ms ticks. The onset is the moment its first frame was heard; a
poller process notes when the middle of the picture turns green. Both clocks are CLOCK_MONOTONIC.

Printed per run and over all runs: the latency from each onset to the open picture (median, p90,
worst, spread), and beside it, as the reference, the floor of a view that shows decided ticks: a
tick is decided once the sound up to its end and the detector's 20 ms look-ahead has come, which
the device hands over one 512-frame buffer at a time. The live view shows the mouth at the newest
sound instead, so it can come in under that floor.

Usage: bench/live_latency.py --binary build/mumblo-studio --talk-binary build/mumblo-talk
                             [--runs N] [--bursts N] [--json FILE]
Needs Xvfb; writes a few MB to a temporary folder and removes it."""

import argparse
import fcntl
import json
import math
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import e2e_test as e2e  # noqa: E402
import sync_check  # noqa: E402  (the framebuffer display and its poller)

RATE = 48000  # the rate the live view asks for first
CARD_PERIOD = 256  # frames the writer hands over at a time
DEVICE_FRAMES = 512  # the capture's device buffer (SDL hands over this many at a time)
TICK_FRAMES = RATE // 20
LOOKAHEAD_FRAMES = RATE * 20 // 1000
LEAD_IN = 3.0  # seconds of silence before the first burst: the window comes up meanwhile
BURST = 0.200
F_SETPIPE_SZ = 1031

CLOSED = (200, 30, 30)
OPEN = (30, 200, 30)


def burst_onsets(count, seed):
    """Onset frames: about 0.9 s apart, each at a random phase of its tick."""
    rng = random.Random(seed)
    onsets, at = [], int(LEAD_IN * RATE)
    for _ in range(count):
        onsets.append(at + rng.randrange(TICK_FRAMES))
        at += int(0.9 * RATE)
    return onsets


def sound_of(onsets):
    total = onsets[-1] + int((BURST + 1.0) * RATE)
    samples = bytearray(total * 2)
    tone = b"".join(struct.pack("<h", int(14000 * math.sin(2 * math.pi * 220 * i / RATE)))
                    for i in range(int(BURST * RATE)))
    for onset in onsets:
        samples[onset * 2:onset * 2 + len(tone)] = tone
    return bytes(samples)


def writer_main(fifo, sound_path, out_path):
    """Hands the sound to the FIFO at the pace of a 48 kHz card; writes the start time as JSON."""
    sync_check.raise_priority()
    with open(sound_path, "rb") as f:
        sound = f.read()
    fd = os.open(fifo, os.O_WRONLY)  # returns once the program opened the device
    fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
    period = CARD_PERIOD / RATE
    block = CARD_PERIOD * 2
    start = time.monotonic()
    written = []  # when each block went in
    for k in range(len(sound) // block):
        # Block k holds the frames heard from start + k periods; it is whole a period later.
        due = start + (k + 1) * period
        delay = due - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        written.append(time.monotonic())
        try:
            os.write(fd, sound[k * block:(k + 1) * block])
        except BrokenPipeError:
            break
    os.close(fd)
    late = max(when - (start + (k + 1) * period) for k, when in enumerate(written))
    with open(out_path, "w") as f:
        json.dump({"written": written, "worst_late_ms": late * 1000}, f)


def heard_at(written, frame):
    """When `frame` was heard: its block went in once the block's last frame was, a card's way
    (a writer that fell behind moves the moment with it, so that its delay is not the program's)."""
    block = frame // CARD_PERIOD
    return written[block] - (CARD_PERIOD - frame % CARD_PERIOD - 1) / RATE


def floor_at(written, onset):
    """The earliest moment the tick holding `onset` can be decided: the device buffer holding the
    sound up to the tick's end and the look-ahead has been handed over."""
    tick = onset // TICK_FRAMES + 1
    needed = tick * TICK_FRAMES + LOOKAHEAD_FRAMES
    delivered = -(-needed // DEVICE_FRAMES) * DEVICE_FRAMES
    return written[min(len(written) - 1, delivered // CARD_PERIOD - 1)]


def helper(role, *args):
    return subprocess.Popen([sys.executable, os.path.abspath(__file__), role, *map(str, args)],
                            preexec_fn=e2e.die_with_parent)


def measure(args, folder, seed):
    for name, colour in (("closed", CLOSED), ("open", OPEN)):
        e2e.write_bmp(os.path.join(folder, name + ".bmp"), 400, 400, lambda x, y, c=colour: c)
    e2e.write_wav(os.path.join(folder, "voice.wav"), 1.0)
    talk = os.path.join(folder, "talk.mbl")
    subprocess.run([args.talk_binary, "make", "-o", talk, "--track", "closed", "--set",
                    os.path.join(folder, "closed.bmp"), os.path.join(folder, "open.bmp"),
                    "--sound", os.path.join(folder, "voice.wav")], check=True,
                   capture_output=True)
    onsets = burst_onsets(args.bursts, seed)
    sound_path = os.path.join(folder, "microphone.raw")
    with open(sound_path, "wb") as f:
        f.write(sound_of(onsets))
    seconds = len(sound_of(onsets)) / 2 / RATE
    fifo = os.path.join(folder, "microphone.fifo")
    os.mkfifo(fifo)
    display = sync_check.FramebufferDisplay(folder, os.path.join(folder, "unused.raw"))
    display.env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILEIN=fifo, SDL_DISKAUDIODELAY="0")
    writer = helper("--writer", fifo, sound_path, os.path.join(folder, "writer.json"))
    try:
        display.start([args.binary, "--live", talk], folder)
        window = display.find_window("talk — live")
        x, y, width, height = display.geometry(window)
        poller = helper("--poller", display.framebuffer, x + width // 2, y + height // 2,
                        os.path.join(folder, "screen.json"), seconds + 2)
        writer.wait(timeout=seconds + 30)
        poller.wait()
    finally:
        display.close()
    written = sync_check.load(os.path.join(folder, "writer.json"))
    changes = sync_check.load(os.path.join(folder, "screen.json"))
    opened = [when for when, colour in changes
              if all(abs(a - b) <= 8 for a, b in zip(colour, OPEN))]
    blocks = written["written"]
    latencies, floors, missed, openings, pictures = [], [], 0, [], []
    for i, onset in enumerate(onsets):
        at = heard_at(blocks, onset)
        until = heard_at(blocks, onsets[i + 1]) if i + 1 < len(onsets) else at + 1.0
        shown = [when for when in opened if at - 0.05 <= when < until]
        openings.append(len(shown))  # more than one: the mouth flickered within the burst
        pictures.append([(round((when - at) * 1000, 1), "open" if when in shown else "closed")
                         for when, colour in changes if at - 0.05 <= when < until])
        if not shown:
            missed += 1
            continue
        latencies.append((shown[0] - at) * 1000)
        floors.append((floor_at(blocks, onset) - at) * 1000)
    return {"latency_ms": latencies, "floor_ms": floors, "missed": missed, "openings": openings,
            "changes_ms": pictures,
            "writer_worst_late_ms": written["worst_late_ms"]}


def summary(values):
    ordered = sorted(values)
    return {"median": statistics.median(ordered),
            "p90": ordered[min(len(ordered) - 1, int(round(0.9 * (len(ordered) - 1))))],
            "worst": ordered[-1], "best": ordered[0],
            "sd": statistics.stdev(ordered) if len(ordered) > 1 else 0.0}


def describe(values):
    s = summary(values)
    return (f"median {s['median']:.1f} ms, p90 {s['p90']:.1f}, best {s['best']:.1f}, worst "
            f"{s['worst']:.1f}, sd {s['sd']:.1f}")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--writer":
        writer_main(*sys.argv[2:5])
        return 0
    if len(sys.argv) > 1 and sys.argv[1] == "--poller":
        sync_check.poller_main(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5],
                               float(sys.argv[6]))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, help="mumblo-studio")
    parser.add_argument("--talk-binary", required=True, help="mumblo-talk")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--bursts", type=int, default=40)
    parser.add_argument("--json")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    args.talk_binary = os.path.abspath(args.talk_binary)
    results = []
    for run in range(args.runs):
        folder = tempfile.mkdtemp(prefix="mumblo-live-")
        try:
            result = measure(args, folder, seed=run)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        results.append(result)
        if not result["latency_ms"]:
            print(f"run {run + 1}: no opening seen ({result['missed']} bursts missed)")
            continue
        print(f"run {run + 1}: latency {describe(result['latency_ms'])}; decided-tick floor "
              f"{describe(result['floor_ms'])}; {result['missed']} of {args.bursts} bursts "
              f"missed, {sum(n > 1 for n in result['openings'])} opened more than once; the "
              f"writer at worst {result['writer_worst_late_ms']:.1f} ms late", flush=True)
    every = [v for r in results for v in r["latency_ms"]]
    floors = [v for r in results for v in r["floor_ms"]]
    above = [v - f for r in results for v, f in zip(r["latency_ms"], r["floor_ms"])]
    if every:
        print(f"all {len(every)} onsets: latency {describe(every)}")
        print(f"  the floor of decided ticks: {describe(floors)}")
        print(f"  latency less that floor: {describe(above)}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
