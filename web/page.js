// The page: lays out what the tool prints. Every report, check and edit is a
// run of the tool's own program in the worker, with the argument list the
// command line would take; what the page adds is the list, the progress bar
// and the downloads. Set by assemble.py before this script: TIKVOR_VERSION,
// TIKVOR_WORKER (the worker's script), TIKVOR_MODULE (the module, base64).
"use strict";

const REPORT_OPTIONS = ["-scan", "-stats", "-lastuse"];
const LIST_OPTIONS = ["-json", "-scan", "-stats", "-lastuse"];
const DEMOS = "/demos";
const EDITS = "/edits";
const EDITABLE_TEXT = 16 << 20;  // a larger text form is offered as a download only
// Where the worker takes a feed (see worker.js), the page reads a run's
// large files for it (CHUNK bytes or more; the worker reads smaller ones many
// at once itself, which measured faster), CHUNK bytes a read, READS_AT_ONCE
// reads side by side, at most FEED_WINDOW bytes ahead of what the tool is
// done with.
const CHUNK = 4 << 20;
const READS_AT_ONCE = 8;
const FEED_WINDOW = 32 << 20;

// ---------------------------------------------------------------------------
// The worker, started again when a run is stopped.

class Stopped extends Error {}

class Tool {
  constructor() {
    this.url = URL.createObjectURL(new Blob([TIKVOR_WORKER], { type: "text/javascript" }));
    this.module = WebAssembly.compile(moduleBytes());
    this.files = [];
    this.runs = new Map();
    this.nextId = 1;
    this.start();
  }

  start() {
    this.worker = new Worker(this.url);
    this.worker.onmessage = (event) => this.receive(event.data);
    this.ready = new Promise((resolve) => { this.started = resolve; });
    this.module.then((module) => this.worker.postMessage({ type: "start", module }));
    this.send({ type: "files", files: this.files });
  }

  send(message) {
    const worker = this.worker;
    this.ready.then(() => worker.postMessage(message));
  }

  setFiles(files) {
    this.files = files;
    this.send({ type: "files", files });
  }

