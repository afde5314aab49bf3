#!/usr/bin/python3
"""Measures candidate filter settings on noisy copies of clean sources.

Makes a few clean sources with ffmpeg (fractal detail, a gradient, text and
edges), adds noise of several levels and a camera-like grain (noise blurred
to a few pixels' size), filters each with every candidate through the built
harnox command, and prints PSNR (Y, and U/V together) and SSIM of Y against
the clean source, and the size of the command's default encode (x264 crf 18
in mkv). Then names the best candidate for moderate and for heavy noise
by the best worst case over the sources (a default meets every kind of
content), among those that keep the edge content's SSIM at the input's.

  bench/strengths.py [--quick] [--harnox build/bin/harnox] [--table FILE]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))

SOURCES = {
    # name: ffmpeg lavfi source (size and rate are added)
    "fractal": "mandelbrot=start_scale=0.6:start_x=-0.745:start_y=0.11:end_scale=0.5",
    "gradient": "gradients=speed=0.02:c0=0x203060:c1=0xd0a070:c2=0x60a040:nb_colors=3",
    "edges": "testsrc=decimals=1",
}

# name: ffmpeg filter that dirties a clean frame
NOISES = {
    "noise4": "noise=alls=4:allf=t",
    "noise8": "noise=alls=8:allf=t",
    "noise12": "noise=alls=12:allf=t",
    "noise16": "noise=alls=16:allf=t",
    "grain": "noise=alls=28:allf=t,gblur=sigma=1",
}
MODERATE = ["noise8", "grain"]
HEAVY = ["noise12", "noise16"]


def candidates(quick):
    spans = [5, 9] if quick else [5, 7, 9]
    tols = [2, 6, 8, 10] if quick else [2, 4, 6, 8, 10]
    found = [(("span", s), ("tol", t)) for s in spans for t in tols]
    # Chroma on its own: the same span, a different tolerance.
    for s in spans[:1]:
        for t, ct in ([(8, 10), (6, 10)] if quick else [(8, 10), (6, 10), (10, 6), (8, 5)]):
            found.append((("span", s), ("tol", t), ("utol", ct), ("vtol", ct)))
    return found


def label(candidate):
    return " ".join(f"{k}={v}" for k, v in candidate) if candidate else "input"


def run(args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)}\n{done.stderr}")
    return done


def ffmpeg(*args):
    return run(["ffmpeg", "-hide_banner", "-nostdin", "-y", "-loglevel", "error", *args])


def measure(picture, clean):
    """PSNR of Y, PSNR of U and V together, SSIM of Y."""
    out = subprocess.run(
        ["ffmpeg", "-hide_banner", "-nostdin", "-i", picture, "-i", clean, "-filter_complex",
         "[0:v]split[a][b];[1:v]split[c][d];[a][c]psnr;[b][d]ssim", "-f", "null", "-"],
        check=True, capture_output=True, text=True).stderr
    psnr = re.search(r"PSNR y:([\d.inf]+) u:([\d.inf]+) v:([\d.inf]+)", out)
    ssim = re.search(r"SSIM Y:([\d.]+)", out)
    y, u, v = (float(x) for x in psnr.groups())
    return y, (u + v) / 2, float(ssim.group(1))


def harnox(command, source, output, candidate):
    run([command, "-q", "--threads", "1", source, output] + [f"{k}={v}" for k, v in candidate])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quick", action="store_true", help="fewer frames and candidates")
    parser.add_argument("--harnox", default=os.path.join(HERE, "..", "build", "bin", "harnox"))
    parser.add_argument("--table", help="also write the summary table to this file")
    options = parser.parse_args()
    size, frames = ("320x180", 4) if options.quick else ("640x360", 6)
    work = tempfile.TemporaryDirectory(prefix="strengths.")
    cands = [()] + candidates(options.quick)

    jobs = []
    for source, lavfi_source in SOURCES.items():
        clean = os.path.join(work.name, f"{source}.y4m")
        ffmpeg("-f", "lavfi", "-i", f"{lavfi_source}:size={size}:rate=25", "-frames:v", str(frames),
               "-pix_fmt", "yuv420p", clean)
        for noise, dirt in NOISES.items():
            noisy = os.path.join(work.name, f"{source}.{noise}.y4m")
            ffmpeg("-i", clean, "-vf", dirt, noisy)
            for index, cand in enumerate(cands):
                jobs.append((source, noise, index, cand, clean, noisy))

    def one(job):
        source, noise, index, cand, clean, noisy = job
        stem = os.path.join(work.name, f"{source}.{noise}.{index}")
        picture = noisy
        if cand:
            picture = stem + ".y4m"
            harnox(options.harnox, noisy, picture, cand)
        encoded = stem + ".mkv"
        if cand:
            harnox(options.harnox, noisy, encoded, cand)
        else:  # the input as the default encoder keeps it: the smallest strength of nothing
            ffmpeg("-i", noisy, "-c:v", "libx264", "-crf", "18", "-preset", "medium", encoded)
        return (source, noise, label(cand)), (*measure(picture, clean), os.path.getsize(encoded))

    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = dict(pool.map(one, jobs))

    labels = [label(c) for c in cands]
    lines = []
    for source in SOURCES:
        lines.append(f"\n## {source} ({size}, {frames} frames): PSNR Y / PSNR UV / SSIM Y / KiB")
        lines.append("| settings | " + " | ".join(NOISES) + " |")
        lines.append("|---|" + "---|" * len(NOISES))
        for name in labels:
            cells = []
            for noise in NOISES:
                y, uv, s, b = results[(source, noise, name)]
                cells.append(f"{y:.2f} / {uv:.2f} / {s:.3f} / {b / 1024:.0f}")
            lines.append(f"| {name} | " + " | ".join(cells) + " |")

    # A default meets every kind of content, so the best is the best worst
    # case: the largest smallest gain of Y over the sources and noises of the
    # group, then of U and V; the edge content's SSIM no lower than the input's.
    def gains(name, noises, channel):
        return [results[(src, n, name)][channel] - results[(src, n, "input")][channel]
                for src in SOURCES for n in noises]

    def choose(noises):
        kept = [name for name in labels[1:]
                if all(results[("edges", n, name)][2] >= results[("edges", n, "input")][2]
                       for n in noises)]
        return max(kept, key=lambda name: (min(gains(name, noises, 0)), min(gains(name, noises, 1))))

    lines.append("\n## chosen: the largest smallest gain (dB) over every source of the group,"
                 " Y then U/V; edges' SSIM kept")
    for what, noises in (("moderate", MODERATE), ("heavy", HEAVY)):
        name = choose(noises)
        y, uv = gains(name, noises, 0), gains(name, noises, 1)
        lines.append(f"{what} ({', '.join(noises)}): {name}  (Y +{min(y):.2f} to +{max(y):.2f},"
                     f" U/V {min(uv):+.2f} to {max(uv):+.2f})")
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if options.table:
        with open(options.table, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
