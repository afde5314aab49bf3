"""Runs `harnox --tune` on a clip that ffmpeg makes and drives its page in
headless Chromium through Selenium: shared by the browser tests and
bench/tune_page_timings.py."""

import base64
import os
import re
import signal
import subprocess
import threading
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# The one line the command prints once it listens.
ANNOUNCEMENT = re.compile(r"^harnox: tuning page at (http://[^/?]+)/\?key=([0-9a-f]{32})$")

# Long enough for a loaded two-core machine; every wait ends as soon as the
# page says what it waits for.
PATIENCE = 90


def make_clip(path, size="320x240", frames=30, rate=25, codec=("-c:v", "libx264", "-g", "10"),
              pix_fmt="yuv420p", noise=14):
    """A noisy test pattern: fine detail and grain, so that every parameter
    changes the picture."""
    subprocess.run(
        ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
         "-i", f"testsrc2=size={size}:rate={rate},noise=alls={noise}:allf=t",
         "-frames:v", str(frames), "-pix_fmt", pix_fmt, *codec, path],
        check=True)
    return path


class TuneServer:
    """`harnox --tune CLIP ARGUMENTS...` from its announcement until an
    interrupt ends it; status holds its exit status afterwards."""

    def __init__(self, harnox, clip, *arguments, cwd=None):
        self.command = [harnox, "--tune", clip, *arguments]
        self.cwd = cwd
        self.status = None
        self.messages = []

    def __enter__(self):
        self.process = subprocess.Popen(self.command, cwd=self.cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        line = self.process.stderr.readline().rstrip("\n")
        found = ANNOUNCEMENT.match(line)
        if not found:
            self.process.kill()
            rest = self.process.communicate()[1]
            raise RuntimeError(f"harnox --tune did not announce its page: {line!r} {rest!r}")
        self.origin, self.key = found.groups()
        # Whatever it says later is kept, and never fills the pipe.
        self.reader = threading.Thread(target=self._keep_messages, daemon=True)
        self.reader.start()
        return self

    def _keep_messages(self):
        for line in self.process.stderr:
            self.messages.append(line.rstrip("\n"))

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        self.status = self.process.wait(timeout=PATIENCE)
        self.reader.join(timeout=PATIENCE)
        return False

    @property
    def url(self):
        return f"{self.origin}/?key={self.key}"

    def get(self, path):
        """(status, body) of GET path with the key."""
        request = urllib.request.Request(self.origin + path, headers={"X-Harnox-Key": self.key})
        try:
            with urllib.request.urlopen(request, timeout=PATIENCE) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as refused:
            return refused.code, refused.read()


def chromium(width=1120, height=720, phone=False):
    """Headless Chromium at a fixed size; phone=True emulates a phone's
    viewport (touch, device width) rather than a narrow desktop window."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", f"--window-size={width},{height}",
                     "--force-device-scale-factor=1", "--disable-dev-shm-usage",
                     "--no-first-run", "--disable-extensions"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if phone:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": width, "height": height, "pixelRatio": 1, "touch": True}})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


class TunePage:
    """The page in a browser, read through the state it marks on itself."""

    def __init__(self, driver, server):
        self.driver = driver
        self.server = server

    def open(self):
        self.driver.get(self.server.url)
        return self.wait_for(lambda: self.shown() is not None)

    def by_id(self, name):
        return self.driver.find_element(By.ID, name)

    def script(self, text, *arguments):
        return self.driver.execute_script(text, *arguments)

    def wait_for(self, condition):
        """The condition's first true value, once the page is idle."""
        def ready(_):
            if self.script("return document.body.dataset.busy") != "0":
                return False
            return condition()
        return WebDriverWait(self.driver, PATIENCE).until(ready)

    def shown(self):
        """(frame, query) of the after image on screen, or None."""
        after = self.by_id("after")
        frame, query = after.get_attribute("data-frame"), after.get_attribute("data-query")
        return (int(frame), query) if frame and query else None

    def wait_for_shown(self, test):
        """(frame, query) of the after image once test(frame, fields of
        its query) holds."""
        def passes():
            state = self.shown()
            return state if state and test(state[0], state[1].split("&")) else None
        return self.wait_for(passes)

    def wait_for_query(self, *pieces):
        """The after image's state once its query holds every piece."""
        return self.wait_for_shown(lambda frame, fields: all(p in fields for p in pieces))

    def wait_for_frame(self, wanted):
        return self.wait_for_shown(lambda frame, fields: frame == wanted)

    def enter(self, name, value):
        """Types value into the number field name and commits it with Enter."""
        field = self.by_id(name)
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(str(value), Keys.ENTER)

    def image_bytes(self, name):
        """The bytes of the image the element name shows (a blob URL)."""
        encoded = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch(document.getElementById(arguments[0]).src)
              .then((r) => r.arrayBuffer())
              .then((b) => {
                let s = "";
                for (const x of new Uint8Array(b)) s += String.fromCharCode(x);
                done(btoa(s));
              });""", name)
        return base64.b64decode(encoded)

    def command(self):
        return self.by_id("command").text

    def timings(self):
        return self.script("return window.harnoxTimings")
