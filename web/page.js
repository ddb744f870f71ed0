// The page: lays out what the tool prints. Every report, check and edit is a
// run of the tool's own program in the worker, with the argument list the
// command line would take; what the page adds is the list, the progress bar
// and the downloads. Set by assemble.py before this script: TIKVOR_VERSION,
// TIKVOR_WORKER (the worker's script), TIKVOR_READER (the reader's script),
// TIKVOR_MODULE (the module, base64).
"use strict";

const REPORT_OPTIONS = ["-scan", "-stats", "-lastuse"];
const LIST_OPTIONS = ["-json", "-scan", "-stats", "-lastuse"];
const DEMOS = "/demos";
const EDITS = "/edits";
const EDITABLE_TEXT = 16 << 20;  // a larger text form is offered as a download only

// ---------------------------------------------------------------------------
// The worker, started again when a run is stopped.

class Stopped extends Error {}

// The tool's worker (worker.js) and the reader (reader.js), which reads the
// dropped files for it on a channel of their own: neither the page nor the
// tool's work holds the reads up.
class Tool {
  constructor() {
    this.url = URL.createObjectURL(new Blob([TIKVOR_WORKER], { type: "text/javascript" }));
    this.readerUrl = URL.createObjectURL(new Blob([TIKVOR_READER], { type: "text/javascript" }));
    this.module = WebAssembly.compile(moduleBytes());
    this.files = [];
    this.runs = new Map();
    this.nextId = 1;
    this.start();
  }

  start() {
    this.worker = new Worker(this.url);
    this.reader = new Worker(this.readerUrl);
    const channel = new MessageChannel();
    this.reader.postMessage({ type: "port", port: channel.port2 }, [channel.port2]);
    this.worker.onmessage = (event) => this.receive(event.data);
    this.isReady = false;
    this.ready = new Promise((resolve) => { this.started = resolve; });
    const worker = this.worker;
    this.module.then((module) => worker.postMessage({ type: "start", module, port: channel.port1 }, [channel.port1]));
    this.sendFiles(this.files);
  }

  // Posted at once when the worker is ready, so that it starts while the
  // page lays out what it asked for.
  send(message) {
    const worker = this.worker;
    if (this.isReady) worker.postMessage(message);
    else this.ready.then(() => worker.postMessage(message));
  }

  // Dropped files ([{path, file}]), for the runs to come.
  addFiles(files) {
    this.files.push(...files);
    this.sendFiles(files);
  }

  // To the reader, which reads them for the worker, and to the worker.
  // (Handing a File over costs the browser a look at the file, some 0.1 ms
  // each, 0.1 s for 1000 files: while reads go on, ten times as long, so
  // they are handed over before the runs on them start.)
  sendFiles(files) {
    this.reader.postMessage({ type: "files", files });
    this.send({ type: "files", files });
  }

  // One run of the tool: `request` holds its args, cwd, copies, links, texts
  // and collect (see worker.js); `work` what the progress bar counts: the
  // bytes it reads ({bytes}) or the demos it reports on ({demos}: one line
  // of output each, as -json prints them); `onOutput` takes standard output
  // as it comes; `reads` the demos it reads through, in order, for the reader.
  run(request, work, onOutput, reads = []) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.runs.set(id, { resolve, reject, onOutput, output: [], lines: 0 });
      progress.begin(id, work);
      this.send({ type: "run", id, ...request, feed: reads.map((demo) => demo.path) });
    });
  }

  receive(message) {
    if (message.type === "ready") {
      this.feeds = message.feeds;
      this.isReady = true;
      this.started();
      return;
    }
    const run = this.runs.get(message.id);
    if (run === undefined) return;
    if (message.type === "output") {
      run.output.push(message.bytes);
      for (let at = message.bytes.indexOf(10); at >= 0; at = message.bytes.indexOf(10, at + 1)) ++run.lines;
      progress.count(message.id, run.lines);
      if (run.onOutput) run.onOutput(message.bytes);
    } else if (message.type === "read") {
      progress.read(message.id, message.bytes);
    } else if (message.type === "done") {
      this.runs.delete(message.id);
      progress.end(message.id);
      run.resolve({ status: message.status, output: joined(run.output), errors: message.errors, file: message.file });
    }
  }

  // Ends the run going on and every one waiting, and forgets the files.
  clear() {
    this.files = [];
    this.stop();
  }

  // Ends the run going on and every one waiting; the page stays as it was.
  stop() {
    this.worker.terminate();
    this.reader.terminate();
    const runs = [...this.runs.values()];
    this.runs.clear();
    progress.clear();
    for (const run of runs) run.reject(new Stopped());
    this.start();
  }
}