  // One run of the tool: `request` holds its args, cwd, copies, links, texts
  // and collect (see worker.js); `expected` the bytes it reads, for the
  // progress bar; `onOutput` takes standard output as it comes; `reads` the
  // demos it reads through, in order, for the feed.
  run(request, expected, onOutput, reads = []) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const run = { resolve, reject, expected, onOutput, output: [], done: 0, onDone: null };
      this.runs.set(id, run);
      const worker = this.worker;
      this.ready.then(() => {
        reads = reads.filter((demo) => demo.file.size >= CHUNK);
        const feed = this.feeds && reads.length > 0;
        worker.postMessage({ type: "run", id, ...request,
                             ...(feed ? { feed: reads.map((demo) => demo.path), window: FEED_WINDOW } : {}) });
        if (feed) this.feed(id, run, worker, reads);
      });
      progress.begin(id, expected);
    });
  }

  // Sends the run's files to the worker in order as they are read, ahead of
  // the tool by at most FEED_WINDOW bytes: CHUNK bytes of a large file a
  // read, or small files together in one read of CHUNK bytes at most.
  async feed(id, run, worker, reads) {
    const pieces = [];
    let at = 0;
    for (const demo of reads) {
      for (let start = 0; start < demo.file.size; start += CHUNK) {
        // (A slice is made only when it is read: each costs the browser a
        // round trip, as much as a small file's read.)
        const length = Math.min(CHUNK, demo.file.size - start);
        const part = { demo, path: demo.path, start, at: at + start, length };
        const last = pieces[pieces.length - 1];
        if (start === 0 && last !== undefined && last.size + length <= CHUNK) {
          last.parts.push(part);
          last.size += length;
        } else {
          pieces.push({ parts: [part], size: length, at: part.at });
        }
      }
      at += demo.file.size;
    }
    const reading = [];
    let next = 0;
    while (next < pieces.length || reading.length > 0) {
      while (next < pieces.length && reading.length < READS_AT_ONCE &&
             pieces[next].at + pieces[next].size <= run.done + FEED_WINDOW) {
        const piece = pieces[next++];
        piece.bytes = new Blob(piece.parts.map((part) => (part.length === part.demo.file.size
          ? part.demo.file : part.demo.file.slice(part.start, part.start + part.length)))).arrayBuffer();
        reading.push(piece);
      }
      if (reading.length === 0) {
        await new Promise((resolve) => { run.onDone = resolve; });
      } else {
        const piece = reading.shift();
        const bytes = await piece.bytes.catch(() => null);
        if (bytes === null) return;  // a file that cannot be read: the worker reads it itself, and says why
        if (!this.runs.has(id) || this.worker !== worker) return;
        const parts = piece.parts.map((part) => ({ path: part.path, start: part.start, at: part.at,
                                                   length: part.length }));
        worker.postMessage({ type: "chunk", id, parts, bytes: new Uint8Array(bytes) }, [bytes]);
      }
      if (!this.runs.has(id) || this.worker !== worker) return;
    }
  }

  receive(message) {
    if (message.type === "ready") {
      this.feeds = message.feeds;
      this.started();
      return;
    }
    const run = this.runs.get(message.id);
    if (run === undefined) return;
    if (message.type === "consumed") {
      run.done = message.at;
      if (run.onDone !== null) {
        const wake = run.onDone;
        run.onDone = null;
        wake();
      }
    } else if (message.type === "output") {
      run.output.push(message.bytes);
      if (run.onOutput) run.onOutput(message.bytes);
    } else if (message.type === "read") {
      progress.read(message.id, message.bytes);
    } else if (message.type === "done") {
      this.runs.delete(message.id);
      progress.end(message.id);
      run.resolve({ status: message.status, output: joined(run.output), errors: message.errors, file: message.file });
    }
  }

  // Ends the run going on and every one waiting; the page stays as it was.
  stop() {
    this.worker.terminate();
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
// The progress bar: the bytes the runs read of what they are to read.

const progress = {
  runs: new Map(),
  begin(id, expected) {
    this.runs.set(id, { expected, read: 0 });
    this.show();
  },
  read(id, bytes) {
    const run = this.runs.get(id);
    if (run) run.read = bytes;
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
    let expected = 0, read = 0;
    for (const run of this.runs.values()) {
      expected += run.expected;
      read += Math.min(run.read, run.expected);
    }
    const part = expected > 0 ? read / expected : 0;
    $("bar").value = part;
    $("bar-text").textContent = expected > 0 ? `${Math.floor(part * 100)} % of ${size(expected)}` : "";
  },
};

function size(bytes) {
  if (bytes < 1024) return `${bytes} bytes`;
  if (bytes < 1 << 20) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${(bytes / (1 << 20)).toFixed(1)} MiB`;
}

function say(message) {
  $("status").textContent = message;
}

// ---------------------------------------------------------------------------
// The demos dropped, in the order dropped.

const tool = new Tool();
const demos = [];  // {file, path, name, line (the JSON line's bytes), facts, report, row}
let chosen = null;

// A name of its own in /demos for each file: its name, or k/name for the
// k-th file of that name.
function pathFor(name) {
  let k = 1;
  for (const demo of demos) if (demo.name === name) ++k;
  return k === 1 ? name : `${k}/${name}`;
}

function addFiles(files) {
  if (files.length === 0) return;
  const added = [];
  for (const file of files) {
    const demo = { file, name: file.name, path: pathFor(file.name), line: null, facts: null, report: null };
    demos.push(demo);
    added.push(demo);
    addRow(demo);
  }
  tool.setFiles(demos.map(({ path, file }) => ({ path, file })));
  $("list").hidden = false;
  fillAppendChoices();
  if (files.length === 1) {
    choose(added[0]).then(() => listDemos(added), () => {});
  } else {
    listDemos(added);
  }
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
  const expected = list.reduce((sum, demo) => sum + demo.file.size, 0);
  try {
    await tool.run({ args: [...LIST_OPTIONS, ...list.map((demo) => demo.path)], cwd: DEMOS }, expected, takeLines,
                   list);
    say(`${demos.length === 1 ? "1 demo" : `${demos.length} demos`} read.`);
  } catch (error) {
    if (!(error instanceof Stopped)) throw error;
    for (const demo of list) if (demo.line === null) markStopped(demo);
    say("Stopped.");
  }
}

function setLine(demo, line) {
  demo.line = line;
  demo.facts = JSON.parse(text(line));
  fillRow(demo);
  if (demo === chosen) showJson(demo);
}

// ---------------------------------------------------------------------------
// The list's rows: what the JSON object says, laid out.

function cell(row, content) {
  const td = document.createElement("td");
  if (content instanceof Node) td.append(content);
  else td.textContent = content;
  row.append(td);
  return td;
}

function addRow(demo) {
  const row = document.createElement("tr");
  const name = document.createElement("button");
  name.type = "button";
  name.className = "name";
  name.textContent = demo.path;
  name.addEventListener("click", () => choose(demo).catch(() => {}));
  cell(row, name);
  for (let i = 0; i < 5; ++i) cell(row, "");
  row.cells[5].textContent = "reading...";
  demo.row = row;
  $("demos").append(row);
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
    mark.title = f.error;
  } else if (f.damage && f.damage.length > 0) {
    mark.textContent = "damage found";
    mark.className = "mark-warn";
    mark.title = f.damage.join("\n");
  } else {
    mark.textContent = "sound";
    mark.className = "mark-good";
    mark.title = "";
  }
}

function markStopped(demo) {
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
  for (const other of demos) other.row.classList.toggle("chosen", other === demo);
  $("chosen").hidden = false;
  $("chosen-name").textContent = demo.path;
  $("edit-output").hidden = true;
  $("edit-result").hidden = true;
  fillAppendChoices();
  showJson(demo);
  showPicture(null);
  if (demo.report === null) {
    $("report").textContent = "Reading...";
    say(`Reading ${demo.path}...`);
    try {
      const run = await tool.run({ args: [...REPORT_OPTIONS, demo.path], cwd: DEMOS }, demo.file.size, null,
                                 [demo]);
      demo.report = text(run.output);
      say(`${demo.path} read.`);
    } catch (error) {
      if (!(error instanceof Stopped)) throw error;
      if (chosen === demo) $("report").textContent = "Stopped.";
      if (demo.line === null) markStopped(demo);
      say("Stopped.");
      throw error;
    }
  }
  if (chosen === demo) $("report").textContent = demo.report;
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
    k.textContent = JSON.stringify(key);
    head.append(k, ": ");
  }
  const comma = last ? "" : ",";
  const entries = value !== null && typeof value === "object"
    ? (Array.isArray(value) ? value.map((v) => [null, v]) : Object.entries(value))
    : null;
  if (entries === null || entries.length === 0) {
    const leaf = document.createElement("div");
    leaf.append(head, JSON.stringify(value) + comma);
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

// The chosen demo's timeline picture, where the tool draws one.
function showPicture(svg) {
  $("picture").hidden = svg === null;
  $("picture-box").replaceChildren();
}

// ---------------------------------------------------------------------------
// Downloads.

function offer(link, name, blob) {
  if (link.href.startsWith("blob:")) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.textContent = `Download ${name}`;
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
  const run = await tool.run({ args: ["-dump", demo.path], cwd: DEMOS }, demo.file.size);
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
  say(`Editing ${demo.path}...`);
  $("edit-result").hidden = true;
  try {
    const run = await tool.run({ cwd: EDITS, collect: `${EDITS}/${download}`, ...request }, expected);
    showEditOutput(text(run.output));
    if (run.status === 0 && run.file !== null) {
      offer($("edit-download"), download, new Blob([run.file], { type: "application/octet-stream" }));
      $("edit-result").hidden = false;
      say(`${download} is ready to download.`);
    } else {
      say("The edit was refused; nothing was made.");
    }
  } catch (error) {
    if (!(error instanceof Stopped)) throw error;
    say("Stopped.");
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
    option.textContent = demo.path;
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
  const drop = $("drop"), choose = $("choose");
  drop.addEventListener("click", () => choose.click());
  drop.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      choose.click();
    }
  });
  choose.addEventListener("change", () => {
    addFiles([...choose.files]);
    choose.value = "";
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
  $("stop").addEventListener("click", () => tool.stop());
  $("clear").addEventListener("click", () => {
    tool.stop();
    demos.length = 0;
    chosen = null;
    tool.setFiles([]);
    $("demos").replaceChildren();
    $("list").hidden = true;
    $("chosen").hidden = true;
    say("");
  });
  $("download-jsonl").addEventListener("click", () => downloadJsonLines().catch(() => {}));
  $("download-dump").addEventListener("click", async () => {
    const demo = chosen;
    const dump = await dumpText(demo).catch(() => null);
    if (dump !== null) download(`${baseName(demo.name)}.txt`, new Blob([dump], { type: "text/plain" }));
  });
  $("fill-text").addEventListener("click", async () => {
    const demo = chosen;
    const dump = await dumpText(demo).catch(() => null);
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
