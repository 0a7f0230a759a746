"""Whole-process timings of one picture's effects on 1, 2, 4 and all cores.

dapplix-batch runs scatter, lines and the frame with --jobs N under
`taskset` to the first N processors; GraphicsMagick's and ImageMagick's
`-spread 1` run on the same processors with their thread limit set to N.
The commands of one row run in turn (A B C A B C ...), so that all meet the
same machine state; each figure is the median of the rounds (five times as
many at 4000 x 3000, where a run's own reading and writing of the files is
most of its time and varies most).
"""

import argparse
import os
import statistics
import struct
import subprocess
import tempfile
import time
from pathlib import Path

# Debian's ImageMagick refuses pictures of more than 16000 pixels a side
# or 128 million pixels; the large picture needs a policy of its own.
PERMISSIVE_POLICY = """<policymap>
  <policy domain="resource" name="width" value="100KP"/>
  <policy domain="resource" name="height" value="100KP"/>
  <policy domain="resource" name="area" value="2GP"/>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
"""


def write_picture(path: Path, width: int, height: int, levels: bool) -> None:
    """A 24-bit BMP: noise, or (levels) grey levels of 0x00, 0x40, 0x80 and
    0xC0, a quarter of them black, for lines to start from."""
    stride = (width * 3 + 3) // 4 * 4
    header = b"BM" + struct.pack("<IHHI", 54 + stride * height, 0, 0, 54) + struct.pack(
        "<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 0, 0, 0, 0)
    with open(path, "wb") as file:
        file.write(header)
        top_two_bits = bytes(value & 0xC0 for value in range(256))
        rows_at_once = max(1, (64 << 20) // stride)
        for first in range(0, height, rows_at_once):
            count = min(rows_at_once, height - first)
            if not levels:
                file.write(os.urandom(stride * count))
                continue
            block = bytearray(stride * count)
            for row in range(count):
                grey = os.urandom(width).translate(top_two_bits)
                start = row * stride
                for channel in range(3):
                    block[start + channel:start + 3 * width:3] = grey
            file.write(block)


def run_seconds(command: list, processors: str, environment: dict) -> float:
    start = time.perf_counter()
    subprocess.run(["taskset", "-c", processors] + command, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env={**os.environ, **environment})
    return time.perf_counter() - start


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--large", action=argparse.BooleanOptionalAction, default=True,
                        help="also time the 20000 x 15000 picture")
    args = parser.parse_args()

    allowed = sorted(os.sched_getaffinity(0))
    counts = [count for count in (1, 2, 4) if count < len(allowed)] + [len(allowed)]
    sizes = [(4000, 3000)] + ([(20000, 15000)] if args.large else [])

    # In memory where the system has room: a 20000 x 15000 picture is 900 MB,
    # and writing back a disk's pages of one run's output slows the next.
    memory = Path("/dev/shm")
    in_memory = memory.is_dir() and os.statvfs(memory).f_bavail * os.statvfs(memory).f_frsize > (8 << 30)
    with tempfile.TemporaryDirectory(dir=memory if in_memory else None) as folder_name:
        folder = Path(folder_name)
        (folder / "policy.xml").write_text(PERMISSIVE_POLICY)
        print(f"{'picture':12} {'cores':>5} {'scatter':>8} {'lines':>8} {'frame':>8}"
              f" {'gm spread':>10} {'im spread':>10}   (seconds, whole processes)")
        for width, height in sizes:
            noise = folder / "noise.bmp"
            levels = folder / "levels.bmp"
            write_picture(noise, width, height, levels=False)
            write_picture(levels, width, height, levels=True)
            # Each command replaces only its own earlier output, so that none
            # pays for dropping another's freshly written pages.
            out = {name: folder / f"{name}.bmp" for name in ("scatter", "lines", "frame", "gm", "im")}
            for count in counts:
                processors = ",".join(str(processor) for processor in allowed[:count])
                jobs = ["--jobs", str(count), "--seed", "1", "-o"]
                commands = {
                    "scatter": ([args.batch, str(noise), "--scatter", "3"] + jobs + [str(out["scatter"])], {}),
                    "lines": ([args.batch, str(levels), "--lines", "5"] + jobs + [str(out["lines"])], {}),
                    "frame": ([args.batch, str(noise), "--frame", "3"] + jobs + [str(out["frame"])], {}),
                    "gm": (["gm", "convert", "-limit", "threads", str(count), str(noise),
                            "-spread", "1", str(out["gm"])], {"OMP_NUM_THREADS": str(count)}),
                    "im": (["/usr/bin/convert", "-limit", "thread", str(count), str(noise),
                            "-spread", "1", str(out["im"])],
                           {"MAGICK_CONFIGURE_PATH": str(folder),
                            "OMP_NUM_THREADS": str(count)}),
                }
                times = {name: [] for name in commands}
                for name, (command, environment) in commands.items():
                    run_seconds(command, processors, environment)  # the page cache, warm
                rounds = args.rounds * (5 if width * height < 50_000_000 else 1)
                for _ in range(rounds):
                    for name, (command, environment) in commands.items():
                        times[name].append(run_seconds(command, processors, environment))
                medians = {name: statistics.median(values) for name, values in times.items()}
                print(f"{f'{width}x{height}':12} {count:5d} {medians['scatter']:8.3f}"
                      f" {medians['lines']:8.3f} {medians['frame']:8.3f}"
                      f" {medians['gm']:10.3f} {medians['im']:10.3f}", flush=True)


if __name__ == "__main__":
    main()
