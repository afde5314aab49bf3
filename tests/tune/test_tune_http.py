# The tuning page's HTTP interface through a plain client: the built command
# serves real inputs that ffmpeg makes, and its answers are checked against
# what the command itself writes for the same frame and values.
import json
import os
import signal
import socket
import subprocess
import urllib.error
import urllib.parse
import urllib.request

import cv2
import numpy
import pytest

HARNOX = os.environ["HARNOX"]
# Every value the page can send differs from the starting ones here, so
# that an answer which ignored them would show.
STARTING = {"tol": "6"}
TRIED = {"span": "7", "tol": "4", "gu": "false"}


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments], check=True)


def harnox(*arguments):
    return subprocess.run([HARNOX, *arguments], capture_output=True)


def run_one_frame(path, n, values, starting=STARTING):
    """What `harnox --start N --frames 1 INPUT -` writes with the values over the starting ones."""
    words = [f"{k}={v}" for k, v in {**starting, **values}.items()]
    run = harnox("--start", str(n), "--frames", "1", path, "-", *words)
    assert run.returncode == 0, run.stderr.decode()
    return run.stdout


class Server:
    """harnox --tune INPUT, known by the one line it prints once it listens."""

    def __init__(self, path, *arguments, address="127.0.0.1", env=None):
        self.process = subprocess.Popen(
            [HARNOX, "--tune", path, *arguments],
            stderr=subprocess.PIPE,
            env=env,
            # A shell that runs tests in the background may ignore SIGINT;
            # the server must see it as a user's interrupt.
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.lines = []
        for line in self.process.stderr:
            self.lines.append(line.decode())
            if "tuning page at" in self.lines[-1]:
                break
        assert self.lines and self.lines[-1].startswith(f"harnox: tuning page at http://{address}:"), self.lines
        url = urllib.parse.urlsplit(self.lines[-1].split(" at ", 1)[1].strip())
        self.host = url.netloc
        # Whatever the address, this machine reaches it at the loopback one.
        self.base = f"{url.scheme}://127.0.0.1:{url.port}"
        self.headers = {"Host": self.host}
        self.key = urllib.parse.parse_qs(url.query)["key"][0]

    def get(self, path, params=None, key=True, headers=None):
        """(status, content type, body) of GET path; the key in the query unless key is False."""
        query = dict(params or {})
        if key:
            query["key"] = self.key
        request = urllib.request.Request(
            self.base + path + ("?" + urllib.parse.urlencode(query) if query else ""),
            headers={**self.headers, **(headers or {})})
        try:
            with urllib.request.urlopen(request) as answer:
                return answer.status, answer.headers.get("Content-Type"), answer.read()
        except urllib.error.HTTPError as refusal:
            return refusal.code, refusal.headers.get("Content-Type"), refusal.read()

    def ok(self, path, params=None):
        status, _, body = self.get(path, params)
        assert status == 200, (path, params, status, body)
        return body

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        assert self.process.wait() == 0
        self.process.stderr.close()


@pytest.fixture
def serve():
    servers = []

    def start(path, *arguments, **options):
        servers.append(Server(path, *arguments, **options))
        return servers[-1]

    yield start
    for server in servers:
        server.stop()


@pytest.fixture(scope="module")
def clips(tmp_path_factory):
    folder = tmp_path_factory.mktemp("clips")
    source = "testsrc2=size=176x144:rate=25,noise=alls=24:allf=t"
    made = {
        "y4m": folder / "clip.y4m",
        "y4m10": folder / "clip10.y4m",
        "interlaced": folder / "interlaced.y4m",
        "mp4": folder / "clip.mp4",
        "pam": folder / "clip.pam",
        "long": folder / "long.y4m",
    }
    ffmpeg("-f", "lavfi", "-i", source, "-frames:v", "24", "-pix_fmt", "yuv420p", str(made["y4m"]))
    ffmpeg("-f", "lavfi", "-i", source, "-frames:v", "12", "-pix_fmt", "yuv420p10le",
           "-strict", "-1", str(made["y4m10"]))
    ffmpeg("-f", "lavfi", "-i", source + ",setfield=tff", "-frames:v", "8", "-pix_fmt", "yuv420p",
           str(made["interlaced"]))
    ffmpeg("-f", "lavfi", "-i", source, "-frames:v", "6", "-pix_fmt", "rgb24", "-c:v", "pam",
           "-f", "image2pipe", str(made["pam"]))
    # Key frames every 8 frames, with B-frames: jumping back lands between them.
    ffmpeg("-f", "lavfi", "-i", source, "-frames:v", "30", "-pix_fmt", "yuv420p", "-c:v", "libx264",
           "-g", "8", "-bf", "2", str(made["mp4"]))
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "400",
           "-pix_fmt", "yuv420p", str(made["long"]))
    return {name: str(path) for name, path in made.items()}


