// The tuning page: scrub a clip, move the filter's parameters and compare the
// frame before and after, then copy the command line that gives the same
// result. Everything comes from the command's own server, on the key this
// page was opened with; nothing else is fetched.
"use strict";

const byId = (id) => document.getElementById(id);
const key = new URLSearchParams(location.search).get("key") || "";

// Measured by the page itself, read by the browser tests and the timing
// script: milliseconds from a change to the new image on screen.
window.harnoxTimings = { param: [], frame: [] };

// ---------------------------------------------------------------- server

// A refused request: the server's status and its plain-text reason.
class Refusal extends Error {
  constructor(status, text) {
    super(text);
    this.status = status;
  }
}

// Every request carries the key as a header, so that it never lands in an
// image URL the browser might show or keep.
async function request(path) {
  const response = await fetch(path, { headers: { "X-Harnox-Key": key }, cache: "no-store" });
  if (!response.ok) throw new Refusal(response.status, (await response.text()).trim());
  return response;
}

// An image answer, decoded off screen so that swapping it in never shows a
// half-drawn picture.
async function fetchImage(path) {
  const blob = await (await request(path)).blob();
  const url = URL.createObjectURL(blob);
  const probe = new Image();
  probe.src = url;
  try {
    await probe.decode();
  } catch (error) {
    URL.revokeObjectURL(url);
    throw error;
  }
  return url;
}

// ------------------------------------------------------------ parameters

const isSwitch = (parameter) => parameter.kind === "switch";
const asSwitch = (value) => value === true || value === 1 || value === "1" || value === "true";

// The values of a switch are booleans and of a number parameter numbers
// (or, while the user types something else, that text, which the server
// then refuses with the module's message).
function normalised(parameter, value) {
  if (isSwitch(parameter)) return asSwitch(value);
  const text = String(value).trim();
  return /^[+-]?\d+$/.test(text) ? Number(text) : text;
}

const valueText = (value) => String(value);

// What the filter takes for each parameter given some arguments laid over
// what a strength sets: a parameter named by neither follows its leader
// (uspan follows span) or takes its default, as the module resolves them.
function resolve(parameters, sets, given) {
  const values = {};
  for (const p of parameters) {
    if (p.name in given) values[p.name] = given[p.name];
    else if (p.name in sets) values[p.name] = sets[p.name];
    else if (p.follows) values[p.name] = values[p.follows];
    else values[p.name] = normalised(p, p.default);
  }
  return values;
}

// The fewest arguments over what a strength sets that give exactly the
// values wanted. Leaders come before their followers in the table, so one
// pass in table order finds them.
function fewestArguments(parameters, sets, wanted) {
  const given = {};
  for (const p of parameters) {
    const got = resolve(parameters, sets, given)[p.name];
    if (valueText(got) !== valueText(wanted[p.name])) given[p.name] = wanted[p.name];
  }
  return given;
}

// What a strength sets, from its resolved values: the module's defaults are
// what no strength needs to name.
function strengthSets(parameters, strength) {
  const values = {};
  for (const p of parameters) values[p.name] = normalised(p, strength.values[p.name]);
  return fewestArguments(parameters, {}, values);
}

const sameValues = (parameters, a, b) =>
  parameters.every((p) => valueText(a[p.name]) === valueText(b[p.name]));

// The query part that names every value, so that what the server filters
// never depends on its starting values.
const valuesQuery = (parameters, values) =>
  parameters.map((p) => `${p.name}=${encodeURIComponent(valueText(values[p.name]))}`).join("&");

// --------------------------------------------------------- command line

