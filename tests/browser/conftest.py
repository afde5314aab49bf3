"""Fixtures of the browser tests: one clip and one `harnox --tune` for the
session, one headless Chromium, and the page opened afresh for each test."""

import os
import pathlib

import pytest

from tune_session import TunePage, TuneServer, chromium, make_clip


@pytest.fixture(scope="session")
def harnox():
    return os.environ["HARNOX_COMMAND"]


@pytest.fixture(scope="session")
def artefacts():
    folder = pathlib.Path(os.environ["HARNOX_ARTEFACTS"])
    folder.mkdir(parents=True, exist_ok=True)
    return folder


@pytest.fixture(scope="session")
def folder(tmp_path_factory):
    """Where the clips are, and where the command runs: the page then names
    a clip as a user in that folder would."""
    return str(tmp_path_factory.mktemp("clips"))


@pytest.fixture(scope="session")
def clip(folder):
    """320x240, 30 frames of H.264 with a key frame every 10."""
    make_clip(os.path.join(folder, "clip.mp4"))
    return "clip.mp4"


@pytest.fixture(scope="session")
def server(harnox, folder, clip):
    with TuneServer(harnox, clip, cwd=folder) as running:
        yield running
    assert running.status == 0, running.messages


@pytest.fixture(scope="session")
def driver():
    browser = chromium()
    yield browser
    browser.quit()


@pytest.fixture
def page(driver, server):
    opened = TunePage(driver, server)
    opened.open()
    return opened
