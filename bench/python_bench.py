#!/usr/bin/python3
"""The Python module's cost on a 1080p uint8 plane: harnox.filter, with a new
array and with out=, against FilterChannel itself timed in C++ on the same
plane (the module's own overhead, copies included, is the difference), and
against OpenCV's 9 x 9 box blur.

    PYTHONPATH=build/python bench/python_bench.py [--rounds N]

Each round times every contender in turn, calls apart; the figures are the
medians of all calls, in milliseconds. OpenCV runs on one thread, as harnox
does by default, and then on its own default threads.
"""
import argparse
import statistics
import time

import cv2
import numpy as np

import harnox
import harnox._harnox

SPAN, TOL = 9, 2


def plane_1080p():
    """Shading with fine noise and edges, so that the filter both replaces
    and keeps samples."""
    rng = np.random.default_rng(7)
    y, x = np.mgrid[0:1080, 0:1920]
    shade = (x / 1920 * 160 + y / 1080 * 60) + rng.integers(-3, 4, (1080, 1920))
    shade += np.where((x // 97 + y // 61) % 4 == 0, 30, 0)
    return np.clip(shade, 0, 255).astype(np.uint8)


def seconds_of(call, calls):
    times = []
    for _ in range(calls):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--calls", type=int, default=15)
    options = parser.parse_args()

    plane = plane_1080p()
    out = np.empty_like(plane)
    blurred = np.empty_like(plane)
    threads = cv2.getNumThreads()

    def blur_on(n):
        def call():
            cv2.setNumThreads(n)
            cv2.blur(plane, (SPAN, SPAN), dst=blurred)
        return call

    contenders = {
        "C++ FilterChannel, same plane": lambda: None,
        "harnox.filter(plane)": lambda: harnox.filter(plane, span=SPAN, tol=TOL),
        "harnox.filter(plane, out=out)": lambda: harnox.filter(plane, span=SPAN, tol=TOL, out=out),
        "cv2.blur 9x9, 1 thread": blur_on(1),
        f"cv2.blur 9x9, {threads} threads": blur_on(threads),
    }
    times = {name: [] for name in contenders}
    for _ in range(options.rounds):
        times["C++ FilterChannel, same plane"] += harnox._harnox._time_filter_channel(
            plane, out, SPAN, TOL, options.calls)
        for name, call in list(contenders.items())[1:]:
            times[name] += seconds_of(call, options.calls)
    cv2.setNumThreads(threads)

    medians = {name: statistics.median(t) * 1e3 for name, t in times.items()}
    kernel = medians["C++ FilterChannel, same plane"]
    print(f"1080p uint8 plane, span {SPAN}, tol {TOL}, "
          f"{options.rounds} rounds x {options.calls} calls, medians:")
    for name, ms in medians.items():
        print(f"  {name:34s} {ms:7.3f} ms  ({ms / kernel:5.2f} x the C++ pass)")


if __name__ == "__main__":
    main()
