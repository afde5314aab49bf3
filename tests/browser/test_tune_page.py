"""The tuning page in headless Chromium against the real `harnox --tune`."""

import json
import os
import shlex
import subprocess

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from tune_session import TunePage, TuneServer, chromium, make_clip

SPAN_MESSAGE = "Harnox:span must be an odd number  between 5 and 1/8 of smaller frame dimension"

# Every element a user works with, by the ids the page promises.
CONTROLS = ["frame", "frame-number", "span", "tol", "ry", "gu", "bv", "uspan", "utol", "vspan",
            "vtol", "mask", "divider", "zoom", "command", "copy", "stats", "before", "after"]


def filtered_name(clip):
    stem, dot, extension = clip.rpartition(".")
    return f"{stem}-filtered.{extension}"


def plain_command(clip, options=(), arguments=()):
    return shlex.join(["harnox", *options, clip, filtered_name(clip), *arguments])


def parameters_of(query):
    return "&".join(f for f in query.split("&") if not f.startswith(("side=", "mask=")))


def run_command_line(harnox, clip, text, frame, folder):
    """What the page's command line writes for one frame: its words, with
    OUTPUT made standard output and the run cut to that frame."""
    words = shlex.split(text)
    at = words.index(clip)
    run = [harnox, "--quiet", "--start", str(frame), "--frames", "1", *words[1:at], clip, "-",
           *words[at + 2:]]
    return subprocess.run(run, cwd=folder, check=True, capture_output=True).stdout


def assert_command_filters_as_shown(page, harnox, clip, folder):
    """The command line on the page gives, byte for byte, the frame the page
    shows filtered."""
    frame, query = page.shown()
    status, raw = page.server.get(f"/api/frame/{frame}.raw?side=after&{parameters_of(query)}")
    assert status == 200
    assert run_command_line(harnox, clip, page.command(), frame, folder) == raw


def test_opens_on_the_first_frame_with_the_starting_values(page, clip):
    frame, query = page.shown()
    assert frame == 0
    assert set(query.split("&")) == {"side=after", "mask=0", "span=5", "tol=8", "ry=true",
                                      "gu=true", "bv=true", "uspan=5", "utol=8", "vspan=5",
                                      "vtol=8"}
    assert page.by_id("before").get_attribute("src").startswith("blob:")
    assert page.command() == plain_command(clip)


def test_span_changes_the_after_image_and_the_command_line(page, clip):
    before, after = page.image_bytes("before"), page.image_bytes("after")
    page.enter("span", 9)
    page.wait_for_query("span=9", "uspan=9", "vspan=9", "tol=8")
    assert page.image_bytes("after") != after
    assert page.image_bytes("before") == before
    assert page.command() == plain_command(clip, arguments=["span=9"])


def test_span_slider_sweeps_to_the_largest_window_of_the_clip(page, driver, clip):
    slider = page.by_id("span-slider")
    ActionChains(driver).click_and_hold(slider).move_by_offset(slider.size["width"], 0) \
        .release().perform()
    # 240 rows allow windows up to an eighth of them, the odd 29.
    page.wait_for_query("span=29")
    assert page.by_id("span").get_attribute("value") == "29"
    assert page.command() == plain_command(clip, arguments=["span=29"])


# (what the user does, the options and arguments the command line then
# shows, pieces of the query the after image then has)
COMMAND_CASES = {
    "one value": ([("enter", "span", 9)], [], ["span=9"], ["span=9", "uspan=9"]),
    "a strength": ([("preset", "strong")], ["--strength", "strong"], [], ["tol=10", "utol=10"]),
    "a follower set apart": ([("enter", "tol", 3), ("enter", "utol", 6)], [], ["tol=3", "utol=6"],
                             ["tol=3", "utol=6", "vtol=3"]),
    "a switch": ([("click", "gu")], [], ["gu=false"], ["gu=false"]),
    "back to the default": ([("preset", "light"), ("enter", "span", 5), ("enter", "tol", 8)], [],
                            [], ["span=5", "tol=8", "utol=8"]),
}


@pytest.mark.parametrize("case", COMMAND_CASES.values(), ids=COMMAND_CASES.keys())
def test_command_line_filters_as_the_page_shows(page, harnox, folder, clip, case):
    actions, options, arguments, pieces = case
    for action, name, *value in actions:
        if action == "enter":
            page.enter(name, value[0])
        elif action == "preset":
            page.driver.find_element(By.CSS_SELECTOR, f'button[data-strength="{name}"]').click()
        else:
            page.by_id(name).click()
    page.wait_for_query(*pieces)
    assert page.command() == plain_command(clip, options, arguments)
    assert_command_filters_as_shown(page, harnox, clip, folder)


