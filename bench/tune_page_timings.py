#!/usr/bin/python3
"""Times the tuning page on a 1080p H.264 file with a key frame every 250
frames, as the page measures itself (window.harnoxTimings): a parameter
change with the frame already read, and jumps to frames not read yet, which
the server reaches from the key frame before them. Prints the figures; it
asserts nothing.

    bench/tune_page_timings.py [--harnox build/bin/harnox] [--frames 260] [--keep DIR]

--keep DIR makes the clip in DIR once and uses it again on later runs.
"""

import argparse
import os
import pathlib
import statistics
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "browser"))

from tune_session import TunePage, TuneServer, chromium, make_clip  # noqa: E402


def summary(name, values):
    return (f"{name}: median {statistics.median(values):.0f} ms, worst {max(values):.0f} ms "
            f"({', '.join(str(v) for v in values)})")


def parameter_changes(page):
    """Tolerances one after another on the frame on screen, so that each
    change filters a frame already read."""
    for tol in (3, 4, 5, 6, 7, 9):
        page.enter("tol", tol)
        page.wait_for_query(f"tol={tol}")
    return page.timings()["param"]


def frame_jumps(page, frames):
    """Frames far from each other and from the key frames (0, 250, ...), each
    read for the first time; going back to one before the last jump makes the
    server start again at its key frame."""
    jumps = [n for n in (240, 120, 200, 60, 249, 180) if n < frames]
    for n in jumps:
        page.enter("frame-number", n)
        page.wait_for_frame(n)
    return jumps, page.timings()["frame"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--harnox", default=str(HERE.parent / "build" / "bin" / "harnox"))
    parser.add_argument("--frames", type=int, default=260)
    parser.add_argument("--keep", metavar="DIR")
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        folder = arguments.keep or scratch
        clip = os.path.join(folder, f"grain1080-{arguments.frames}.mp4")
        if not os.path.exists(clip):
            print("== making a 1080p H.264 clip with a key frame every 250 frames", flush=True)
            os.makedirs(folder, exist_ok=True)
            # Made under another name, so that an interrupted run leaves no
            # clip to be used again.
            making = clip + ".part.mp4"
            # Light grain at crf 23: about 5 Mbit/s, as 1080p video from the
            # web is, rather than the bit rate of pure noise.
            make_clip(making, size="1920x1080", frames=arguments.frames, noise=3,
                      codec=("-c:v", "libx264", "-preset", "veryfast", "-crf", "23",
                             "-g", "250", "-keyint_min", "250", "-sc_threshold", "0"))
            os.replace(making, clip)
        with TuneServer(arguments.harnox, clip) as server:
            driver = chromium(1600, 1000)
            try:
                page = TunePage(driver, server)
                page.open()
                params = parameter_changes(page)
                jumps, frames = frame_jumps(page, arguments.frames)
            finally:
                driver.quit()
    print(summary("1080p parameter change, frame read before", params))
    print(summary(f"1080p jump to a frame not read before (frames {jumps})", frames))


if __name__ == "__main__":
    main()