// A word as a POSIX shell reads it back unchanged.
function shellQuote(word) {
  return /^[\w@%+=:,./-]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`;
}

// clip.mkv becomes clip-filtered.mkv; a name without an extension gets the
// suffix at its end.
function suggestedOutput(input) {
  const nameStart = input.lastIndexOf("/") + 1;
  const dot = input.lastIndexOf(".");
  const cut = dot > nameStart ? dot : input.length;
  return `${input.slice(0, cut)}-filtered${input.slice(cut)}`;
}

// The shortest command that filters as the page does: a strength when the
// values are exactly one (nothing for the default), else the values that
// differ from what the default strength gives.
function commandLine(clip, values) {
  const words = ["harnox"];
  const exact = clip.strengths.find((s) => sameValues(clip.parameters, s.values, values));
  let given = {};
  if (exact) {
    if (exact.name !== clip.defaultStrength) words.push("--strength", exact.name);
  } else {
    given = fewestArguments(clip.parameters, model.defaultSets, values);
  }
  words.push(shellQuote(clip.input), shellQuote(suggestedOutput(clip.input)));
  for (const p of clip.parameters) {
    if (p.name in given) words.push(shellQuote(`${p.name}=${valueText(given[p.name])}`));
  }
  return words.join(" ");
}

// ----------------------------------------------------------------- model

// What the page shows: the frame, whether replaced samples are marked, and
// the arguments the user gave over a strength. Every change bumps
// generation; the loader compares it with what is on screen.
const model = {
  clip: null,
  defaultSets: {},
  base: {},       // what the strength last chosen sets
  given: {},      // what the user set since
  frame: 0,
  mask: false,
  generation: 0,
  cause: "start",
  since: 0,
};

const currentValues = () => resolve(model.clip.parameters, model.base, model.given);

function changed(cause) {
  model.generation += 1;
  model.cause = cause;
  model.since = performance.now();
  refreshControls();
  loadLatest();
}

function setParameter(name, text) {
  const parameter = model.clip.parameters.find((p) => p.name === name);
  if (!isSwitch(parameter) && String(text).trim() === "") {
    refreshControls();
    return;
  }
  const before = valuesQuery(model.clip.parameters, currentValues());
  model.given = { ...model.given, [name]: normalised(parameter, text) };
  if (valuesQuery(model.clip.parameters, currentValues()) === before) refreshControls();
  else changed("param");
}

function chooseStrength(strength) {
  model.base = strengthSets(model.clip.parameters, strength);
  model.given = {};
  changed("param");
}

function lastFrame() {
  return model.clip.frames === null ? Infinity : model.clip.frames - 1;
}

function setFrame(frame) {
  const n = Math.min(Math.max(0, Math.trunc(Number(frame)) || 0), lastFrame());
  if (n === model.frame) {
    refreshControls();
    return;
  }
  model.frame = n;
  changed("frame");
}

function setMask(on) {
  model.mask = on;
  changed("mask");
}

// ---------------------------------------------------------------- loader

// One view at a time goes to the server (it filters one frame at a time
// anyway), and changes made meanwhile collapse into the next request: while
// a slider moves, the pictures follow it as fast as the server answers. The
// generation counter says whether an answer is still the newest wanted; the
// old images stay on screen until the new ones are decoded.
const screen = { generation: 0, beforeFrame: -1, statsGeneration: 0, ok: false };
let loading = false;

async function loadLatest() {
  if (loading) return;
  loading = true;
  document.body.dataset.busy = "1";
  try {
    for (;;) {
      if (screen.generation < model.generation) await showView(snapshot());
      else if (screen.statsGeneration < screen.generation) await showStats(snapshot());
      else break;
    }
  } finally {
    loading = false;
    document.body.dataset.busy = "0";
  }
}

function snapshot() {
  const values = currentValues();
  const parameters = valuesQuery(model.clip.parameters, values);
  return {
    generation: model.generation,
    cause: model.cause,
    since: model.since,
    frame: model.frame,
    parameters,
    afterQuery: `side=after&mask=${model.mask ? 1 : 0}&${parameters}`,
  };
}

const framePath = (frame, query) => `/api/frame/${frame}.png?${query}`;

async function showView(view) {
  const wantBefore = view.frame !== screen.beforeFrame;
  const [after, before] = await Promise.allSettled([
    fetchImage(framePath(view.frame, view.afterQuery)),
    wantBefore ? fetchImage(framePath(view.frame, "side=before")) : Promise.resolve(null),
  ]);
  // A refusal of values that have changed again since would only flash by:
  // it is dropped, with the picture that came with it.
  if (after.status === "rejected" && view.generation < model.generation) {
    if (before.status === "fulfilled" && before.value) URL.revokeObjectURL(before.value);
    screen.generation = view.generation;
    return;
  }
  if (before.status === "fulfilled" && before.value) {
    swapImage(byId("before"), before.value);
    byId("before").dataset.frame = String(view.frame);
    screen.beforeFrame = view.frame;
  }
  if (after.status === "fulfilled") {
    swapImage(byId("after"), after.value);
    showError("");
  } else {
    showError(refusalText(after.reason, view.frame));
  }
  await nextPaint();
  recordTiming(view);
  markShown(view, after.status === "fulfilled");
}

// Swapping in an image that is already decoded shows at once; the object
// URL of the one it replaces is let go.
function swapImage(img, url) {
  const old = img.src;
  img.src = url;
  if (old.startsWith("blob:")) URL.revokeObjectURL(old);
}

const nextPaint = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

function recordTiming(view) {
  const list = window.harnoxTimings[view.cause];
  if (list) list.push(Math.round(performance.now() - view.since));
}

// What the after image shows, for anyone watching the page (the tests do).
function markShown(view, ok) {
  const after = byId("after");
  screen.generation = view.generation;
  screen.ok = ok;
  after.dataset.frame = ok ? String(view.frame) : "";
  after.dataset.query = ok ? view.afterQuery : "";
  byId("after-layer").hidden = !ok;
}

function refusalText(reason, frame) {
  if (reason instanceof Refusal) {
    if (reason.status === 404) return reason.message || `There is no frame ${frame} in this clip.`;
    if (reason.message) return reason.message;
    return `The server refused the request (${reason.status}).`;
  }
  return "The tuning server does not answer: is harnox --tune still running?";
}

function showError(text) {
  const error = byId("error");
  error.textContent = text;
  error.hidden = text === "";
  markRefusedControl(text);
}

// The module's messages start with the parameter they refuse
// ("Harnox:span must be ..."): that control is marked too.
function markRefusedControl(text) {
  const named = /^Harnox:\s*([a-z]+)/.exec(text);
  for (const p of model.clip.parameters) {
    const control = byId(p.name);
    if (named && named[1] === p.name) control.setAttribute("aria-invalid", "true");
    else control.removeAttribute("aria-invalid");
  }
}

// ----------------------------------------------------------------- stats

async function showStats(view) {
  const stats = byId("stats");
  if (!screen.ok) {
    stats.replaceChildren();
    screen.statsGeneration = screen.generation;
    return;
  }
  const shownGeneration = screen.generation;
  let answer = null;
  try {
    answer = await (await request(`/api/stats/${view.frame}?${view.parameters}`)).json();
  } catch (error) {
    answer = null;
  }
  screen.statsGeneration = shownGeneration;
  if (screen.generation !== shownGeneration) return;
  stats.replaceChildren(...(answer ? answer.channels.map(statRow) : []));
  stats.dataset.frame = String(view.frame);
  stats.dataset.query = view.parameters;
}

function statRow(channel) {
  const row = document.createElement("div");
  row.className = "stat";
  const name = document.createElement("span");
  name.textContent = channel.name;
  const meter = document.createElement("meter");
  meter.min = 0;
  meter.max = 1;
  meter.value = channel.replaced;
  const share = document.createElement("span");
  share.className = "share";
  share.textContent = `${(channel.replaced * 100).toFixed(1)} % replaced`;
  row.append(name, meter, share);
  return row;
}

// -------------------------------------------------------------- controls

function element(tag, properties, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

// A number parameter: a slider for sweeping its range and a number field
// for an exact value, which may also lie outside the range (the server then
// answers with the module's message).
function numberControl(p) {
  const range = p.most >= p.least ? `${p.least}–${p.most}` : "none fits this clip";
  const label = element("label", { htmlFor: p.name, textContent: p.name, title: p.help });
  const slider = element("input", {
    type: "range", id: `${p.name}-slider`, min: p.least, max: Math.max(p.least, p.most),
    step: p.step || 1, disabled: p.most < p.least, tabIndex: -1,
  });
  slider.setAttribute("aria-label", `${p.name} slider`);
  const field = element("input", {
    type: "number", id: p.name, min: p.least, max: p.most, step: p.step || 1,
    inputMode: "numeric", title: p.help,
  });
  slider.addEventListener("input", () => setParameter(p.name, slider.value));
  field.addEventListener("change", () => setParameter(p.name, field.value));
  const note = element("span", { className: "range", textContent: range });
  return element("div", { className: "parameter" }, label, slider, field, note);
}

function switchControl(p) {
  const box = element("input", { type: "checkbox", id: p.name, title: p.help });
  box.addEventListener("change", () => setParameter(p.name, box.checked));
  const label = element("label", { className: "check", title: p.help }, box, ` ${p.name}`);
  return element("div", { className: "parameter switch" }, label);
}

function buildParameters() {
  const form = byId("parameters");
  form.replaceChildren(
    ...model.clip.parameters.map((p) => (isSwitch(p) ? switchControl(p) : numberControl(p))));
  // Enter in a field commits it through its change event; the form itself
  // never submits.
  form.addEventListener("submit", (event) => event.preventDefault());
  byId("parameter-help").replaceChildren(...helpLines(model.clip.parameters));
}

// The help once per kind ("span, uspan, vspan: odd window length, ..."):
// titles alone would leave a phone without it.
function helpLines(parameters) {
  const byHelp = new Map();
  for (const p of parameters) byHelp.set(p.help, [...(byHelp.get(p.help) || []), p.name]);
  return [...byHelp].map(([help, names]) =>
    element("li", {}, element("strong", { textContent: names.join(", ") }), `: ${help}`));
}

// A preset's button says what it sets: its values of the parameters that
// lead (the others follow them).
function buildPresets() {
  const leaders = model.clip.parameters.filter((p) => !p.follows && !isSwitch(p));
  byId("presets").replaceChildren(...model.clip.strengths.map((strength) => {
    const sets = leaders.map((p) => `${p.name} ${strength.values[p.name]}`).join(" · ");
    const button = element("button", { type: "button", className: "preset" },
      element("strong", { textContent: strength.name }), element("small", { textContent: sets }));
    button.dataset.strength = strength.name;
    button.addEventListener("click", () => chooseStrength(strength));
    return button;
  }));
}

function refreshControls() {
  const values = currentValues();
  for (const p of model.clip.parameters) {
    const control = byId(p.name);
    if (isSwitch(p)) {
      control.checked = asSwitch(values[p.name]);
      continue;
    }
    control.value = valueText(values[p.name]);
    const slider = byId(`${p.name}-slider`);
    if (typeof values[p.name] === "number") slider.value = values[p.name];
    control.closest(".parameter").classList.toggle("follows", Boolean(p.follows) && !(p.name in model.given));
  }
  for (const button of byId("presets").children) {
    const strength = model.clip.strengths.find((s) => s.name === button.dataset.strength);
    button.setAttribute("aria-pressed", String(sameValues(model.clip.parameters, strength.values, values)));
  }
  byId("frame").value = model.frame;
  byId("frame-number").value = model.frame;
  byId("mask").checked = model.mask;
  byId("command").textContent = commandLine(model.clip, values);
}

function buildFrameControls() {
  const clip = model.clip;
  const slider = byId("frame");
  const number = byId("frame-number");
  if (clip.frames === null) {
    slider.hidden = true;
    byId("frame-count").textContent = "(length unknown)";
  } else {
    slider.max = clip.frames - 1;
    number.max = clip.frames - 1;
    byId("frame-count").textContent = `of 0–${clip.frames - 1}`;
  }
  slider.addEventListener("input", () => setFrame(slider.value));
  number.addEventListener("change", () => setFrame(number.value));
  byId("mask").addEventListener("change", () => setMask(byId("mask").checked));
  document.addEventListener("keydown", stepFrameByKey);
}

// Arrow keys step frames (with Shift ten at a time) unless the focus is in
// a control that uses them itself.
function stepFrameByKey(event) {
  if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  const focus = document.activeElement;
  if (focus && focus.matches("input:not([type=checkbox]), select, textarea, [role=slider]")) return;
  event.preventDefault();
  const step = (event.key === "ArrowLeft" ? -1 : 1) * (event.shiftKey ? 10 : 1);
  setFrame(model.frame + step);
}

function describeClip(clip) {
  const rate = clip.rate ? `${(clip.rate.num / clip.rate.den).toFixed(3).replace(/\.?0+$/, "")} fps` : "";
  const frames = clip.frames === null ? "" : `${clip.frames} frames`;
  const facts = [`${clip.width}×${clip.height}`, clip.format, `${clip.bits}-bit`, frames, rate];
  byId("clip-title").textContent = clip.input;
  byId("clip-facts").textContent = facts.filter(Boolean).join(" · ");
  document.title = `harnox tuning: ${clip.input}`;
}

// ------------------------------------------------------------- copy

async function copyCommand() {
  const command = byId("command");
  const button = byId("copy");
  try {
    await navigator.clipboard.writeText(command.textContent);
    button.textContent = "copied";
  } catch (error) {
    // Outside a secure context (another --listen address) the clipboard is
    // closed to the page: select the text for the user's own copy.
    const range = document.createRange();
    range.selectNodeContents(command);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    button.textContent = "selected: press Ctrl+C";
  }
  setTimeout(() => { button.textContent = "copy"; }, 2000);
}

// ------------------------------------------------------------ viewer

// Zoom is "fit" or a scale; the pan is the image's top-left corner in the
// viewer's pixels. Both images always share one placement, so the divider
// compares the same samples.
const view = { zoom: "fit", scale: 1, x: 0, y: 0, divider: 0.5 };
const zoomScales = [1, 2, 4, 8];

function viewerBox() {
  return byId("viewer").getBoundingClientRect();
}

function fitScale() {
  const box = viewerBox();
  return Math.min(box.width / model.clip.width, box.height / model.clip.height);
}

// The scales the zoom steps through, fit among them in its place.
function zoomSteps() {
  const fit = fitScale();
  return [fit, ...zoomScales.filter((s) => Math.abs(s - fit) > 1e-6)].sort((a, b) => a - b);
}

// A scale, keeping the image point under (atX, atY) of the viewer in place.
function setScale(scale, atX, atY) {
  const imageX = (atX - view.x) / view.scale;
  const imageY = (atY - view.y) / view.scale;
  view.scale = scale;
  view.x = atX - imageX * scale;
  view.y = atY - imageY * scale;
  place();
}

function zoomTo(choice, atX, atY) {
  const box = viewerBox();
  view.zoom = choice;
  const scale = choice === "fit" ? fitScale() : Number(choice);
  setScale(scale, atX ?? box.width / 2, atY ?? box.height / 2);
  byId("zoom").value = choice;
}

// One step in or out from the present scale.
function zoomStep(direction, atX, atY) {
  const steps = zoomSteps();
  const here = view.scale;
  const next = direction > 0 ? steps.find((s) => s > here + 1e-6) : [...steps].reverse().find((s) => s < here - 1e-6);
  if (next === undefined) return;
  zoomTo(Math.abs(next - fitScale()) < 1e-6 ? "fit" : String(next), atX, atY);
}

// An image smaller than the viewer is centred; a larger one may not leave
// a gap at either side.
function clampAxis(offset, length, room) {
  if (length <= room) return (room - length) / 2;
  return Math.min(0, Math.max(room - length, offset));
}

function place() {
  const box = viewerBox();
  const width = model.clip.width * view.scale;
  const height = model.clip.height * view.scale;
  view.x = clampAxis(view.x, width, box.width);
  view.y = clampAxis(view.y, height, box.height);
  for (const img of [byId("before"), byId("after")]) {
    img.style.width = `${width}px`;
    img.style.height = `${height}px`;
    img.style.transform = `translate(${view.x}px, ${view.y}px)`;
  }
  const viewer = byId("viewer");
  viewer.classList.toggle("pixels", view.scale >= 1);
  viewer.classList.toggle("pannable", width > box.width + 0.5 || height > box.height + 0.5);
}

function setDivider(fraction) {
  view.divider = Math.min(1, Math.max(0, fraction));
  const percent = `${(view.divider * 100).toFixed(2)}%`;
  const divider = byId("divider");
  divider.style.left = percent;
  divider.setAttribute("aria-valuenow", String(Math.round(view.divider * 100)));
  byId("after-layer").style.clipPath = `inset(0 0 0 ${percent})`;
}

// Follows a pointer from press to release, wherever it goes.
function dragWith(target, onMove) {
  target.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    target.setPointerCapture(event.pointerId);
    let last = event;
    onMove(event, event);
    const move = (next) => {
      onMove(next, last);
      last = next;
    };
    const end = () => {
      target.removeEventListener("pointermove", move);
      target.removeEventListener("pointerup", end);
      target.removeEventListener("pointercancel", end);
    };
    target.addEventListener("pointermove", move);
    target.addEventListener("pointerup", end);
    target.addEventListener("pointercancel", end);
  });
}

function buildViewer() {
  const viewer = byId("viewer");
  viewer.style.aspectRatio = `${model.clip.width} / ${model.clip.height}`;
  const zoom = byId("zoom");
  zoom.replaceChildren(element("option", { value: "fit", textContent: "fit" }),
    ...zoomScales.map((s) => element("option", { value: String(s), textContent: `${s}×` })));
  zoom.addEventListener("change", () => zoomTo(zoom.value));
  byId("zoom-in").addEventListener("click", () => zoomStep(1));
  byId("zoom-out").addEventListener("click", () => zoomStep(-1));

  dragWith(byId("divider"), (event) => {
    const box = viewerBox();
    setDivider((event.clientX - box.left) / box.width);
  });
  byId("divider").addEventListener("keydown", (event) => {
    const step = { ArrowLeft: -0.05, ArrowRight: 0.05 }[event.key];
    if (step === undefined) return;
    event.preventDefault();
    setDivider(view.divider + step);
  });
  dragWith(viewer, (event, last) => {
    view.x += event.clientX - last.clientX;
    view.y += event.clientY - last.clientY;
    place();
  });
  viewer.addEventListener("wheel", (event) => {
    event.preventDefault();
    const box = viewerBox();
    zoomStep(event.deltaY < 0 ? 1 : -1, event.clientX - box.left, event.clientY - box.top);
  }, { passive: false });
  new ResizeObserver(() => (view.zoom === "fit" ? zoomTo("fit") : place())).observe(viewer);
  setDivider(view.divider);
  zoomTo("fit");
}

// ------------------------------------------------------------- start

// The clip's values and its strengths' values in the page's own terms
// (switches as booleans), so that comparing them is comparing text.
function normalisedClip(clip) {
  const valuesOf = (values) =>
    Object.fromEntries(clip.parameters.map((p) => [p.name, normalised(p, values[p.name])]));
  return {
    ...clip,
    values: valuesOf(clip.values),
    strengths: clip.strengths.map((s) => ({ ...s, values: valuesOf(s.values) })),
  };
}

async function start() {
  let clip;
  try {
    clip = await (await request("/api/clip")).json();
  } catch (error) {
    byId("error").textContent = error instanceof Refusal && error.status === 403
      ? "This page needs the address the command printed, key included."
      : "The tuning server does not answer: is harnox --tune still running?";
    byId("error").hidden = false;
    document.body.dataset.busy = "0";
    return;
  }
  model.clip = normalisedClip(clip);
  const defaultStrength = model.clip.strengths.find((s) => s.name === clip.defaultStrength);
  model.defaultSets = strengthSets(clip.parameters, defaultStrength);
  model.base = model.defaultSets;
  model.given = fewestArguments(clip.parameters, model.base, model.clip.values);
  describeClip(clip);
  buildPresets();
  buildParameters();
  buildFrameControls();
  buildViewer();
  byId("copy").addEventListener("click", copyCommand);
  changed("start");
}

start();