def test_presets_say_what_they_set(page):
    presets = page.driver.find_elements(By.CSS_SELECTOR, "button[data-strength]")
    assert [p.text.split("\n") for p in presets] == [["light", "span 9 · tol 2"],
                                                     ["medium", "span 5 · tol 8"],
                                                     ["strong", "span 5 · tol 10"]]
    assert [p.get_attribute("aria-pressed") for p in presets] == ["false", "true", "false"]


def test_help_names_each_kind_of_parameter_once(page):
    lines = [li.get_attribute("textContent") for li in
             page.driver.find_elements(By.CSS_SELECTOR, "#parameter-help li")]
    assert [line.split(":")[0] for line in lines] == ["span, uspan, vspan", "tol, utol, vtol",
                                                      "ry, gu, bv"]
    assert lines[1] == "tol, utol, vtol: tolerance 1 to 10"


def test_mask_marks_the_replaced_samples_and_goes_away_again(page):
    plain = page.image_bytes("after")
    page.by_id("mask").click()
    page.wait_for_query("mask=1")
    assert page.image_bytes("after") != plain
    page.by_id("mask").click()
    page.wait_for_query("mask=0")
    assert page.image_bytes("after") == plain


def test_divider_follows_a_drag_and_the_after_image_starts_at_it(page, driver):
    divider, viewer = page.by_id("divider"), page.by_id("viewer")
    centre = divider.rect["x"] + divider.rect["width"] / 2
    ActionChains(driver).drag_and_drop_by_offset(divider, -120, 0).perform()
    moved = divider.rect["x"] + divider.rect["width"] / 2
    assert abs(moved - (centre - 120)) <= 2
    inset = page.script("return document.getElementById('after-layer').style.clipPath")
    percent = float(inset.split()[-1].rstrip("%)"))
    edge = viewer.rect["x"] + viewer.rect["width"] * percent / 100
    assert abs(edge - moved) <= 2


def press(driver, *keys):
    ActionChains(driver).send_keys(*keys).perform()


def test_arrow_keys_step_frames_unless_a_field_has_the_focus(page, driver):
    first = page.image_bytes("before")
    page.by_id("clip-title").click()
    press(driver, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
    page.wait_for_frame(2)
    assert page.by_id("frame-number").get_attribute("value") == "2"
    assert page.by_id("frame").get_attribute("value") == "2"
    assert page.image_bytes("before") != first

    # In the frame number's field the keys move the caret; the next press
    # outside it steps from frame 2.
    page.by_id("frame-number").click()
    press(driver, Keys.ARROW_RIGHT)
    page.by_id("clip-title").click()
    ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.ARROW_RIGHT).key_up(Keys.SHIFT) \
        .perform()
    page.wait_for_frame(12)
    press(driver, Keys.ARROW_LEFT)
    page.wait_for_frame(11)


def test_quick_changes_end_on_the_newest_view(page, driver):
    # Each change is sent before the page has shown the one before it.
    for span in (7, 9, 11, 13):
        page.enter("span", span)
    page.by_id("clip-title").click()
    press(driver, *[Keys.ARROW_RIGHT] * 5)
    frame, query = page.wait_for(page.shown)
    assert frame == 5 and "span=13" in query.split("&")
    assert page.by_id("before").get_attribute("data-frame") == "5"
    assert page.by_id("frame-number").get_attribute("value") == "5"


def test_stepping_stops_at_the_last_frame(page, driver):
    page.enter("frame-number", 29)
    page.wait_for_frame(29)
    page.by_id("clip-title").click()
    press(driver, Keys.ARROW_RIGHT, Keys.ARROW_LEFT)
    page.wait_for_frame(28)
    assert not page.by_id("error").is_displayed()


def test_refused_value_shows_the_modules_message_instead_of_the_image(page):
    page.enter("span", 31)
    error = page.wait_for(lambda: page.by_id("error").is_displayed() and page.by_id("error"))
    assert error.get_attribute("textContent").split("\n")[0] == SPAN_MESSAGE
    assert not page.by_id("after").is_displayed()
    assert page.by_id("span").get_attribute("aria-invalid") == "true"

    page.enter("span", 7)
    page.wait_for_query("span=7")
    assert not page.by_id("error").is_displayed()
    assert page.by_id("after").is_displayed()
    assert page.by_id("span").get_attribute("aria-invalid") is None


def image_place(page, name):
    rect = page.by_id(name).rect
    return rect["x"], rect["y"], rect["width"]