function moduleBytes() {
  const text = atob(TIKVOR_MODULE);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

function joined(pieces) {
  const bytes = new Uint8Array(pieces.reduce((sum, p) => sum + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    bytes.set(p, at);
    at += p.length;
  }
  return bytes;
}

const decoder = new TextDecoder();
const text = (bytes) => decoder.decode(bytes);
const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------------------
// The progress bar: the bytes the runs read of what they are to read, or the
// demos reported on of those asked for.

const progress = {
  runs: new Map(),
  begin(id, work) {
    this.runs.set(id, { bytes: work.bytes ?? 0, demos: work.demos ?? 0, read: 0, counted: 0 });
    this.show();
  },
  read(id, bytes) {
    const run = this.runs.get(id);
    if (run) run.read = bytes;
    this.show();
  },
  count(id, demos) {
    const run = this.runs.get(id);
    if (run) run.counted = demos;
    this.show();
  },
  end(id) {
    this.runs.delete(id);
    this.show();
  },
  clear() {
    this.runs.clear();
    this.show();
  },
  show() {
    $("busy").hidden = this.runs.size === 0;
    let bytes = 0, read = 0, asked = 0, counted = 0;
    for (const run of this.runs.values()) {
      bytes += run.bytes;
      read += Math.min(run.read, run.bytes);
      asked += run.demos;
      counted += Math.min(run.counted, run.demos);
    }
    const part = asked > 0 ? counted / asked : bytes > 0 ? read / bytes : 0;
    $("bar").value = part;
    $("bar-text").textContent = asked > 0 ? `${counted} of ${asked} demos`
                              : bytes > 0 ? `${Math.floor(part * 100)} % of ${size(bytes)}` : "";
  },
};

function size(bytes) {
  if (bytes < 1024) return `${bytes} bytes`;
  if (bytes < 1 << 20) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${(bytes / (1 << 20)).toFixed(1)} MiB`;
}

function say(message) {
  $("status").textContent = shown(message);
}

// What a stopped run says: nothing once Clear has emptied the page (Clear
// stops every run).
function sayStopped() {
  if (demos.length > 0) say("Stopped.");
}

// The end of a run a button started that gave no result: "Stopped." where
// Stop ended it; null, for the button to do nothing more.
function whenStopped(error) {
  if (error instanceof Stopped) sayStopped();
  return null;
}

// A name as the page shows it: the characters that set the direction of the
// text after them (U+202E and its kin) written out, as \u202e, so that no
// name shows as another ("rtl-\u202egnp.lmp" as "rtl-pml.png") or turns the
// text around it.
const DIRECTION_MARKS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

function shown(name) {
  return name.replace(DIRECTION_MARKS, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`);
}

// A demo as the page names it: its name, and for the second and later files
// of one name which of them it is.
function label(demo) {
  return demo.nth === 1 ? shown(demo.name) : `${shown(demo.name)} ${nthOfName(demo)}`;
}

function nthOfName(demo) {
  const tens = demo.nth % 100;
  const suffix = tens >= 11 && tens <= 13 ? "th" : ["th", "st", "nd", "rd"][demo.nth % 10] ?? "th";
  return `(${demo.nth}${suffix} of that name)`;
}

// ---------------------------------------------------------------------------
// The demos dropped, in the order dropped.

const tool = new Tool();
const demos = [];  // {file, path, name, line (the JSON line's bytes), facts, report, row}
let chosen = null;

// A name of its own in /demos for each file: its name, or k/name for the
// k-th file of that name.
const named = new Map();  // name: the files of that name dropped

function pathFor(name) {
  const k = (named.get(name) ?? 0) + 1;
  named.set(name, k);
  return k === 1 ? name : `${k}/${name}`;
}

// The files are handed to the worker before their rows are made: it starts
// on them while the page lays the list out.
function addFiles(files) {
  if (files.length === 0) return;
  // (nth is read after pathFor has counted this file.)
  const added = files.map((file) => ({ file, name: file.name, path: pathFor(file.name), nth: named.get(file.name),
                                       line: null, facts: null, report: null, row: null }));
  demos.push(...added);
  tool.addFiles(added.map(({ path, file }) => ({ path, file })));
  if (files.length === 1) {
    choose(added[0]).then(() => listDemos(added)).then(() => drawPicture(added[0])).catch(whenStopped);
  }
  else listDemos(added);
  addRows(added);
  $("list").hidden = false;
  if (chosen !== null) fillAppendChoices();
}

// The facts of each demo: one run of -json -scan -stats -lastuse over them,
// one JSON object a line, in order.
async function listDemos(list) {
  list = list.filter((demo) => demo.line === null);
  if (list.length === 0) return;
  say(`Reading ${list.length === 1 ? "the demo" : `${list.length} demos`}...`);
  let pending = new Uint8Array(0);
  let next = 0;
  const takeLines = (bytes) => {
    const all = new Uint8Array(pending.length + bytes.length);
    all.set(pending);
    all.set(bytes, pending.length);
    let start = 0;
    for (let end = all.indexOf(10); end >= 0 && next < list.length; end = all.indexOf(10, start)) {
      setLine(list[next++], all.slice(start, end + 1));
      start = end + 1;
    }
    pending = all.slice(start);
  };
  try {
    await tool.run({ args: [...LIST_OPTIONS, ...list.map((demo) => demo.path)], cwd: DEMOS },
                   { demos: list.length }, takeLines, list);
    say(`${demos.length === 1 ? "1 demo" : `${demos.length} demos`} read.`);
  } catch (error) {
    if (!(error instanceof Stopped)) throw error;
    for (const demo of list) if (demo.line === null) markStopped(demo);
    sayStopped();
  }
}

function setLine(demo, line) {
  demo.line = line;
  demo.facts = JSON.parse(text(line));
  if (demo.row !== null) fillRow(demo);
  if (demo === chosen) showJson(demo);
}

// ---------------------------------------------------------------------------
// The list's rows: what the JSON object says, laid out. The rows of a drop
// are made in one piece, in blocks of ROWS_A_BLOCK (see index.html), and a
// click anywhere on a row is taken by the list.

const ROWS_A_BLOCK = 50;

function addRows(list) {
  const blocks = document.createDocumentFragment();
  const columns = document.querySelector("table.list colgroup");
  let body = document.querySelector("#demos > .block:last-child tbody");
  let index = demos.length - list.length;
  const grown = new Set(body === null ? [] : [body]);
  for (const demo of list) {
    if (body === null || body.rows.length === ROWS_A_BLOCK) {
      const block = document.createElement("div");
      block.className = "block";
      const table = document.createElement("table");
      table.className = "list";
      table.setAttribute("role", "presentation");
      body = document.createElement("tbody");
      body.setAttribute("role", "rowgroup");
      table.append(columns.cloneNode(true), body);
      block.append(table);
      blocks.append(block);
      grown.add(body);
    }
    const row = document.createElement("tr");
    row.setAttribute("role", "row");
    for (let i = 0; i < 6; ++i) {
      const cell = document.createElement("td");
      cell.setAttribute("role", "cell");
      row.append(cell);
    }
    const name = document.createElement("button");
    name.type = "button";
    name.className = "name";
    name.textContent = shown(demo.name);
    name.dataset.index = String(index++);
    row.cells[0].append(name);
    if (demo.nth > 1) {
      const nth = document.createElement("span");
      nth.className = "nth";
      nth.textContent = nthOfName(demo);
      row.cells[0].append(" ", nth);
    }
    demo.row = row;
    if (demo.line !== null) fillRow(demo);
    else if (!demo.stopped) row.cells[5].textContent = "reading...";
    else markStopped(demo);
    if (demo === chosen) markChosen(demo);
    body.append(row);
  }
  // Each block stands as tall as its rows until the browser lays it out.
  for (const grownBody of grown) grownBody.closest(".block").style.setProperty("--rows", grownBody.rows.length);
  $("demos").append(blocks);
}

function fillRow(demo) {
  const f = demo.facts;
  const cells = demo.row.cells;
  cells[1].textContent = f.version ?? "";
  cells[2].textContent = f.footer && f.footer.recorded_with ? f.footer.recorded_with : "";
  cells[3].textContent = f.players ? f.players.join(" ") : "";
  cells[4].textContent = typeof f.seconds === "number" ? clock(f.seconds) : "";
  const mark = cells[5];
  if (f.error !== undefined) {
    mark.textContent = "refused";
    mark.className = "mark-bad";
    showReason(demo, f.error);
  } else if (f.damage && f.damage.length > 0) {
    mark.textContent = "damage found";
    mark.className = "mark-warn";
    showReason(demo, f.damage.join("\n"));
  } else {
    mark.textContent = "sound";
    mark.className = "mark-good";
    showReason(demo, "");
  }
}

// Why a demo was refused or what damage its scan found, under its name.
function showReason(demo, reason) {
  const cell = demo.row.cells[0];
  let shownReason = cell.querySelector(".reason");
  if (reason === "") {
    if (shownReason !== null) shownReason.remove();
    return;
  }
  if (shownReason === null) {
    shownReason = document.createElement("span");
    shownReason.className = "reason";
    cell.append(shownReason);
  }
  shownReason.textContent = reason;
}

function markStopped(demo) {
  demo.stopped = true;
  if (demo.row === null) return;
  demo.row.cells[5].textContent = "stopped";
  demo.row.cells[5].className = "";
}

// 148.34 seconds: "2:28.34".
function clock(seconds) {
  const hundredths = Math.round(seconds * 100);
  const minutes = Math.floor(hundredths / 6000);
  const rest = (hundredths % 6000) / 100;
  return `${minutes}:${rest.toFixed(2).padStart(5, "0")}`;
}

// ---------------------------------------------------------------------------
// The chosen demo: its report as the command line prints it, its JSON.

async function choose(demo) {
  chosen = demo;
  for (const row of document.querySelectorAll("#demos tr.chosen")) {
    row.classList.remove("chosen");
    row.querySelector("button.name").removeAttribute("aria-current");
  }
  if (demo.row !== null) markChosen(demo);
  $("chosen").hidden = false;
  $("chosen-name").textContent = label(demo);
  $("edit-output").hidden = true;
  $("edit-result").hidden = true;
  fillAppendChoices();
  showJson(demo);
  showPicture(demo);
  if (demo.report === null) {
    $("report").textContent = "Reading...";
    say(`Reading ${label(demo)}...`);
    try {
      const run = await tool.run({ args: [...REPORT_OPTIONS, demo.path], cwd: DEMOS }, { bytes: demo.file.size },
                                 null, [demo]);
      demo.report = text(run.output);
      // A refusal's reason is said, not only shown in the report.
      const refusal = /^Error: .*/m.exec(demo.report);
      say(refusal === null ? `${label(demo)} read.` : `${label(demo)}: ${refusal[0]}`);
    } catch (error) {
      if (!(error instanceof Stopped)) throw error;
      if (chosen === demo) $("report").textContent = "Stopped.";
      if (demo.line === null) markStopped(demo);
      sayStopped();
      throw error;
    }
  }
  if (chosen === demo) $("report").textContent = demo.report;
}

function markChosen(demo) {
  demo.row.classList.add("chosen");
  demo.row.querySelector("button.name").setAttribute("aria-current", "true");
}

// What a choice in the list shows, brought into view, the focus on its
// heading: the list may stand a screen or more above it.
function showChosen() {
  $("chosen-name").focus({ preventScroll: true });
  $("chosen").scrollIntoView({ block: "start" });
}

function showJson(demo) {
  const view = $("json");
  view.replaceChildren();
  if (demo.line === null) {
    view.textContent = "Reading...";
    delete view.dataset.line;
    return;
  }
  view.dataset.line = text(demo.line);
  view.append(jsonNode(null, demo.facts, true));
}

// A JSON value as a tree: each object and array a <details> to open or close;
// the text of the tree is the JSON itself.
function jsonNode(key, value, last) {
  const head = document.createElement("span");
  if (key !== null) {
    const k = document.createElement("span");
    k.className = "key";
    k.textContent = shown(JSON.stringify(key));
    head.append(k, ": ");
  }
  const comma = last ? "" : ",";
  const entries = value !== null && typeof value === "object"
    ? (Array.isArray(value) ? value.map((v) => [null, v]) : Object.entries(value))
    : null;
  if (entries === null || entries.length === 0) {
    const leaf = document.createElement("div");
    leaf.append(head, shown(JSON.stringify(value)) + comma);
    return leaf;
  }
  const [open, close] = Array.isArray(value) ? ["[", "]"] : ["{", "}"];
  const details = document.createElement("details");
  details.open = true;
  const summary = document.createElement("summary");
  summary.append(head, open);
  const children = document.createElement("div");
  entries.forEach(([k, v], i) => children.append(jsonNode(k, v, i === entries.length - 1)));
  const closing = document.createElement("div");
  closing.className = "closing";
  closing.textContent = close + comma;
  details.append(summary, children, closing);
  return details;
}

// The chosen demo's timeline picture, as -svg draws it: a run of the tool
// once the report stands, the picture written into the worker's memory and
// handed back; shown as an image of the tool's own bytes, with a download
// of them named after the demo. None where the tool refuses to draw one.
async function drawPicture(demo) {
  if (demo.picture === undefined) {
    const target = `${EDITS}/${pictureName(demo)}`;
    const run = await tool.run({ args: ["-svg", target, demo.path], cwd: DEMOS, collect: target },
                               { bytes: demo.file.size }, null, [demo]);
    demo.picture = run.status === 0 && run.file !== null ? new Blob([run.file], { type: "image/svg+xml" }) : null;
  }
  if (chosen === demo) showPicture(demo);
}

function pictureName(demo) {
  return `${baseName(demo.name)}.svg`;
}

// The image and the download are one object URL of the picture's bytes.
function showPicture(demo) {
  const picture = demo.picture ?? null;
  $("picture").hidden = picture === null;
  if (picture === null) return;
  const link = $("picture-download");
  offer(link, pictureName(demo), picture);
  $("picture-image").src = link.href;
  $("picture-image").alt = `The timeline of ${label(demo)}`;
}

// ---------------------------------------------------------------------------
// Downloads.

function offer(link, name, blob) {
  if (link.href.startsWith("blob:")) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.textContent = `Download ${shown(name)}`;
}

function download(name, blob) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

async function downloadJsonLines() {
  await listDemos(demos);
  if (demos.some((demo) => demo.line === null)) return;
  download("demos.jsonl", new Blob(demos.map((demo) => demo.line), { type: "application/x-ndjson" }));
}

// The chosen demo's text form, as -dump writes it.
async function dumpText(demo) {
  const run = await tool.run({ args: ["-dump", demo.path], cwd: DEMOS }, { bytes: demo.file.size });
  if (run.status !== 0) {
    showEditOutput(text(run.errors) + text(run.output));
    return null;
  }
  return run.output;
}

function baseName(name) {
  return name.replace(/\.lmp$/i, "");
}

function extension(name) {
  const match = /\.lmp$/i.exec(name);
  return match ? match[0] : ".lmp";
}

// ---------------------------------------------------------------------------
// Edits: each a run of the tool on a copy of the demo in the worker's memory
// (or, for -copy, on the dropped file through a link), its new demo offered
// as a download named after the demo with what was done.

function newName(demo, what) {
  return `${baseName(demo.name)}-${what}${extension(demo.name)}`;
}

async function edit(demo, request, download, expected) {
  say(`Editing ${label(demo)}...`);
  $("edit-result").hidden = true;
  try {
    const run = await tool.run({ cwd: EDITS, collect: `${EDITS}/${download}`, ...request }, { bytes: expected });
    showEditOutput(text(run.output));
    if (run.status === 0 && run.file !== null) {
      offer($("edit-download"), download, new Blob([run.file], { type: "application/octet-stream" }));
      $("edit-result").hidden = false;
      say(`${download} is ready to download.`);
      $("edit-download").focus();
    } else {
      say("The edit was refused; nothing was made.");
      $("edit-output").scrollIntoView({ block: "nearest" });
    }
  } catch (error) {
    if (!(error instanceof Stopped)) throw error;
    sayStopped();
  }
}

function showEditOutput(message) {
  $("edit-output").textContent = message;
  $("edit-output").hidden = false;
}

// The demo copied into memory under its own name, which the edit replaces.
function inPlace(demo, args, what) {
  const target = newName(demo, what);
  return edit(demo, {
    args: [...args, demo.name],
    copies: [[`${DEMOS}/${demo.path}`, `${EDITS}/${demo.name}`]],
    collect: `${EDITS}/${demo.name}`,
  }, target, demo.file.size);
}

function fillAppendChoices() {
  const select = document.querySelector("#edit-append select");
  const kept = select.value;
  select.replaceChildren(...demos.map((demo, i) => {
    const option = document.createElement("option");
    option.value = String(i);
    option.textContent = label(demo);
    return option;
  }));
  if (kept !== "") select.value = kept;
}

const editForms = {
  "edit-view": (demo, form) => inPlace(demo, ["-view", form.player.value], `view-${form.player.value}`),
  "edit-copy": (demo, form) => {
    const from = form.from.value.trim(), to = form.to.value.trim();
    const output = newName(demo, `copy-${from}-${to}`);
    return edit(demo, {
      args: ["-copy", form.from.value, form.to.value, output, demo.name],
      links: [[`${DEMOS}/${demo.path}`, `${EDITS}/${demo.name}`]],
    }, output, demo.file.size);
  },
  "edit-cut": (demo, form) => {
    const from = form.from.value.trim(), to = form.to.value.trim();
    return inPlace(demo, ["-cut", form.from.value, form.to.value], `cut-${from}-${to}`);
  },
  "edit-unpause": (demo) => inPlace(demo, ["-unpause"], "unpause"),
  "edit-append": (demo, form) => {
    const second = demos[Number(form.second.value)];
    if (second === undefined) return Promise.resolve();
    const target = newName(demo, `append-${baseName(second.name)}`);
    const request = {
      args: ["-append", second === demo ? demo.name : second.path, demo.name],
      copies: [[`${DEMOS}/${demo.path}`, `${EDITS}/${demo.name}`]],
      links: second === demo ? [] : [[`${DEMOS}/${second.path}`, `${EDITS}/${second.path}`]],
      collect: `${EDITS}/${demo.name}`,
    };
    return edit(demo, request, target, demo.file.size + second.file.size);
  },
  "edit-compile": (demo, form) => {
    const source = `${baseName(demo.name)}.txt`;
    const output = newName(demo, "compiled");
    return edit(demo, {
      args: ["-compile", source, output],
      texts: [[`${EDITS}/${source}`, new TextEncoder().encode(form.text.value)]],
    }, output, 0);
  },
};

// ---------------------------------------------------------------------------
// Wiring.

function wire() {
  const drop = $("drop"), dialog = $("choose");
  drop.addEventListener("click", () => dialog.click());
  drop.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      dialog.click();
    }
  });
  dialog.addEventListener("change", () => {
    addFiles([...dialog.files]);
    dialog.value = "";
  });
  for (const target of [drop, document.body]) {
    target.addEventListener("dragover", (event) => {
      event.preventDefault();
      drop.classList.add("over");
    });
    target.addEventListener("dragleave", () => drop.classList.remove("over"));
    target.addEventListener("drop", (event) => {
      event.preventDefault();
      event.stopPropagation();
      drop.classList.remove("over");
      addFiles([...event.dataTransfer.files]);
    });
  }
  $("demos").addEventListener("click", (event) => {
    const row = event.target.closest("tr");
    if (row === null) return;
    const demo = demos[Number(row.querySelector("button.name").dataset.index)];
    choose(demo).then(() => drawPicture(demo)).catch(whenStopped);
    showChosen();
  });
  // The Stop button goes with the work it ends: the focus goes to what the
  // page says of it.
  $("stop").addEventListener("click", () => {
    tool.stop();
    $("status").focus();
  });
  $("clear").addEventListener("click", () => {
    tool.clear();
    demos.length = 0;
    named.clear();
    chosen = null;
    $("demos").replaceChildren();
    $("list").hidden = true;
    $("chosen").hidden = true;
    say("");
    $("drop").focus();
  });
  $("download-jsonl").addEventListener("click", () => downloadJsonLines().catch(() => {}));
  $("download-dump").addEventListener("click", async () => {
    const demo = chosen;
    const dump = await dumpText(demo).catch(whenStopped);
    if (dump !== null) download(`${baseName(demo.name)}.txt`, new Blob([dump], { type: "text/plain" }));
  });
  $("fill-text").addEventListener("click", async () => {
    const demo = chosen;
    const dump = await dumpText(demo).catch(whenStopped);
    if (dump === null) return;
    if (dump.length > EDITABLE_TEXT) {
      say(`The text form is ${size(dump.length)}, too long to edit here: download it, edit it, and compile it from a file.`);
      return;
    }
    document.querySelector("#edit-compile textarea").value = text(dump);
  });
  $("text-file").addEventListener("change", async (event) => {
    const file = event.target.files[0];
    if (file) document.querySelector("#edit-compile textarea").value = await file.text();
  });
  for (const [id, run] of Object.entries(editForms)) {
    $(id).addEventListener("submit", (event) => {
      event.preventDefault();
      if (chosen !== null) run(chosen, event.target).catch(() => {});
    });
  }
}

wire();
