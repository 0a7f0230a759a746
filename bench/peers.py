"""Whole-process timings of dapplix-batch against ImageMagick and Pillow.

Each pair of commands runs in turn (A B A B ...), so that both meet the same
machine state; the figure is the median of the per-round ratios.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from PIL import Image, ImageFilter


def make_pictures(folder: Path) -> dict:
    """A photo-like test picture: gradients, shapes and some noise."""
    width, height = 4000, 3000
    red = Image.linear_gradient("L").resize((width, height))
    green = Image.radial_gradient("L").resize((width, height))
    blue = Image.effect_noise((width, height), 64)
    picture = Image.merge("RGB", (red, green, blue)).filter(ImageFilter.BoxBlur(1))
    pictures = {
        "24-bit 4000x3000": folder / "rgb24.bmp",
        "8-bit 4000x3000": folder / "pal8.bmp",
        "24-bit 1000x750": folder / "small24.bmp",
    }
    picture.save(pictures["24-bit 4000x3000"])
    picture.quantize(256).save(pictures["8-bit 4000x3000"])
    picture.resize((1000, 750)).save(pictures["24-bit 1000x750"])
    return pictures


def run_seconds(command: list) -> tuple:
    """Wall-clock seconds and CPU seconds (user + system) of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, command)
    return wall, usage.ru_utime + usage.ru_stime


def pillow(script: str, source: Path, target: Path) -> list:
    return [sys.executable, "-c",
            f"from PIL import Image; im = Image.open({str(source)!r}); {script}.save({str(target)!r})"]


def compare(ours: list, theirs: list, rounds: int) -> tuple:
    """Median wall seconds of each, and the medians of theirs / ours per round,
    by wall clock and by CPU time (which other load on the machine disturbs less)."""
    run_seconds(ours), run_seconds(theirs)  # warm the page cache and the programs
    our_times, their_times, wall_ratios, cpu_ratios = [], [], [], []
    for _ in range(rounds):
        (our_wall, our_cpu), (their_wall, their_cpu) = run_seconds(ours), run_seconds(theirs)
        our_times.append(our_wall)
        their_times.append(their_wall)
        wall_ratios.append(their_wall / our_wall)
        cpu_ratios.append(their_cpu / max(our_cpu, 1e-4))
    return (statistics.median(our_times), statistics.median(their_times),
            statistics.median(wall_ratios), statistics.median(cpu_ratios))


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", required=True)
    parser.add_argument("--convert", default="/usr/bin/convert")
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder_name:
        folder = Path(folder_name)
        pictures = make_pictures(folder)
        # Each side replaces only its own earlier output, so that neither pays
        # for dropping the other's freshly written pages.
        out = folder / "ours.bmp"
        peer_out = folder / "theirs.bmp"
        rows = []
        for label, source in pictures.items():
            jobs = {
                "scatter vs ImageMagick -spread 1": (
                    [args.batch, str(source), "--scatter", "3", "-o", str(out)],
                    [args.convert, str(source), "-spread", "1", str(peer_out)]),
                "scatter vs Pillow effect_spread(3)": (
                    [args.batch, str(source), "--scatter", "3", "-o", str(out)],
                    pillow("im.effect_spread(3)", source, peer_out)),
                "load+save vs ImageMagick": (
                    [args.batch, str(source), "-o", str(out)],
                    [args.convert, str(source), str(peer_out)]),
                "load+save vs Pillow": (
                    [args.batch, str(source), "-o", str(out)],
                    pillow("im", source, peer_out)),
            }
            for job, (ours, theirs) in jobs.items():
                rows.append((label, job) + compare(ours, theirs, args.rounds))
            for effect, option, text in (("lines 5", "--lines", "5"), ("frame 3", "--frame", "3")):
                command = [args.batch, str(source), option, text, "-o", str(out)]
                try:
                    run_seconds(command)
                except subprocess.CalledProcessError:
                    continue  # an effect this build does not have yet
                seconds = statistics.median(run_seconds(command)[0] for _ in range(args.rounds))
                rows.append((label, effect + " (ours alone)", seconds, None, None, None))

    print(f"{'picture':18} {'job':36} {'ours s':>8} {'peer s':>8} {'x wall':>8} {'x cpu':>8}")
    for label, job, ours, theirs, wall_ratio, cpu_ratio in rows:
        cells = [f"{value:8.1f}" if value is not None else f"{'':8}"
                 for value in (wall_ratio, cpu_ratio)]
        peer = f"{theirs:8.3f}" if theirs is not None else f"{'':8}"
        print(f"{label:18} {job:36} {ours:8.3f} {peer} {cells[0]} {cells[1]}")


if __name__ == "__main__":
    main()
