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
def clip(tmp_path_factory):
    """320x240, 30 frames of H.264 with a key frame every 10."""
    return make_clip(str(tmp_path_factory.mktemp("clip") / "clip.mp4"))


@pytest.fixture(scope="session")
def server(harnox, clip):
    with TuneServer(harnox, clip) as running:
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