def test_zoom_enlarges_samples_as_squares_and_a_drag_pans(page, driver):
    Select(page.by_id("zoom")).select_by_value("8")
    x, y, width = image_place(page, "after")
    assert width == 320 * 8
    assert page.script("return getComputedStyle(document.getElementById('after')).imageRendering") \
        == "pixelated"

    viewer = page.by_id("viewer")
    ActionChains(driver).move_to_element_with_offset(viewer, -viewer.size["width"] // 4, 0) \
        .click_and_hold().move_by_offset(60, 40).release().perform()
    assert image_place(page, "after") == (x + 60, y + 40, width)
    assert image_place(page, "before") == image_place(page, "after")

    page.by_id("zoom-out").click()
    assert image_place(page, "after")[2] == 320 * 4
    assert Select(page.by_id("zoom")).first_selected_option.get_attribute("value") == "4"


def test_stats_show_each_channels_share_of_replaced_samples(page):
    frame, query = page.shown()
    parameters = parameters_of(query)
    stats = page.wait_for(lambda: page.by_id("stats").get_attribute("data-query") == parameters
                          and page.by_id("stats"))
    status, body = page.server.get(f"/api/stats/{frame}?{parameters}")
    assert status == 200
    channels = json.loads(body)["channels"]
    assert [c["name"] for c in channels] == ["Y", "U", "V"]
    rows = stats.find_elements(By.CLASS_NAME, "stat")
    assert [r.text.split("\n") for r in rows] == [
        [c["name"], f"{c['replaced'] * 100:.1f} % replaced"] for c in channels]


def test_copy_puts_the_command_line_on_the_clipboard(page, driver):
    driver.execute_cdp_cmd("Browser.grantPermissions", {
        "origin": page.server.origin, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    page.enter("tol", 5)
    page.wait_for_query("tol=5")
    page.by_id("copy").click()
    page.wait_for(lambda: page.by_id("copy").text == "copied")
    pasted = driver.execute_async_script(
        "navigator.clipboard.readText().then(arguments[arguments.length - 1]);")
    assert pasted == page.command()


def test_page_times_its_changes(page, driver):
    page.enter("tol", 4)
    page.wait_for_query("tol=4")
    page.enter("frame-number", 20)
    page.wait_for_frame(20)
    timings = page.timings()
    print(f"\ntuning page timings, 320x240 H.264 (ms): {json.dumps(timings)}")
    assert len(timings["param"]) >= 1 and len(timings["frame"]) >= 1
    assert all(t >= 0 for t in timings["param"] + timings["frame"])


def test_screenshot_is_kept_as_an_artefact(page, driver, artefacts):
    page.enter("frame-number", 12)
    page.wait_for_frame(12)
    page.by_id("clip-title").click()
    # A window as tall as the page, so that the picture holds all of it.
    size = driver.get_window_size()
    chrome = page.script("return outerHeight - innerHeight")
    driver.set_window_size(size["width"],
                           page.script("return document.documentElement.scrollHeight") + chrome)
    try:
        path = artefacts / "tune-page.png"
        assert driver.save_screenshot(str(path))
    finally:
        driver.set_window_size(size["width"], size["height"])
    print(f"\ntuning page screenshot: {path}")
    with open(path, "rb") as shot:
        assert shot.read(8) == b"\x89PNG\r\n\x1a\n"


def outside_the_width(page):
    """Ids of controls that stick out of the screen's width once scrolled to."""
    return page.script("""
        const out = [];
        for (const id of arguments[0]) {
          const e = document.getElementById(id);
          e.scrollIntoView({block: "center"});
          const r = e.getBoundingClientRect();
          if (r.width === 0 || r.left < 0 || r.right > innerWidth) out.push(id);
        }
        return out;""", CONTROLS)


def test_phone_screen_reaches_every_control(server, clip):
    phone = chromium(390, 844, phone=True)
    try:
        page = TunePage(phone, server)
        page.open()
        assert page.script("return innerWidth") == 390
        assert page.script("return document.documentElement.scrollWidth") <= 390
        assert outside_the_width(page) == []
        page.enter("span", 7)
        page.wait_for_query("span=7")
        assert page.command() == plain_command(clip, arguments=["span=7"])
    finally:
        phone.quit()


def test_ten_bit_clip_opens_with_its_starting_arguments(harnox, tmp_path, driver):
    clip, folder = "deep clip.mkv", str(tmp_path)
    make_clip(os.path.join(folder, clip), frames=5, codec=("-c:v", "ffv1"), pix_fmt="yuv420p10le")
    with TuneServer(harnox, clip, "--strength", "strong", "utol=3", cwd=folder) as server:
        page = TunePage(driver, server)
        page.open()
        assert "10-bit" in page.by_id("clip-facts").text
        page.wait_for_query("span=5", "tol=10", "utol=3", "vtol=10")
        # A name with a blank is quoted for the shell.
        assert page.command() == plain_command(clip, arguments=["tol=10", "utol=3"])
        assert "'deep clip.mkv' 'deep clip-filtered.mkv'" in page.command()
        assert_command_filters_as_shown(page, harnox, clip, folder)
    assert server.status == 0, server.messages