FRAMES = {"y4m": 24, "y4m10": 12, "interlaced": 8, "mp4": 30, "pam": 6}


@pytest.mark.parametrize("clip", ["y4m", "y4m10", "interlaced", "mp4", "pam"])
def test_raw_frame_is_the_one_frame_run(serve, clips, clip):
    server = serve(clips[clip], *[f"{k}={v}" for k, v in STARTING.items()])
    last = FRAMES[clip] - 1
    # Forward, back to the start, to the end, and back into the middle.
    for n in [last // 2, 0, last, 1, last - 1, last // 2 - 1]:
        assert server.ok(f"/api/frame/{n}.raw", {"side": "after", **TRIED}) == \
            run_one_frame(clips[clip], n, TRIED), n
    # No values: the starting ones.
    assert server.ok(f"/api/frame/{last}.raw") == run_one_frame(clips[clip], last, {})


def test_clip_describes_the_input_and_the_starting_values(serve, clips):
    server = serve(clips["y4m10"], "--strength", "strong", "span=7")
    clip = json.loads(server.ok("/api/clip"))
    assert (clip["input"], clip["width"], clip["height"]) == (clips["y4m10"], 176, 144)
    assert (clip["format"], clip["bits"], clip["channels"]) == ("YUV420P10", 10, ["Y", "U", "V"])
    assert (clip["frames"], clip["rate"]) == (12, {"num": 25, "den": 1})
    video = json.loads(serve(clips["mp4"]).ok("/api/clip"))
    assert (video["format"], video["frames"]) == ("YV12", FRAMES["mp4"])
    rgb = json.loads(serve(clips["pam"]).ok("/api/clip"))
    assert (rgb["format"], rgb["channels"], rgb["frames"]) == ("RGB24", ["B", "G", "R"], FRAMES["pam"])
    assert [p["name"] for p in clip["parameters"]] == \
        ["span", "tol", "ry", "gu", "bv", "uspan", "utol", "vspan", "vtol"]
    span = clip["parameters"][0]
    # The largest odd window within an eighth of the smaller side, 144.
    assert (span["kind"], span["least"], span["most"], span["step"]) == ("window", 5, 17, 2)
    # A parameter left out takes its leader's value.
    assert [p["follows"] for p in clip["parameters"]] == \
        [None, None, None, None, None, "span", "tol", "span", "tol"]
    assert clip["defaultStrength"] == "medium"
    # strong sets tol 10; uspan and vspan follow span, utol and vtol follow tol.
    assert clip["values"] == {"span": 7, "tol": 10, "ry": True, "gu": True, "bv": True,
                              "uspan": 7, "utol": 10, "vspan": 7, "vtol": 10}
    strengths = {s["name"]: s["values"] for s in clip["strengths"]}
    assert list(strengths) == ["light", "medium", "strong"]
    assert (strengths["medium"]["span"], strengths["medium"]["vtol"]) == (5, 8)


@pytest.mark.parametrize("how, status", [
    ({"key": True}, 200),
    ({"key": False}, 403),
    ({"key": False, "query": "0" * 32}, 403),
    ({"key": False, "header": True}, 200),
    ({"key": False, "header": False}, 403),
    ({"key": True, "host": "attacker.example:{port}"}, 403),
    ({"key": True, "host": "127.0.0.1:1"}, 403),
    ({"key": True, "host": "localhost:{port}"}, 200),
])
def test_key_and_host_are_checked(serve, clips, how, status):
    server = serve(clips["y4m"])
    headers = {}
    if "header" in how:
        headers["X-Harnox-Key"] = server.key if how["header"] else server.key[::-1]
    if "host" in how:
        headers["Host"] = how["host"].format(port=server.host.split(":")[1])
    params = {"key": how["query"]} if "query" in how else None
    for path in ["/", "/api/clip", "/api/frame/0.png", "/api/frame/0.raw", "/api/stats/0"]:
        answer, _, _ = server.get(path, params, key=how["key"], headers=headers)
        assert answer == status, path


def test_answers_are_not_cached(serve, clips):
    server = serve(clips["y4m"])
    request = urllib.request.Request(f"{server.base}/api/clip?key={server.key}", headers=server.headers)
    with urllib.request.urlopen(request) as answer:
        assert answer.headers["Cache-Control"] == "no-store"


def test_bad_values_answer_the_modules_message(serve, clips, tmp_path):
    server = serve(clips["y4m"])
    for values in [{"span": "4"}, {"tol": "11"}, {"vspan": "19"}, {"span": "many"},
                   {"ry": "false", "gu": "false", "bv": "false"}, {"spam": "5"}]:
        run = harnox(clips["y4m"], str(tmp_path / "out.y4m"),
                     *[f"{k}={v}" for k, v in values.items()])
        assert run.returncode != 0
        # The command's first line is the module's (or the binding's) own.
        message = run.stderr.decode().splitlines()[0].removeprefix("harnox: ")
        for path in ["/api/frame/3.png", "/api/frame/3.raw", "/api/stats/3"]:
            status, kind, body = server.get(path, values)
            assert (status, kind.split(";")[0]) == (400, "text/plain"), (path, values)
            assert body.decode() == message, (path, values)


@pytest.mark.parametrize("clip", ["y4m", "mp4"])
def test_frames_outside_the_clip_are_not_found(serve, clips, clip):
    server = serve(clips[clip])
    count = FRAMES[clip]
    for frame in [str(count), str(count + 7), "-1", "x", "1e3", ""]:
        for path in [f"/api/frame/{frame}.png", f"/api/frame/{frame}.raw", f"/api/stats/{frame}"]:
            assert server.get(path)[0] == 404, path
    # The clip is still served after looking past its end.
    assert server.ok(f"/api/frame/{count - 1}.raw") == run_one_frame(clips[clip], count - 1, {}, {})


def y4m_planes(stream, width, height):
    """The Y, U and V planes of the one frame of an 8-bit 4:2:0 Y4M stream."""
    data = stream[stream.index(b"FRAME") :]
    data = data[data.index(b"\n") + 1 :]
    luma = width * height
    y = numpy.frombuffer(data[:luma], numpy.uint8).reshape(height, width)
    u = numpy.frombuffer(data[luma : luma * 5 // 4], numpy.uint8).reshape(height // 2, width // 2)
    v = numpy.frombuffer(data[luma * 5 // 4 : luma * 3 // 2], numpy.uint8).reshape(height // 2, width // 2)
    return y, u, v


def test_stats_and_mask_show_the_samples_the_filter_changed(serve, clips, tmp_path):
    server = serve(clips["y4m"])
    n = 5
    before = y4m_planes(source_frame(clips["y4m"], n, 176, 144), 176, 144)
    after = y4m_planes(run_one_frame(clips["y4m"], n, TRIED, {}), 176, 144)
    changed = [a != b for a, b in zip(before, after)]
    assert any(c.any() for c in changed)

    stats = json.loads(server.ok(f"/api/stats/{n}", TRIED))
    assert stats["frame"] == n
    assert [c["name"] for c in stats["channels"]] == ["Y", "U", "V"]
    for channel, share in zip(stats["channels"], changed):
        assert channel["replaced"] == pytest.approx(share.mean(), abs=1e-6)

    mask = decode_png(server.ok(f"/api/frame/{n}.png", {"side": "after", "mask": "1", **TRIED}))
    plain = decode_png(server.ok(f"/api/frame/{n}.png", {"side": "after", "mask": "0", **TRIED}))
    magenta = (mask == [255, 0, 255]).all(axis=2)  # RGB
    # The test picture has magenta of its own.
    natural = (plain == [255, 0, 255]).all(axis=2)
    # A pixel is marked where its luma or the chroma it shares changed.
    chroma = numpy.kron(changed[1] | changed[2], numpy.ones((2, 2), bool))
    assert (magenta == (changed[0] | chroma | natural)).all()
    assert (mask[~magenta] == plain[~magenta]).all()


def source_frame(path, n, width, height):
    """Frame n of an 8-bit 4:2:0 Y4M file whose FRAME lines carry no tags."""
    with open(path, "rb") as f:
        data = f.read()
    start = data.index(b"\n") + 1
    frame = len(b"FRAME\n") + width * height * 3 // 2
    return data[start + n * frame : start + (n + 1) * frame]


def decode_png(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    image = cv2.imdecode(numpy.frombuffer(data, numpy.uint8), cv2.IMREAD_UNCHANGED)
    assert image is not None and image.dtype == numpy.uint8 and image.shape[2] == 3
    return image[:, :, ::-1]  # OpenCV's BGR as RGB


@pytest.mark.parametrize("clip", ["y4m10", "mp4", "pam"])
def test_png_is_an_rgb_picture_of_the_frame(serve, clips, clip):
    server = serve(clips[clip])
    png = server.ok("/api/frame/2.png", {"side": "before"})
    # IHDR: width, height, 8 bits, RGB.
    assert png[12:16] == b"IHDR"
    assert (int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")) == (176, 144)
    assert (png[24], png[25]) == (8, 2)
    before = decode_png(png)
    assert before.shape == (144, 176, 3)
    # The test source's picture is not one flat colour; before ignores values.
    assert before.std() > 20
    assert (decode_png(server.ok("/api/frame/2.png", {"side": "before", "span": "4"})) == before).all()
    after = decode_png(server.ok("/api/frame/2.png", {"side": "after", "tol": "10"}))
    assert (after != before).any()


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def test_memory_stays_flat_while_every_frame_is_requested(serve, clips):
    environment = dict(os.environ)
    if "ASAN_OPTIONS" in environment:
        # The sanitizer keeps freed memory aside to catch late uses: what
        # stays must be what the server holds.
        environment["ASAN_OPTIONS"] += ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
    server = serve(clips["long"], env=environment)
    frames = 400
    frame_kib = 320 * 240 * 3 // 2 // 1024

    def visit(n):
        server.ok(f"/api/frame/{n}.png", {"side": "before"})
        server.ok(f"/api/frame/{n}.png", {"side": "after", "mask": "1"})
        server.ok(f"/api/stats/{n}", {"span": "7"})

    for n in range(20):
        visit(n)
    warm = resident_kib(server.process.pid)
    for n in range(20, frames):
        visit(n)
    # Back to the start: the reader opens the input again.
    visit(0)
    grown = resident_kib(server.process.pid) - warm
    # Every frame kept would be 400 of them; a bounded cache holds a few,
    # and the memory of the answers is used again.
    assert grown < 100 * frame_kib, (grown, warm)


def test_refusals_before_serving_match_a_run(clips, tmp_path):
    for words in [["span=4"], ["--strength", "huge"], ["spam=5"]]:
        run = harnox(clips["y4m"], str(tmp_path / "out.y4m"), *words)
        tune = harnox("--tune", clips["y4m"], *words)
        assert (tune.returncode, tune.stderr) == (run.returncode, run.stderr), words
        assert tune.returncode != 0
    for words, message in [([], b"harnox: INPUT is required\n"),
                           ([clips["y4m"], "--port", "65536"],
                            b'harnox: --port expects a number from 0 to 65535, got "65536"\n')]:
        usage = harnox("--tune", *words)
        assert (usage.returncode, usage.stderr) == (2, message + b"Try 'harnox --help'.\n")
    missing = harnox("--tune", str(tmp_path / "missing.y4m"))
    assert missing.returncode == 1 and b"missing.y4m" in missing.stderr
    piped = subprocess.run([HARNOX, "--tune", "-"], input=b"", capture_output=True)
    assert piped.returncode == 1
    assert piped.stderr == b"harnox: --tune needs a file it can read again, not standard input\n"


def test_another_address_is_served_with_a_warning(serve, clips):
    server = serve(clips["y4m"], "--listen", "0.0.0.0", address="0.0.0.0")
    assert server.lines[:-1] == ["harnox: warning: listening on 0.0.0.0: anyone who can reach it "
                                 "and has the key can see the video\n"]
    assert server.get("/api/clip")[0] == 200
    # The loopback's own names are not this address.
    assert server.get("/api/clip", headers={"Host": f"localhost:{server.host.split(':')[1]}"})[0] == 403
    loopback = serve(clips["y4m"], "--listen", "127.0.0.1")
    assert len(loopback.lines) == 1


def test_open_starts_the_browser_or_warns(serve, clips, tmp_path):
    opened = tmp_path / "opened"
    os.mkfifo(opened)
    (tmp_path / "xdg-open").write_text(f'#!/bin/sh\necho "$1" > {opened}\n')
    (tmp_path / "xdg-open").chmod(0o755)
    server = serve(clips["y4m"], "--open", env={**os.environ, "PATH": f"{tmp_path}:{os.environ['PATH']}"})
    with open(opened) as fifo:
        assert fifo.read() == server.lines[-1].split(" at ", 1)[1]
    bare = serve(clips["y4m"], "--open", env={**os.environ, "PATH": str(tmp_path / "nothing")})
    assert bare.process.stderr.readline().startswith(b"harnox: warning: cannot start xdg-open")


def test_a_port_in_use_is_refused(clips):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        run = harnox("--tune", clips["y4m"], "--port", str(port))
    assert run.returncode == 1
    assert run.stderr.decode().startswith(f"harnox: cannot listen on 127.0.0.1:{port}")
