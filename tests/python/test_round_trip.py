"""A clip made by ffmpeg, decoded with PyAV and filtered plane by plane,
equals the command's output on the same clip."""
import os
import subprocess

import av
import numpy as np

import harnox

# The command's strength would otherwise be its own default, not the module's.
ARGS = dict(span=7, tol=4, uspan=5, utol=3, vspan=5, vtol=6)
WIDTH, HEIGHT, FRAMES = 176, 120, 5


def make_clip(path):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                    f"testsrc2=size={WIDTH}x{HEIGHT}:rate=25,noise=alls=12:allf=t",
                    "-frames:v", str(FRAMES), "-pix_fmt", "yuv420p", "-c:v", "ffv1", str(path)],
                   check=True)


def pyav_planes(frame):
    """The frame's planes as views of PyAV's buffers, padded rows and all."""
    planes = []
    for plane in frame.planes:
        rows = np.frombuffer(plane, np.uint8).reshape(plane.height, plane.line_size)
        planes.append(rows[:, :plane.width])
    return planes


def y4m_frames(path):
    """The 4:2:0 frames of a Y4M file as (Y, U, V) arrays."""
    data = open(path, "rb").read()
    end = data.index(b"\n")
    fields = {f[:1]: f[1:] for f in data[:end].split(b" ")[1:]}
    width, height = int(fields[b"W"]), int(fields[b"H"])
    cw, ch = (width + 1) // 2, (height + 1) // 2
    sizes = [(height, width), (ch, cw), (ch, cw)]
    frames, at = [], end + 1
    while at < len(data):
        at = data.index(b"\n", at) + 1
        planes = []
        for rows, cols in sizes:
            planes.append(np.frombuffer(data, np.uint8, rows * cols, at).reshape(rows, cols))
            at += rows * cols
        frames.append(planes)
    return frames


def test_pyav_frames_filtered_by_harnox_equal_the_commands_output(tmp_path):
    clip = tmp_path / "clip.mkv"
    make_clip(clip)
    output = tmp_path / "out.y4m"
    subprocess.run([os.environ["HARNOX_COMMAND"], "--quiet", str(clip), str(output)] +
                   [f"{k}={v}" for k, v in ARGS.items()], check=True)
    expected = y4m_frames(output)

    with av.open(str(clip)) as container:
        decoded = [pyav_planes(frame) for frame in container.decode(video=0)]
    assert len(decoded) == len(expected) == FRAMES
    for planes, wanted in zip(decoded, expected):
        filtered = harnox.filter_planes(planes, **ARGS)
        assert any(np.count_nonzero(f != p) for f, p in zip(filtered, planes))
        for got, want in zip(filtered, wanted):
            np.testing.assert_array_equal(got, want)
