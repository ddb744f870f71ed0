// The page: lays out what the tool prints. Every report, check and edit is a
// run of the tool's own program in the worker, with the argument list the
// command line would take; what the page adds is the list, the progress bar
// and the downloads. Set by assemble.py before this script: TIKVOR_VERSION,
// TIKVOR_WORKER (the worker's script), TIKVOR_READER (the reader's script),
// TIKVOR_MODULE (the module, base64), TIKVOR_SCALAR_MODULE (the module built
// without WebAssembly SIMD, base64).
"use strict";

const REPORT_OPTIONS = ["-scan", "-stats", "-lastuse"];
const LIST_OPTIONS = ["-json", "-scan", "-stats", "-lastuse"];
const DEMOS = "/demos";
const EDITS = "/edits";
const EDITABLE_TEXT = 16 << 20;  // a larger text form is offered as a download only
const OUTPUT_PART = 16 << 20;    // a large output is kept as a Blob, made a part of this size at a time

// ---------------------------------------------------------------------------
// The worker, started again when a run is stopped.

class Stopped extends Error {}
// The tool cannot run in this browser: its module does not compile.
class Unrunnable extends Error {}

// The tool's worker (worker.js) and the reader (reader.js), which reads the
// dropped files for it on a channel of their own: neither the page nor the
// tool's work holds the reads up.
class Tool {
  constructor() {
    this.url = URL.createObjectURL(new Blob([TIKVOR_WORKER], { type: "text/javascript" }));
    this.readerUrl = URL.createObjectURL(new Blob([TIKVOR_READER], { type: "text/javascript" }));
    this.scalar = false;  // the module without SIMD runs here
    this.module = compileModule().then((compiled) => {
      this.scalar = compiled.scalar;
      return compiled.module;
    });
    this.unrunnable = null;  // why the tool cannot run here, once known
    this.files = new Map();  // path: {path, file}, what the workers have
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
    this.module.then((module) => worker.postMessage({ type: "start", module, port: channel.port1 }, [channel.port1]),
                     (error) => this.cannotRun(error.message || String(error)));
    this.sendFiles([...this.files.values()]);
  }

  // The module does not compile or start here: every run ends at once, and
  // the page says so.
  cannotRun(why) {
    if (this.unrunnable !== null) return;
    this.unrunnable = why;
    showAlert(`This browser cannot run the tool: ${why}`);
    const runs = [...this.runs.values()];
    this.runs.clear();
    progress.clear();
    for (const run of runs) run.reject(new Unrunnable(why));
  }

  // Posted at once when the worker is ready, so that it starts while the
  // page lays out what it asked for.
  send(message) {
    const worker = this.worker;
    if (this.isReady) worker.postMessage(message);
    else this.ready.then(() => worker.postMessage(message));
  }

  // Dropped files ([{path, file}], no file for a folder), for the runs to
  // come; a path there already takes its new file.
  addFiles(files) {
    for (const f of files) this.files.set(f.path, f);
    this.sendFiles(files);
  }

  // Files removed from the page (demos made here): the worker lets them go
  // once the runs asked for before are done, and tells the reader so.
  forget(paths) {
    for (const path of paths) this.files.delete(path);
    this.send({ type: "forget", paths });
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
  // collect and collectAt (see worker.js); `work` what the progress bar counts: the
  // bytes it reads and writes ({bytes}) or the demos it reports on ({demos}:
  // one line of output each, as -json prints them). `how`: onOutput takes
  // standard output as it comes; reads: the demos it reads through, in
  // order, for the reader; parts: standard output is kept as a Blob made
  // in parts (a Parts), not in memory. A promise of {status, output (bytes
  // or the Blob), errors, file, unreadable, failure, fault} (see worker.js).
  run(request, work, how = {}) {
    if (this.unrunnable !== null) return Promise.reject(new Unrunnable(this.unrunnable));
    const id = this.nextId++;
    const message = { type: "run", id, ...request, feed: (how.reads || []).map((demo) => demo.path) };
    if (how.parts) how.parts.over = () => this.cancel(id);
    return new Promise((resolve, reject) => {
      this.runs.set(id, { resolve, reject, onOutput: how.onOutput, parts: how.parts, output: [], lines: 0, message });
      progress.begin(id, work);
      this.send(message);
    });
  }

  receive(message) {
    if (message.type === "ready") {
      this.feeds = message.feeds;
      this.isReady = true;
      this.started();
      return;
    }
    if (message.type === "broken") {
      this.cannotRun(message.reason);
      return;
    }
    const run = this.runs.get(message.id);
    if (run === undefined) return;
    if (message.type === "output") {
      if (run.parts) run.parts.add(message.bytes);
      else run.output.push(message.bytes);
      for (let at = message.bytes.indexOf(10); at >= 0; at = message.bytes.indexOf(10, at + 1)) ++run.lines;
      progress.count(message.id, run.lines);
      if (run.onOutput) run.onOutput(message.bytes);
    } else if (message.type === "read") {
      progress.read(message.id, message.bytes);
    } else if (message.type === "done") {
      this.runs.delete(message.id);
      progress.end(message.id);
      run.resolve({ status: message.status, output: run.parts ? run.parts.blob() : joined(run.output),
                    errors: message.errors, file: message.file, unreadable: message.unreadable,
                    failure: message.failure, fault: message.fault });
      // A run that broke off may have left the tool's memory in any state:
      // the runs after it go to a worker started again.
      if (message.fault !== null) this.restart();
    }
  }

  // The workers started again, the runs waiting sent to them once more.
  restart() {
    this.worker.terminate();
    this.reader.terminate();
    this.start();
    for (const run of [...this.runs.values()]) this.send(run.message);
  }

  // Ends the run `id` (going on or waiting); the others go on.
  cancel(id) {
    const run = this.runs.get(id);
    if (run === undefined) return;
    this.runs.delete(id);
    progress.end(id);
    run.reject(new Stopped());
    this.restart();
  }

  // Ends the run going on and every one waiting, and forgets the files.
  clear() {
    this.files.clear();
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

// {module, scalar}: the module, or where the browser cannot compile it the
// one without SIMD; a promise that fails where neither compiles.
async function compileModule() {
  try {
    return { module: await WebAssembly.compile(moduleBytes(TIKVOR_MODULE)), scalar: false };
  } catch (error) {
    return { module: await WebAssembly.compile(moduleBytes(TIKVOR_SCALAR_MODULE)), scalar: true };
  }
}

function moduleBytes(base64) {
  const text = atob(base64);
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

// Standard output kept as a Blob made OUTPUT_PART bytes at a time, so that
// an output of many GiB (the text form of a large demo) is never in memory
// at once: the browser keeps a Blob's bytes on disk where they do not fit.
// `limit`: the bytes kept at most; where there are more, or the browser
// cannot keep them, the run is ended (`over`, set by the run) and `failed`
// says why.
class Parts {
  constructor(type, limit) {
    this.type = type;
    this.limit = limit;
    this.over = null;
    this.kept = new Blob([], { type });
    this.pending = [];
    this.pendingSize = 0;
    this.size = 0;
    this.failed = null;
  }

  add(bytes) {
    if (this.failed !== null) return;
    this.size += bytes.length;
    this.pending.push(bytes);
    this.pendingSize += bytes.length;
    if (this.size > this.limit) this.fail(new RangeError("over the limit"));
    else if (this.pendingSize >= OUTPUT_PART) this.flush();
  }

  flush() {
    try {
      this.kept = new Blob([this.kept, ...this.pending], { type: this.type });
    } catch (error) {
      this.fail(error);
    }
    this.pending = [];
    this.pendingSize = 0;
  }

  fail(error) {
    this.failed = error;
    this.pending = [];
    this.kept = new Blob([], { type: this.type });
    if (this.over !== null) this.over(error);
  }

  blob() {
    if (this.failed === null) this.flush();
    return this.kept;
  }
}

const decoder = new TextDecoder();
const text = (bytes) => decoder.decode(bytes);
const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------------------
// The progress bar: the bytes the runs read and write of what they are to
// read and write (an edit's copy of the demo, the tool's reads of it and its
// writes), or the demos reported on of those asked for.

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
    $("bar-text").textContent = asked > 0 ? `${counted} of ${demoCount(asked)}`
                              : bytes > 0 ? `${Math.floor(part * 100)} % of ${size(bytes)}` : "";
  },
};

function size(bytes) {
  if (bytes < 1024) return `${bytes} ${bytes === 1 ? "byte" : "bytes"}`;
  if (bytes < 1 << 20) return `${(bytes / 1024).toFixed(1)} KiB`;
  if (bytes < 1 << 30) return `${(bytes / (1 << 20)).toFixed(1)} MiB`;
  return `${(bytes / (1 << 30)).toFixed(1)} GiB`;
}

// "1 demo", "2 demos".
function demoCount(count) {
  return `${count} ${count === 1 ? "demo" : "demos"}`;
}

function say(message) {
  $("status").textContent = shown(message);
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

// Said of a demo's run where the demo is still on the page (not cleared
// away while it ran).
function sayOf(demo, message) {
  if (demos.includes(demo)) say(message);
}

// ---------------------------------------------------------------------------
// The demos dropped, in the order dropped, and those the edits made here
// after them.

const tool = new Tool();
// {file (null for a folder), now (a promise of the file as it is now, from
// what the drop brought; null from the file dialog, where a File stays what
// it was when chosen, and for a demo made here), path,
// name, made (null for a dropped file; for a demo an edit made here
// {from: what it was made from, as the page names it, source: the demo it
// was made from}), edit (its last edit's outcome, see edit()),
// line (the JSON line's bytes), facts, report, row, stopped, unreadable
// (why the browser could not read it), notRead (why it was not read),
// reportNote and pictureNote (why its report or picture was not made)}
const demos = [];
let chosen = null;

// A place of its own in /demos for each file: k/name for the k-th file of
// its name, so that a run on it is given the name itself, in the folder k
// (folderOf): the tool says the name as it was dropped. A place is never
// taken again: a removed demo's file may still be read by a run asked for
// before.
const named = new Map();  // name: the files of that name dropped or made

function pathFor(name) {
  const k = (named.get(name) ?? 0) + 1;
  named.set(name, k);
  return `${k}/${name}`;
}

function folderOf(demo) {
  return `${DEMOS}/${demo.nth}`;
}

// `list` in runs of the tool in one folder each (folderOf), in order: cut
// where the folder changes.
function byFolder(list) {
  const runs = [];
  for (const demo of list) {
    const last = runs.at(-1);
    if (last !== undefined && last[0].nth === demo.nth) last.push(demo);
    else runs.push([demo]);
  }
  return runs;
}

// A name as the tool takes it on its command line for a file: one that
// begins with "-" would be an option.
function arg(name) {
  return name.startsWith("-") ? `./${name}` : name;
}

function sizeOf(demo) {
  return demo.file === null ? 0 : demo.file.size;
}

function newDemo(name, file, now, made = null) {
  const path = pathFor(name);
  // (nth is read after pathFor has counted this file.)
  return { file, now, name, path, nth: named.get(name), made, edit: null, line: null, facts: null, report: null,
           row: null, stopped: false, unreadable: null, notRead: null, reportNote: null, pictureNote: null };
}

// The files are handed to the worker before their rows are made: it starts
// on them while the page lays the list out. `dropped`: [{file, now}] or
// [{folder}] (a folder's name), as a drop brings them.
function addFiles(dropped) {
  if (dropped.length === 0) return;
  const added = dropped.map((d) => newDemo(d.file ? d.file.name : d.folder, d.file || null, d.now || null));
  handOver(added);
  if (added.length === 1) {
    choose(added[0]).then(() => listDemos()).then(() => drawPicture(added[0])).catch(() => {});
  } else {
    listDemos().catch(() => {});
  }
  showRows(added);
}

function handOver(added) {
  demos.push(...added);
  tool.addFiles(added.map((demo) => ({ path: demo.path, file: demo.file })));
}

function showRows(added) {
  addRows(added);
  $("list").hidden = false;
  showSaveAll();
  if (chosen !== null) fillAppendChoices();
}

// The facts of each demo not read yet: one run of -json -scan -stats
// -lastuse over them, one JSON object a line, in order; one such run at a
// time (a second call waits for the run going on, then reads what is left).
// A demo that cannot be read and can be read again as it is now is, once.
let listing = null;  // the run going on: a promise of the demos to read again

async function listDemos() {
  while (listing !== null) await listing;
  let list = demos.filter((demo) => demo.line === null);
  for (let round = 0; list.length > 0 && round < 2; ++round) {
    const run = listOnce(list, round === 0);
    listing = run;
    try {
      list = await run;
    } finally {
      if (listing === run) listing = null;
    }
  }
}

// One run for the demos of each folder (byFolder), all asked for at once:
// the worker runs them one after the other, and the progress counts them
// together.
async function listOnce(list, mayReadAgain) {
  say(`Reading ${list.length === 1 ? "the demo" : demoCount(list.length)}...`);
  let results;
  try {
    results = await Promise.all(byFolder(list).map((group) => tool.run(
      { args: [...LIST_OPTIONS, ...group.map((demo) => arg(demo.name))], cwd: folderOf(group[0]) },
      { demos: group.length }, { onOutput: lineTaker(group), reads: group })));
  } catch (error) {
    for (const demo of list) if (demo.line === null) notRead(demo, error);
    sayOf(list[0], message(error));
    throw error;
  }
  const again = [];
  for (const [path, why] of results.flatMap((result) => result.unreadable)) {
    const demo = list.find((d) => d.path === path);
    if (demo === undefined) continue;
    if (mayReadAgain && await readAsItIsNow(demo)) again.push(demo);
    else cannotRead(demo, why);
  }
  const broken = results.map(runProblem).find((problem) => problem !== null) ?? null;
  for (const demo of list) {
    if (demo.line === null && !again.includes(demo)) notRead(demo, broken ?? "The tool said nothing of it.");
  }
  say(broken !== null ? broken : `${demoCount(demos.length)} read.`);
  return again;
}

// What takes a list run's standard output: a JSON object a line, one for
// each demo of `group` in order.
function lineTaker(group) {
  let pending = new Uint8Array(0);
  let next = 0;
  return (bytes) => {
    const all = new Uint8Array(pending.length + bytes.length);
    all.set(pending);
    all.set(bytes, pending.length);
    let start = 0;
    for (let end = all.indexOf(10); end >= 0 && next < group.length; end = all.indexOf(10, start)) {
      setLine(group[next++], all.slice(start, end + 1));
      start = end + 1;
    }
    pending = all.slice(start);
  };
}

function setLine(demo, line) {
  demo.line = line;
  demo.facts = JSON.parse(text(line));
  demo.stopped = false;
  demo.notRead = null;
  if (demo.row !== null) fillRow(demo);
  if (demo === chosen) showJson(demo);
}

// What a run that did not end as the tool's own ends it says, or null.
function runProblem(result) {
  if (result.failure !== null) return `The run could not start: ${result.failure}.`;
  if (result.fault !== null) return `The tool's run broke off: ${result.fault}.`;
  return null;
}

// What a view shows for a run that did not end.
function message(error) {
  if (error instanceof Stopped) return "Stopped.";
  if (error instanceof Unrunnable) return `This browser cannot run the tool: ${error.message}`;
  return `The run failed: ${error.message || error}`;
}

// ---------------------------------------------------------------------------
// A dropped file that the browser cannot read any more: the game recorded
// over it, it was removed, or it is a folder's entry. The tool refuses it as
// it refuses a file it cannot read; a file dropped (not chosen in the
// dialog) is read again as it is now first, once.

async function readAsItIsNow(demo) {
  if (demo.now === null) return false;
  let file;
  try {
    file = await demo.now();
  } catch (error) {
    return false;
  }
  demo.now = file === FOLDER ? null : demo.now;
  takeFile(demo, file === FOLDER ? null : file);
  return true;
}

// `file` (null: a folder) is the demo from now on: what was read of it is
// forgotten.
function takeFile(demo, file) {
  demo.file = file;
  tool.addFiles([{ path: demo.path, file }]);
  forget(demo);
}

function forget(demo) {
  Object.assign(demo, { line: null, facts: null, report: null, picture: undefined, stopped: false,
                        reportNote: null, pictureNote: null, unreadable: null, notRead: null });
  if (demo.row !== null) fillRow(demo);
  if (demo === chosen) showJson(demo);
}

function cannotRead(demo, why) {
  demo.unreadable = why === "NotFoundError" ? `${label(demo)} is not there any more.`
                                            : `${label(demo)} changed since it was dropped, or cannot be read.`;
  demo.report = null;
  if (demo.line !== null && demo.facts.error === undefined) {
    // Its facts are those of what it was: the list reads it again, and
    // refuses it.
    demo.line = null;
    demo.facts = null;
    listDemos().catch(() => {});
  }
  if (demo.row !== null) fillRow(demo);
  if (demo === chosen) {
    showJson(demo);
    showNote(demo);
  }
}

// `why`: the error that ended its run, or what the page says of it.
function notRead(demo, why) {
  if (why instanceof Stopped) demo.stopped = true;
  else demo.notRead = typeof why === "string" ? why : message(why);
  if (demo.row !== null) fillRow(demo);
  if (demo === chosen) {
    showJson(demo);
    showNote(demo);
  }
}

// A run on dropped files: where the browser cannot read one of them and it
// can be read as it is now, the run is made once more on what it is now.
async function runReading(request, work, how) {
  let result = await tool.run(request, work, how());
  let again = false;
  for (const [path] of result.unreadable) {
    const demo = demos.find((d) => d.path === path);
    if (demo !== undefined && await readAsItIsNow(demo)) again = true;
  }
  if (again) {
    listDemos().catch(() => {});
    result = await tool.run(request, work, how());
  }
  for (const [path, why] of result.unreadable) {
    const demo = demos.find((d) => d.path === path);
    if (demo !== undefined) cannotRead(demo, why);
  }
  return result;
}

// "Read again": a demo stopped, not read, or that could not be read (read
// as it is now, or chosen again in the file dialog where it came from
// there).
async function readAgain(demo) {
  if (demo.unreadable !== null && demo.now === null) {
    choosingAgain = demo;
    $("choose-again").click();
    return;
  }
  if (demo.unreadable === null || !(await readAsItIsNow(demo))) forget(demo);
  readAnew(demo);
}

function readAnew(demo) {
  listDemos().catch(() => {});
  if (demo === chosen) choose(demo).then(() => drawPicture(demo)).catch(() => {});
}
let choosingAgain = null;  // the demo the file dialog chooses a file for

// ---------------------------------------------------------------------------
// The list's rows: what the JSON object says, laid out. The rows of a drop
// are made in one piece, in blocks of ROWS_A_BLOCK (see index.html), and a
// click anywhere on a row is taken by the list.

const ROWS_A_BLOCK = 50;

function addRows(list) {
  for (const demo of list) {
    demo.row = newRow(demo);
    fillRow(demo);
    if (demo === chosen) markChosen(demo);
  }
  // In the order dropped and unfiltered, the new rows go after the others;
  // otherwise they take their places with the next frame.
  if (ordered()) arrangeSoon();
  else placeRows(list);
  showCount();
}

// Each row's demo, which a click on the row finds.
const rowDemos = new WeakMap();

function newRow(demo) {
  const row = document.createElement("tr");
  rowDemos.set(row, demo);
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
  row.cells[0].append(name);
  if (demo.nth > 1) {
    const nth = document.createElement("span");
    nth.className = "nth";
    nth.textContent = nthOfName(demo);
    row.cells[0].append(" ", nth);
  }
  if (demo.made !== null) {
    const remove = document.createElement("button");
    remove.type = "button";
    remove.className = "remove";
    remove.textContent = "Remove";
    remove.setAttribute("aria-label", `Remove ${label(demo)}`);
    const made = document.createElement("span");
    made.className = "made";
    made.append(" made in this page ", remove);
    row.cells[0].append(made);
  }
  return row;
}

// The rows of `list` after those in the list, the last block filled first;
// each block as tall as its rows until the browser lays it out.
function placeRows(list) {
  const rows = list.map((demo) => demo.row);
  let at = 0;
  const last = document.querySelector("#demos > .block:last-child tbody");
  if (last !== null && last.rows.length < ROWS_A_BLOCK) {
    at = ROWS_A_BLOCK - last.rows.length;
    last.append(...rows.slice(0, at));
    last.closest(".block").style.setProperty("--rows", last.rows.length);
  }
  const blocks = document.createDocumentFragment();
  const columns = document.querySelector("table.list colgroup");
  for (; at < rows.length; at += ROWS_A_BLOCK) {
    const block = document.createElement("div");
    block.className = "block";
    const table = document.createElement("table");
    table.className = "list";
    table.setAttribute("role", "presentation");
    const body = document.createElement("tbody");
    body.setAttribute("role", "rowgroup");
    body.append(...rows.slice(at, at + ROWS_A_BLOCK));
    table.append(columns.cloneNode(true), body);
    block.append(table);
    block.style.setProperty("--rows", body.rows.length);
    blocks.append(block);
  }
  $("demos").append(blocks);
  laidOut.push(...list);
}

// ---------------------------------------------------------------------------
// The list's order and filter: a column's heading sorts it by that column,
// again the other way, a third time back to the order dropped; the filter
// shows the rows whose name, version, engine or player colours hold every
// word typed. A row without the column's fact (not read yet, or refused
// before it) stands last either way; rows alike stay in the order dropped.
// The demos themselves (and the JSON Lines) stay in the order dropped.

const collator = new Intl.Collator(undefined, { numeric: true });
const byText = (a, b) => collator.compare(a, b);
const byNumber = (a, b) => a - b;

// For each column: its fact of a demo (null where there is none) and how two
// of them compare.
const ORDERS = {
  name: { of: (demo) => shown(demo.name), compare: byText },
  version: { of: (demo) => demo.facts?.version_byte ?? null, compare: byNumber },
  engine: { of: (demo) => demo.facts?.footer?.recorded_with || null, compare: byText },
  // How many, then their colours.
  players: {
    of: (demo) => (Array.isArray(demo.facts?.players) ? [demo.facts.players.length, demo.facts.players.join(" ")]
                                                       : null),
    compare: (a, b) => a[0] - b[0] || byText(a[1], b[1]),
  },
  length: { of: (demo) => demo.facts?.gametics ?? null, compare: byNumber },
  verdict: { of: (demo) => (demo.facts === null ? null : VERDICTS.indexOf(verdictOf(demo.facts))),
             compare: byNumber },
};

// A read demo's verdict, as its row says it; VERDICTS in the list's order.
const VERDICTS = ["refused", "damage found", "sound"];

function verdictOf(facts) {
  if (facts.error !== undefined) return "refused";
  return facts.damage && facts.damage.length > 0 ? "damage found" : "sound";
}

const listView = { order: null, reverse: false, words: [] };
let laidOut = [];         // the demos whose rows stand in the list, in its order
let arrangeFrame = null;  // the frame asked for by arrangeSoon

function ordered() {
  return listView.order !== null || listView.words.length > 0;
}

// The demos shown (of those with a row), in the list's order.
function shownDemos() {
  const kept = demos.filter((demo) => demo.row !== null && (listView.words.length === 0 || holdsWords(demo)));
  if (listView.order === null) return kept;
  const { of, compare } = ORDERS[listView.order];
  const sign = listView.reverse ? -1 : 1;
  const keyed = kept.map((demo) => ({ demo, key: of(demo) }));
  // (sort is stable: rows alike keep the order dropped.)
  keyed.sort((a, b) => (a.key === null ? (b.key === null ? 0 : 1)
                        : b.key === null ? -1 : sign * compare(a.key, b.key)));
  return keyed.map((k) => k.demo);
}

// What the filter looks in, in lower case, made again when the facts change.
function searched(demo) {
  if (demo.searched === undefined || demo.searched.facts !== demo.facts) {
    const f = demo.facts ?? {};
    const words = [shown(demo.name), f.version ?? "", f.footer?.recorded_with ?? "",
                   ...(Array.isArray(f.players) ? f.players : [])];
    demo.searched = { facts: demo.facts, text: words.join("\n").toLowerCase() };
  }
  return demo.searched.text;
}

function holdsWords(demo) {
  const text = searched(demo);
  return listView.words.every((word) => text.includes(word));
}

// The list laid out again in its order, in blocks from the first, where its
// rows or their order changed (also where demos left it); a focus within it
// is kept.
function arrange() {
  if (arrangeFrame !== null) cancelAnimationFrame(arrangeFrame);
  arrangeFrame = null;
  const list = shownDemos();
  showCount(list.length);
  if (list.length === laidOut.length && list.every((demo, i) => demo === laidOut[i])) return;
  const focused = $("demos").contains(document.activeElement) ? document.activeElement : null;
  $("demos").replaceChildren();
  laidOut = [];
  placeRows(list);
  if (focused !== null && focused.isConnected) focused.focus({ preventScroll: true });
}

// A demo's facts or its rows changed: where the order or the filter may
// take them elsewhere, the list is laid out again with the next frame.
function arrangeSoon() {
  if (ordered() && arrangeFrame === null) arrangeFrame = requestAnimationFrame(arrange);
}

// "12 of 1000 demos": the rows shown of every demo.
function showCount(count = laidOut.length) {
  $("shown-count").textContent = `${count} of ${demoCount(demos.length)}`;
}

// A click on a heading: that column's order, the other way, none.
function sortBy(order) {
  if (listView.order !== order) Object.assign(listView, { order, reverse: false });
  else if (!listView.reverse) listView.reverse = true;
  else Object.assign(listView, { order: null, reverse: false });
  for (const button of document.querySelectorAll("button.sort")) {
    const heading = button.closest("th");
    if (button.dataset.order !== listView.order) heading.removeAttribute("aria-sort");
    else heading.setAttribute("aria-sort", listView.reverse ? "descending" : "ascending");
  }
  arrange();
  document.querySelector("#list .table-wrap").scrollTop = 0;
}

function filterBy(value) {
  const words = value.toLowerCase().split(/\s+/).filter((word) => word !== "");
  listView.words = words;
  arrange();
  document.querySelector("#list .table-wrap").scrollTop = 0;
}

function fillRow(demo) {
  arrangeSoon();
  const cells = demo.row.cells;
  const mark = cells[5];
  if (demo.line === null) {
    for (let i = 1; i < 5; ++i) cells[i].textContent = "";
    if (demo.stopped || demo.notRead !== null) {
      markAgain(mark, demo.stopped ? "stopped" : "not read", "");
    } else {
      mark.textContent = "reading...";
      mark.className = "";
    }
    showReason(demo, demo.notRead ?? "");
    return;
  }
  const f = demo.facts;
  cells[1].textContent = f.version ?? "";
  cells[2].textContent = f.footer && f.footer.recorded_with ? f.footer.recorded_with : "";
  cells[3].textContent = f.players ? f.players.join(" ") : "";
  cells[4].textContent = typeof f.seconds === "number" ? clock(f.seconds) : "";
  const verdict = verdictOf(f);
  if (verdict === "refused" && demo.unreadable !== null) {
    markAgain(mark, "refused", "mark-bad");
    showReason(demo, `${f.error}\n${demo.unreadable}`);
  } else if (verdict === "refused") {
    mark.textContent = "refused";
    mark.className = "mark-bad";
    showReason(demo, f.error);
  } else if (verdict === "damage found") {
    mark.textContent = "damage found";
    mark.className = "mark-warn";
    showReason(demo, f.damage.join("\n"));
  } else {
    mark.textContent = "sound";
    mark.className = "mark-good";
    showReason(demo, "");
  }
}

// Why a demo was refused, was not read, or what damage its scan found,
// under its name.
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

// A verdict with "Read again" after it.
function markAgain(mark, verdict, className) {
  const again = document.createElement("button");
  again.type = "button";
  again.className = "again";
  again.textContent = "Read again";
  mark.replaceChildren(verdict, " ", again);
  mark.className = className;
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
  endComparison();
  // (The row chosen before may be filtered out of the list.)
  if (chosen !== null) unmarkChosen(chosen);
  chosen = demo;
  if (demo.row !== null) markChosen(demo);
  $("chosen").hidden = false;
  $("chosen-name").textContent = label(demo);
  showMade(demo);
  showEdit(demo);
  showEditorSource();
  fillAppendChoices();
  showJson(demo);
  showPicture(demo);
  showNote(demo);
  if (demo.report === null) {
    $("report").textContent = "Reading...";
    say(`Reading ${label(demo)}...`);
    let result;
    try {
      result = await runReading({ args: [...REPORT_OPTIONS, arg(demo.name)], cwd: folderOf(demo) },
                                { bytes: sizeOf(demo) }, () => ({ reads: [demo] }));
    } catch (error) {
      demo.reportNote = message(error);
      if (chosen === demo) $("report").textContent = message(error);
      showNote(demo);
      if (demo.line === null) notRead(demo, error);
      sayOf(demo, message(error));
      throw error;
    }
    const report = text(result.output);
    demo.reportNote = runProblem(result);
    if (demo.reportNote === null && demo.unreadable === null) demo.report = report;
    // A refusal's reason is said, not only shown in the report.
    const refusal = /^Error: .*/m.exec(report);
    const read = refusal === null ? `${label(demo)} read.` : `${label(demo)}: ${refusal[0]}`;
    say(demo.reportNote ?? demo.unreadable ?? read);
    if (chosen === demo) $("report").textContent = report;
    showNote(demo);
    return;
  }
  if (chosen === demo) $("report").textContent = demo.report;
}

function markChosen(demo) {
  demo.row.classList.add("chosen");
  demo.row.querySelector("button.name").setAttribute("aria-current", "true");
}

function unmarkChosen(demo) {
  if (demo.row === null) return;
  demo.row.classList.remove("chosen");
  demo.row.querySelector("button.name").removeAttribute("aria-current");
}

// What a choice in the list shows, brought into view, the focus on its
// heading: the list may stand a screen or more above it.
function showChosen() {
  $("chosen-name").focus({ preventScroll: true });
  $("chosen").scrollIntoView({ block: "start" });
}

// What the page adds to the chosen demo's view: why it could not be read,
// or was not, or why its report or picture was not made, with "Read again".
function showNote(demo) {
  if (demo !== chosen) return;
  const note = demo.unreadable ?? demo.notRead ?? demo.reportNote ?? (demo.stopped ? "Stopped." : null) ??
               demo.pictureNote;
  $("chosen-note").hidden = note === null;
  $("chosen-note-text").textContent = note ?? "";
}

function showJson(demo) {
  const view = $("json");
  view.replaceChildren();
  if (demo.line === null) {
    view.textContent = demo.stopped ? "Stopped." : demo.notRead ?? "Reading...";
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
    let run;
    try {
      run = await runReading({ args: ["-svg", target, arg(demo.name)], cwd: folderOf(demo), collect: target },
                             { bytes: sizeOf(demo) }, () => ({ reads: [demo] }));
    } catch (error) {
      demo.pictureNote = message(error);
      showNote(demo);
      throw error;
    }
    demo.pictureNote = runProblem(run);
    showNote(demo);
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
  const link = $("picture-download");
  $("picture").hidden = picture === null;
  pickOn(demo, picture);
  if (picture === null) {
    withdraw(link);
    return;
  }
  offer(link, pictureName(demo), picture);
  $("picture-image").src = link.href;
  $("picture-image").alt = `The timeline of ${label(demo)}`;
}

// ---------------------------------------------------------------------------
// Two demos compared: -diff's text, its JSON and its picture of both, each a
// run of the tool. Both demos are named as the runs on one demo name them
// where they lie in one folder; otherwise each by its folder and name, from
// /demos. Status 1 is the tool's "they differ", no failure.

let compared = null;  // [a, b] while the comparison is shown

function diffPlace(a, b) {
  if (a.nth === b.nth) return { cwd: folderOf(a), names: [arg(a.name), arg(b.name)] };
  return { cwd: DEMOS, names: [a.path, b.path] };
}

function diffPictureName(a, b) {
  return `${baseName(a.name)}-${baseName(b.name)}.svg`;
}

async function compare(a, b) {
  endComparison();
  compared = [a, b];
  if (chosen !== null) unmarkChosen(chosen);
  chosen = a;
  for (const demo of [a, b]) if (demo.row !== null) markChosen(demo);
  $("chosen").hidden = true;
  $("comparison").hidden = false;
  $("comparison-name").textContent = `${label(a)} and ${label(b)}`;
  $("comparison-note").hidden = true;
  $("diff-report").textContent = "Reading...";
  $("diff-json").replaceChildren();
  delete $("diff-json").dataset.line;
  $("diff-picture").hidden = true;
  withdraw($("diff-picture-download"));
  say(`Comparing ${label(a)} and ${label(b)}...`);
  const { cwd, names } = diffPlace(a, b);
  const target = `${EDITS}/${diffPictureName(a, b)}`;
  const work = { bytes: sizeOf(a) + sizeOf(b) };
  const how = () => ({ reads: [a, b] });
  // The text, then the JSON object with the picture (-json prints no
  // "Done!" after it).
  const runs = [
    { args: ["-diff", ...names], cwd },
    { args: ["-json", "-diff", ...names, "-svg", target], cwd, collect: target, collectAt: [0, 1] },
  ];
  let results;
  try {
    results = [];
    for (const request of runs) results.push(await runReading(request, work, how));
  } catch (error) {
    if (compared === null || compared[0] !== a || compared[1] !== b) throw error;
    $("diff-report").textContent = message(error);
    say(message(error));
    throw error;
  }
  if (compared === null || compared[0] !== a || compared[1] !== b) return;
  const [report, json] = results;
  $("diff-report").textContent = text(report.output);
  const problem = results.map(runProblem).find((p) => p !== null) ?? null;
  $("comparison-note").textContent = problem ?? "";
  $("comparison-note").hidden = problem === null;
  // (A demo that cannot be read is an object too, with its "error".)
  const line = text(json.output);
  let facts;
  try {
    facts = JSON.parse(line);
  } catch {
    facts = undefined;
  }
  if (facts === undefined) {
    $("diff-json").textContent = line;
  } else {
    $("diff-json").append(jsonNode(null, facts, true));
    $("diff-json").dataset.line = line;
  }
  // Drawn where the demos are the same (0) and where they differ (1).
  const svg = json.file ?? null;
  if (svg !== null) {
    const blob = new Blob([svg], { type: "image/svg+xml" });
    const link = $("diff-picture-download");
    offer(link, diffPictureName(a, b), blob);
    $("diff-picture-image").src = link.href;
    $("diff-picture-image").alt = `The timelines of ${label(a)} and ${label(b)}`;
    $("diff-picture").hidden = false;
  }
  const said = /^(The demos (are the same|differ)|Error: .*)$/m.exec(text(report.output));
  say(problem ?? `${label(a)} and ${label(b)}: ${said !== null ? said[0] : "compared."}`);
}

// Back to one demo: the comparison put away.
function endComparison() {
  if (compared === null) return;
  for (const demo of compared) unmarkChosen(demo);
  compared = null;
  $("comparison").hidden = true;
  withdraw($("diff-picture-download"));
}

function showComparison() {
  $("comparison-name").focus({ preventScroll: true });
  $("comparison").scrollIntoView({ block: "start" });
}

// ---------------------------------------------------------------------------
// Downloads.

// A link that offers nothing: what it held is let go.
function withdraw(link) {
  if (link.href.startsWith("blob:")) URL.revokeObjectURL(link.href);
  link.href = "#";
}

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

// The JSON Lines of every demo, once the list run going on (and one for the
// demos it leaves) has read them.
async function downloadJsonLines() {
  await listDemos();
  if (demos.length === 0 || demos.some((demo) => demo.line === null)) return;
  download("demos.jsonl", new Blob(demos.map((demo) => demo.line), { type: "application/x-ndjson" }));
}

// The chosen demo's text form, as -dump writes it, kept in parts (a Blob):
// {status, text (a Blob), errors}, or {tooLarge} where it is more than
// `limit` bytes or more than the browser keeps (the run is ended there).
async function dumpText(demo, limit) {
  let parts = null;
  try {
    const run = await runReading({ args: ["-dump", arg(demo.name)], cwd: folderOf(demo) }, { bytes: sizeOf(demo) },
                                 () => ({ parts: (parts = new Parts("text/plain", limit)) }));
    return { status: run.status, text: run.output, errors: text(run.errors) + (runProblem(run) ?? "") };
  } catch (error) {
    if (parts !== null && parts.failed !== null) return { tooLarge: true };
    throw error;
  }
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
// (or, for -copy, on the dropped file through a link), its new demo named
// after the demo with what was done. The new demo joins the list as a demo
// made here (see "Demos made here" below), chosen at once where its demo is
// still the chosen one, and every edit applies to it in turn. An edit's
// outcome stays with its demo (demo.edit: {output, made: the demo it made,
// or null}), shown while that demo is chosen.

function newName(demo, what) {
  return `${baseName(demo.name)}-${what}${extension(demo.name)}`;
}

// `from`: what the new demo is said to be made from.
async function edit(demo, request, download, expected, from = label(demo)) {
  say(`Editing ${label(demo)}...`);
  demo.edit = null;
  showEdit(demo);
  let run;
  try {
    run = await runReading({ cwd: EDITS, collect: `${EDITS}/${download}`, ...request }, { bytes: expected },
                           () => ({}));
  } catch (error) {
    demo.edit = { output: message(error), made: null };
    showEdit(demo);
    sayOf(demo, message(error));
    return;
  }
  const problem = runProblem(run);
  const unreadable = demos.filter((d) => d.unreadable !== null && run.unreadable.some(([path]) => path === d.path));
  const notes = [problem, ...unreadable.map((d) => d.unreadable)].filter((note) => note !== null);
  const output = text(run.output) + notes.map((note) => `${note}\n`).join("");
  if (run.status !== 0 || run.file === null || problem !== null) {
    // Why it made nothing, brought into view with its demo's view.
    demo.edit = { output, made: null };
    showEdit(demo);
    say(notes.length > 0 ? notes[0] : "The edit was refused; nothing was made.");
    if (demo === chosen) $("edit-output").scrollIntoView({ block: "nearest" });
    return;
  }
  const made = addMade(demo, download, run.file, from);
  demo.edit = { output, made };
  made.edit = { output, made: null };
  await madeJoins(made, demo === chosen);
}

// The chosen demo's last edit: what the tool printed, and where it made a
// demo other than the chosen one (the chosen demo is the one it was made
// from), that demo's download.
function showEdit(demo) {
  if (demo !== chosen) return;
  const done = demo.edit ?? null;
  const made = done === null ? null : done.made;
  $("edit-output").hidden = done === null;
  $("edit-output").textContent = done === null ? "" : done.output;
  $("edit-result").hidden = made === null;
  if (made !== null) offer($("edit-download"), made.name, made.file);
  else withdraw($("edit-download"));
}

function showEditOutput(message) {
  $("edit-output").textContent = message;
  $("edit-output").hidden = false;
}

// The demo in memory under its own name, where the edit writes it: a copy
// of the dropped file (a folder is linked: the tool refuses it).
function copied(demo) {
  const at = [`${DEMOS}/${demo.path}`, `${EDITS}/${demo.name}`];
  return demo.file === null ? { links: [at] } : { copies: [at] };
}

// The demo copied into memory under its own name, which the edit replaces:
// the copy read, then the tool's read of it and its write.
function inPlace(demo, args, what) {
  const target = newName(demo, what);
  return edit(demo, {
    args: [...args, arg(demo.name)],
    ...copied(demo),
    collect: `${EDITS}/${demo.name}`,
  }, target, 3 * sizeOf(demo));
}

function fillAppendChoices() {
  fillChoices(document.querySelector("#edit-append select"), demos);
  fillChoices($("compare-with"), demos.filter((demo) => demo !== chosen));
}

// A select of demos (`list`), each option's value its place in the list.
function fillChoices(select, list) {
  const kept = select.value;
  select.replaceChildren(...list.map((demo) => {
    const option = document.createElement("option");
    option.value = String(demos.indexOf(demo));
    option.textContent = label(demo);
    return option;
  }));
  if (kept !== "" && list.some((demo) => String(demos.indexOf(demo)) === kept)) select.value = kept;
}

// The values of a form's fields as the tool takes them: a time in a
// gametic field is the gametic it falls in (any other text goes as typed,
// for the tool to take or refuse).
function field(form, name) {
  const typed = form.elements[name].value.trim();
  const time = timeGametic(typed);
  return time === null ? typed : String(time.gametic);
}

const editForms = {
  "edit-view": (demo, form) => inPlace(demo, ["-view", field(form, "player")], `view-${field(form, "player")}`),
  "edit-copy": (demo, form) => {
    const from = field(form, "from"), to = field(form, "to");
    const output = newName(demo, `copy-${from}-${to}`);
    return edit(demo, {
      args: ["-copy", from, to, arg(output), arg(demo.name)],
      links: [[`${DEMOS}/${demo.path}`, `${EDITS}/${demo.name}`]],
    }, output, 2 * sizeOf(demo));
  },
  "edit-cut": (demo, form) => {
    const from = field(form, "from"), to = field(form, "to");
    return inPlace(demo, ["-cut", from, to], `cut-${from}-${to}`);
  },
  "edit-unpause": (demo) => inPlace(demo, ["-unpause"], "unpause"),
  "edit-append": (demo, form) => {
    const second = demos[Number(form.second.value)];
    if (second === undefined) return Promise.resolve();
    const target = newName(demo, `append-${baseName(second.name)}`);
    // The second demo beside the copy under its name; one of the copy's
    // name under its path, k/name (the k-th file of that name).
    const own = second === demo;
    const secondName = own ? demo.name : second.name === demo.name ? second.path : second.name;
    const request = {
      args: ["-append", arg(secondName), arg(demo.name)],
      ...copied(demo),
      links: own ? [] : [[`${DEMOS}/${second.path}`, `${EDITS}/${secondName}`]],
      collect: `${EDITS}/${demo.name}`,
    };
    if (demo.file === null) request.links.push(...copied(demo).links);
    return edit(demo, request, target, sizeOf(demo) + 3 * sizeOf(second));
  },
  "edit-compile": (demo) => {
    const from = editor.source?.demo ?? null;
    const base = editor.source === null ? baseName(demo.name)
               : from !== null ? baseName(from.name) : editor.source.name.replace(/\.txt$/i, "");
    const source = editor.source !== null && from === null ? editor.source.name : `${base}.txt`;
    const output = `${base}-compiled${extension(from !== null ? from.name : demo.name)}`;
    const textOf = editor.file ?? new TextEncoder().encode($("editor").value);
    return edit(demo, {
      args: ["-compile", arg(source), arg(output)],
      texts: [[`${EDITS}/${source}`, textOf]],
    }, output, 0, shown(source));
  },
};

// ---------------------------------------------------------------------------
// Ranges: the copy's and the cut's gametic fields also take a time, the
// gametic it gives shown beside the field; a range chosen on the timeline
// picture, with the pointer or the keyboard, fills them with gametics. The
// tool is given gametic numbers only.

const GAMETICS_PER_SECOND = 35;  // as the reports count them (src/demo/gametic_time.h)

// m:ss, m:ss.cc or h:mm:ss(.cc); one figure after the point is tenths.
const TIME = /^(\d+)(?::([0-5]\d))?:([0-5]\d)(?:\.(\d{1,2}))?$/;

// A time as a gametic field takes it: {gametic, between} (a BigInt, and
// whether the time falls between that gametic and the next: the earlier is
// taken), or null where the text is no time.
function timeGametic(text) {
  const match = TIME.exec(text);
  if (match === null) return null;
  const [, first, minutes, seconds, fraction = ""] = match;
  const allMinutes = minutes === undefined ? BigInt(first) : BigInt(first) * 60n + BigInt(minutes);
  const hundredths = (allMinutes * 60n + BigInt(seconds)) * 100n + BigInt(fraction.padEnd(2, "0"));
  const scaled = hundredths * BigInt(GAMETICS_PER_SECOND);
  return { gametic: scaled / 100n, between: scaled % 100n !== 0n };
}

// Beside a gametic field, what its time gives ("= gametic 1234"); nothing
// beside a number.
function showGametic(input) {
  const time = timeGametic(input.value.trim());
  const g = time?.gametic;
  input.parentElement.querySelector(".is").textContent =
    time === null ? "" : time.between
      ? `= gametic ${g} (the time falls between gametics ${g} and ${g + 1n}; the earlier is taken)`
      : `= gametic ${g}`;
}

const rangeForms = ["edit-copy", "edit-cut"];

// A gametic's time as the reports and the picture write it, to the
// hundredth, cut, not rounded ("2:28.34", "1:15:00.00").
function gameticTime(gametic) {
  const perMinute = 60 * GAMETICS_PER_SECOND;
  const minutes = Math.floor(gametic / perMinute);
  const seconds = Math.floor((gametic % perMinute) / GAMETICS_PER_SECOND);
  const hundredths = Math.floor((gametic % GAMETICS_PER_SECOND) * 100 / GAMETICS_PER_SECOND);
  const two = (n) => String(n).padStart(2, "0");
  const clockMinutes = minutes >= 60 ? `${Math.floor(minutes / 60)}:${two(minutes % 60)}` : String(minutes);
  return `${clockMinutes}:${two(seconds)}.${two(hundredths)}`;
}

// The chosen demo's picture as the tool drew it: its width (the viewBox),
// the plot's left and right and the axis's height (the axis line, which
// runs from PLOT_LEFT to PLOT_RIGHT of src/picture/plot.h), the gametics
// of a column (its description); or null where the picture holds none of
// them. Gametic g stands at left + g * (right - left) / span, span the
// demo's gametics (at least 1), which its JSON gives.
const geometries = new WeakMap();  // a picture's Blob: the promise of its geometry

function pictureGeometry(picture) {
  if (!geometries.has(picture)) geometries.set(picture, picture.text().then((svg) => {
    const doc = new DOMParser().parseFromString(svg, "image/svg+xml");
    const box = (doc.documentElement.getAttribute("viewBox") ?? "").split(/\s+/).map(Number);
    const axis = doc.querySelector("line.axis");
    const column = / of (\d+) gametics? each/.exec(doc.querySelector("desc")?.textContent ?? "");
    if (box.length !== 4 || axis === null || column === null) return null;
    const [left, right, top] = ["x1", "x2", "y1"].map((name) => Number(axis.getAttribute(name)));
    const geometry = { width: box[2], height: box[3], left, right, top, interval: Number(column[1]) };
    return Object.values(geometry).every(Number.isFinite) && right > left ? geometry : null;
  }, () => null));
  return geometries.get(picture);
}

// The range chosen on the shown picture: `from` and `to` (gametics, both
// in it), the keyboard's `marker` and the `start` it set, the `drag` going
// on; `earlier`: the range before the one begun, to go back to.
const picking = { picture: null, demo: null, geometry: null, from: null, to: null, marker: null, start: null,
                  drag: null, earlier: null };

// A new picture shown (or none): nothing chosen on it yet.
function pickOn(demo, picture) {
  if (picking.picture === picture && picking.demo === demo) return;
  Object.assign(picking, { picture, demo, geometry: null, from: null, to: null, marker: null, start: null,
                           drag: null, earlier: null });
  drawPicked();
  $("picture-said").textContent = "";
  if (picture !== null) pictureGeometry(picture).then((geometry) => {
    if (picking.picture === picture) picking.geometry = geometry;
  });
}

// The demo's gametics where a range can be chosen on its picture, else 0.
function pickable() {
  const gametics = picking.demo?.facts?.gametics;
  return picking.geometry !== null && Number.isInteger(gametics) ? gametics : 0;
}

// Where gametic `g` stands on the picture, as a share of its width.
function pictureShare(g) {
  const { width, left, right } = picking.geometry;
  return (left + g * (right - left) / Math.max(1, picking.demo.facts.gametics)) / width;
}

// The gametic under a point `x` pixels from the window's left, within the demo.
function gameticAt(x) {
  const gametics = pickable();
  const { width, left, right } = picking.geometry;
  const image = $("picture-image").getBoundingClientRect();
  const at = (x - image.left) * width / image.width;
  const g = Math.floor((at - left) * Math.max(1, gametics) / (right - left));
  return Math.min(Math.max(g, 0), gametics - 1);
}

// The range and the marker drawn over the picture: the range from its
// first gametic's left to its last one's right, the marker across the
// middle of its gametic, both from the axis down.
function drawPicked() {
  const range = $("picture-selection"), marker = $("picture-marker");
  const shown = picking.geometry !== null && picking.from !== null;
  range.hidden = !shown;
  marker.hidden = picking.geometry === null || picking.marker === null;
  if (picking.geometry === null) return;
  const top = `${(picking.geometry.top / picking.geometry.height) * 100}%`;
  if (shown) {
    const from = pictureShare(picking.from), to = pictureShare(picking.to + 1);
    Object.assign(range.style, { top, left: `${from * 100}%`, width: `${(to - from) * 100}%` });
  }
  if (!marker.hidden) Object.assign(marker.style, { top, left: `${pictureShare(picking.marker + 0.5) * 100}%` });
}

// The range from `a` to `b` (either first) drawn; where `done`, put into
// the copy's and the cut's fields, and said.
function pick(a, b, done) {
  picking.from = Math.min(a, b);
  picking.to = Math.max(a, b);
  drawPicked();
  if (!done) return;
  for (const id of rangeForms) {
    const form = $(id);
    for (const [name, value] of [["from", picking.from], ["to", picking.to]]) {
      form.elements[name].value = String(value);
      showGametic(form.elements[name]);
    }
  }
  $("picture-said").textContent =
    `Gametics ${picking.from} to ${picking.to} chosen (${gameticTime(picking.from)} to ` +
    `${gameticTime(picking.to)}): they are in the fields of Copy and Cut.`;
}

// The keyboard: the marker moved a column a press (ten with Page Up and
// Page Down, to the ends with Home and End), Enter or Space at the start,
// then at the end; Escape lets a range begun go.
function pickByKey(event) {
  const gametics = pickable();
  if (gametics === 0 || event.altKey || event.ctrlKey || event.metaKey) return;
  const column = picking.geometry.interval;
  const at = picking.marker ?? picking.from ?? 0;
  const moves = { ArrowRight: at + column, ArrowLeft: at - column, PageUp: at + 10 * column,
                  PageDown: at - 10 * column, Home: 0, End: gametics - 1 };
  if (event.key in moves) {
    picking.marker = Math.min(Math.max(moves[event.key], 0), gametics - 1);
    if (picking.start !== null) pick(picking.start, picking.marker, false);
    else drawPicked();
    keepInView(pictureShare(picking.marker + 0.5));
    const m = picking.marker;
    $("picture-said").textContent = picking.start === null
      ? `Marker at gametic ${m} (${gameticTime(m)}).`
      : `From gametic ${picking.start} to ${m} (${gameticTime(picking.start)} to ${gameticTime(m)}): ` +
        "Enter or Space ends the range here.";
  } else if (event.key === "Enter" || event.key === " ") {
    if (picking.marker === null) picking.marker = at;
    if (picking.start === null) {
      picking.start = picking.marker;
      picking.earlier = [picking.from, picking.to];
      pick(picking.start, picking.start, false);
      $("picture-said").textContent = `The range starts at gametic ${picking.start} ` +
        `(${gameticTime(picking.start)}): move the marker to its end and press Enter or Space.`;
    } else {
      const start = picking.start;
      picking.start = null;
      pick(start, picking.marker, true);
    }
  } else if (event.key === "Escape" && picking.start !== null) {
    picking.start = null;
    [picking.from, picking.to] = picking.earlier;
    drawPicked();
    $("picture-said").textContent = "The range begun was let go.";
  } else {
    return;
  }
  event.preventDefault();
}

// The picture's box scrolled sideways, where it must, to show the point at
// `share` of the picture's width.
function keepInView(share) {
  const box = $("picture-box");
  const x = share * $("picture-stage").clientWidth;
  if (x < box.scrollLeft || x > box.scrollLeft + box.clientWidth) box.scrollLeft = x - box.clientWidth / 2;
}

// A touch: a finger's drag scrolls the picture, so a range is tapped, its
// start, then its end, as the keyboard sets them.
function pickByTap(g) {
  if (picking.start === null) {
    picking.earlier = [picking.from, picking.to];
    picking.start = g;
    pick(g, g, false);
    $("picture-said").textContent = `The range starts at gametic ${g} (${gameticTime(g)}): tap its end.`;
    return;
  }
  const start = picking.start;
  picking.start = null;
  pick(start, g, true);
}

// The pointer: a drag from one gametic to another (a mouse's or a pen's),
// or a tap (a finger's, which the browser may take to scroll instead).
function wirePicking() {
  const stage = $("picture-stage");
  stage.addEventListener("pointerdown", (event) => {
    if (event.button !== 0 || pickable() === 0) return;
    picking.drag = { id: event.pointerId, anchor: gameticAt(event.clientX), touch: event.pointerType === "touch" };
    if (picking.drag.touch) return;
    stage.setPointerCapture(event.pointerId);
    picking.drag.earlier = [picking.from, picking.to];
    picking.start = null;
    picking.marker = null;
    pick(picking.drag.anchor, picking.drag.anchor, false);
  });
  stage.addEventListener("pointermove", (event) => {
    if (picking.drag?.id === event.pointerId && !picking.drag.touch)
      pick(picking.drag.anchor, gameticAt(event.clientX), false);
  });
  stage.addEventListener("pointerup", (event) => {
    if (picking.drag?.id !== event.pointerId) return;
    const { anchor, touch } = picking.drag;
    picking.drag = null;
    if (touch) pickByTap(gameticAt(event.clientX));
    else pick(anchor, gameticAt(event.clientX), true);
  });
  // The browser took the pointer (a finger, to scroll): the range as it was.
  stage.addEventListener("pointercancel", (event) => {
    if (picking.drag?.id !== event.pointerId) return;
    if (!picking.drag.touch) [picking.from, picking.to] = picking.drag.earlier;
    picking.drag = null;
    drawPicked();
  });
  $("picture-box").addEventListener("keydown", pickByKey);
  for (const id of rangeForms)
    for (const name of ["from", "to"]) $(id).elements[name].addEventListener("input", (event) => showGametic(event.target));
}

// ---------------------------------------------------------------------------
// Demos made here: an edit's new demo as a File (its bytes kept once, by
// the browser, which keeps a large one on disk), handed to the workers as a
// dropped file is, so that every run takes it as one; its download is that
// File. It stays in the list until it is removed, which lets it go
// everywhere: the workers, the list, the views' downloads.

function addMade(source, name, bytes, from) {
  const file = new File([bytes], name, { type: "application/octet-stream" });
  const demo = newDemo(name, file, null, { from, source });
  handOver([demo]);
  return demo;
}

// The new demo in the list, and chosen with its report, JSON and picture
// where `chooseIt`; its download is ready once its row's facts are read.
async function madeJoins(demo, chooseIt) {
  const source = demo.made.source;
  const reportRead = chooseIt ? choose(demo) : null;
  showRows([demo]);
  if (chooseIt) $("made-download").focus();
  try {
    await reportRead;
    await listDemos();
  } catch (error) {
    return;
  }
  sayOf(demo, chooseIt ? `${demo.name} is ready to download.`
                       : `${demo.name} is ready to download with ${label(source)}.`);
  if (chooseIt) drawPicture(demo).catch(() => {});
}

// What the chosen demo's view says of a demo made here: what from, its
// download and Remove.
function showMade(demo) {
  const made = demo.made;
  $("made").hidden = made === null;
  if (made === null) {
    withdraw($("made-download"));
    return;
  }
  $("made-from").textContent = `Made in this page from ${made.from}.`;
  offer($("made-download"), demo.name, demo.file);
  $("remove").setAttribute("aria-label", `Remove ${label(demo)}`);
}

// A demo made here out of the list, let go. Where it was chosen, the demo
// it was made from is chosen (a step back), or the row before it.
function removeMade(demo) {
  const at = demos.indexOf(demo);
  if (at < 0 || demo.made === null) return;
  const wasChosen = demo === chosen;
  const back = demos.includes(demo.made.source) ? demo.made.source : demos[at - 1] ?? demos[at + 1] ?? null;
  const appended = document.querySelector("#edit-append select");
  const second = appended.value === "" ? -1 : Number(appended.value);
  demos.splice(at, 1);
  tool.forget([demo.path]);
  removeRow(demo);
  for (const other of demos) if (other.edit !== null && other.edit.made === demo) other.edit.made = null;
  const name = label(demo);
  // What is left of it may still be named (the editor's source): its name.
  Object.assign(demo, { file: null, made: null, edit: null, line: null, facts: null, report: null, picture: null });
  if (second > at) appended.value = String(second - 1);
  else if (second === at) appended.value = "";
  if (wasChosen && back !== null) {
    choose(back).then(() => drawPicture(back)).catch(() => {});
    showChosen();
  } else if (wasChosen) {
    chosen = null;
    $("chosen").hidden = true;
    endComparison();
    pickOn(null, null);
    for (const link of ["made-download", "edit-download", "picture-download"]) withdraw($(link));
    $("drop").focus();
  } else {
    // A demo compared with the chosen one: the chosen one alone again.
    const one = chosen;
    if (compared !== null && compared.includes(demo)) choose(one).then(() => drawPicture(one)).catch(() => {});
    else if (chosen !== null) {
      showEdit(chosen);
      fillAppendChoices();
    }
    const near = demos[at] ?? demos[at - 1];
    if (near !== undefined) near.row.querySelector("button.name").focus();
  }
  showSaveAll();
  say(`${name} removed.`);
}

// A row out of its block of rows.
function removeRow(demo) {
  const body = demo.row.parentElement;
  demo.row.remove();
  demo.row = null;
  const block = body.closest(".block");
  if (body.rows.length === 0) block.remove();
  else block.style.setProperty("--rows", body.rows.length);
  laidOut = laidOut.filter((shownDemo) => shownDemo !== demo);
  showCount();
}

function showSaveAll() {
  const count = demos.filter((demo) => demo.made !== null).length;
  $("save-all").hidden = count === 0;
  $("save-all-hint").hidden = count === 0;
  $("save-all-hint").textContent = `${demoCount(count)} made in this page`;
}

// "Save all": every demo made here into a folder the user picks, where the
// browser can (the File System Access API), else a download each. A name
// that is in the folder already is not written over: the demo takes the
// name a browser's download would, "run-unpause (1).lmp".
async function saveAll() {
  // (Each as it is now: one removed while they are saved is saved still.)
  const made = demos.filter((demo) => demo.made !== null).map((demo) => ({ name: demo.name, file: demo.file }));
  if (made.length === 0) return;
  let folder = null;
  if (typeof window.showDirectoryPicker === "function") {
    try {
      folder = await window.showDirectoryPicker({ id: "made", mode: "readwrite" });
    } catch (error) {
      if (error.name === "AbortError") {
        say("Nothing was saved.");
        return;
      }
      // (A page where the browser offers no folder: the downloads.)
    }
  }
  if (folder === null) {
    for (const demo of made) download(demo.name, demo.file);
    say(`${demoCount(made.length)} made in this page downloaded.`);
    return;
  }
  let saved = 0;
  for (const demo of made) {
    try {
      await saveInto(folder, demo);
      ++saved;
    } catch (error) {
      say(`${shown(demo.name)} could not be saved in ${shown(folder.name)}: ${error.message || error.name}`);
      return;
    }
  }
  say(`${demoCount(saved)} saved in ${shown(folder.name)}.`);
}

// `demo`: {name, file}.
async function saveInto(folder, demo) {
  for (let n = 0; ; ++n) {
    const name = n === 0 ? demo.name : `${baseName(demo.name)} (${n})${extension(demo.name)}`;
    try {
      await folder.getFileHandle(name);
      continue;  // there already
    } catch (error) {
      if (error.name === "TypeMismatchError") continue;  // a folder of that name
      if (error.name !== "NotFoundError") throw error;
    }
    // Written whole or not at all: the browser writes a file of its own
    // and puts it in place at close(); the empty file made first is taken
    // away again where that fails.
    const handle = await folder.getFileHandle(name, { create: true });
    try {
      const writable = await handle.createWritable();
      await writable.write(demo.file);
      await writable.close();
    } catch (error) {
      await folder.removeEntry(name).catch(() => {});
      throw error;
    }
    return;
  }
}

// ---------------------------------------------------------------------------
// The editor of a text form: its text, where the text came from (a demo's
// text form put there, or a text file), and a text file too long to edit
// (EDITABLE_TEXT), compiled as it is. Edited text is replaced only when the
// user says so, and the page asks before it is left.

const editor = { source: null, filled: "", file: null };  // source: {name, demo} or {name} (a file)

function editedText() {
  const value = $("editor").value;
  return value !== "" && value !== editor.filled;
}

function mayReplaceText() {
  return !editedText() || window.confirm("Replace the text you edited?");
}

function setText(value, source, file = null) {
  $("editor").value = value;
  Object.assign(editor, { source, filled: value, file });
  showEditorSource();
}

function showEditorSource() {
  const source = editor.source;
  $("editor-source").textContent =
    source === null ? ""
    : editor.file !== null ? `${source.name} (${size(editor.file.size)}) is too long to edit here; Compile makes a demo of it as it is.`
    : source.demo ? `The text form of ${label(source.demo)}.` : `From ${source.name}.`;
  $("editor-source").hidden = source === null;
}

async function loadTextFile(file) {
  if (!mayReplaceText()) return;
  if (file.size > EDITABLE_TEXT) {
    setText("", { name: file.name }, file);
    return;
  }
  let value;
  try {
    value = await file.text();
  } catch (error) {
    say(`${file.name} cannot be read.`);
    return;
  }
  setText(value, { name: file.name });
}

function fillText() {
  if (!mayReplaceText()) return Promise.resolve();
  return withDump(EDITABLE_TEXT,
                  () => `The text form is over ${size(EDITABLE_TEXT)}, too long to edit here: download it, edit it, and compile it from a file.`,
                  async (demo, dump) => setText(await dump.text(), { name: demo.name, demo }));
}

function downloadDump() {
  return withDump(Infinity,
                  (demo) => `The text form of ${label(demo)} is too large for this browser: tikvor -dump writes it on the command line.`,
                  (demo, dump) => download(`${baseName(demo.name)}.txt`, dump));
}

// The chosen demo's text form to `use`, or what stood in the way said.
async function withDump(limit, tooLarge, use) {
  const demo = chosen;
  let dump;
  try {
    dump = await dumpText(demo, limit);
  } catch (error) {
    sayOf(demo, message(error));
    return;
  }
  if (dump.tooLarge) say(tooLarge(demo));
  else if (dump.status !== 0) showEditOutput(dump.errors + (await dump.text.text()));
  else await use(demo, dump.text);
}

// A run of a kind at a time: the button is off while its run goes on.
function once(button, work) {
  return async () => {
    if (button.disabled) return;
    button.disabled = true;
    try {
      await work();
    } finally {
      button.disabled = false;
    }
  };
}

// ---------------------------------------------------------------------------
// The page's own alert: the tool cannot run at all.

function showAlert(text) {
  $("alert").textContent = text;
  $("alert").hidden = false;
}

// What a drop brings: files, each with a way to read it again as it is now,
// and folders (by name; the tool refuses them), taken while the drop's
// event lasts. Where the browser has FileSystemHandles (Chromium), each
// item's handle, which costs the drop little (some 10 ms for 1000 files,
// where the entries cost 170 ms) and tells a folder only once it is there:
// a folder is then a file that cannot be read, until its handle says what
// it is. Elsewhere each item's entry (FileSystemEntry).
const FOLDER = Symbol("a folder");

function droppedItems(transfer) {
  const items = [...transfer.items].filter((item) => item.kind === "file");
  const handles = items.length > 0 && typeof items[0].getAsFileSystemHandle === "function";
  if (items.length === 0 || (!handles && typeof items[0].webkitGetAsEntry !== "function")) {
    return [...transfer.files].map((file) => ({ file }));
  }
  const dropped = [];
  for (const item of items) {
    if (handles) {
      const handle = item.getAsFileSystemHandle();
      const file = item.getAsFile();
      if (file !== null) dropped.push({ file, now: () => handle.then((h) => (h.kind === "file" ? h.getFile() : FOLDER)) });
      continue;
    }
    const entry = item.webkitGetAsEntry();
    if (entry !== null && entry.isDirectory) {
      dropped.push({ folder: entry.name });
      continue;
    }
    const file = item.getAsFile();
    if (file === null) continue;
    const now = entry !== null && entry.isFile ? () => new Promise((resolve, reject) => entry.file(resolve, reject))
                                               : null;
    dropped.push({ file, now });
  }
  return dropped;
}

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
    addFiles([...dialog.files].map((file) => ({ file })));
    dialog.value = "";
  });
  $("choose-again").addEventListener("change", (event) => {
    const file = event.target.files[0];
    const demo = choosingAgain;
    event.target.value = "";
    choosingAgain = null;
    if (file === undefined || demo === null || !demos.includes(demo)) return;
    takeFile(demo, file);
    readAnew(demo);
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
      addFiles(droppedItems(event.dataTransfer));
    });
  }
  $("demos").addEventListener("click", (event) => {
    const row = event.target.closest("tr");
    if (row === null) return;
    const demo = rowDemos.get(row);
    if (demo === undefined) return;
    if (event.target.closest("button.again") !== null) {
      readAgain(demo).catch(() => {});
      return;
    }
    if (event.target.closest("button.remove") !== null) {
      removeMade(demo);
      return;
    }
    // Ctrl or Shift: the demo chosen compared with this one.
    if ((event.ctrlKey || event.shiftKey || event.metaKey) && chosen !== null && chosen !== demo &&
        demos.includes(chosen)) {
      compare(compared?.[0] ?? chosen, demo).catch(() => {});
      showComparison();
      return;
    }
    choose(demo).then(() => drawPicture(demo)).catch(() => {});
    showChosen();
  });
  $("compare-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const other = demos[Number($("compare-with").value)];
    if (chosen === null || other === undefined || other === chosen) return;
    compare(chosen, other).catch(() => {});
    showComparison();
  });
  document.querySelector("#list thead").addEventListener("click", (event) => {
    const button = event.target.closest("button.sort");
    if (button !== null) sortBy(button.dataset.order);
  });
  $("filter").addEventListener("input", (event) => filterBy(event.target.value));
  $("read-again").addEventListener("click", () => {
    if (chosen !== null) readAgain(chosen).catch(() => {});
  });
  // The Stop button goes with the work it ends: the focus goes to what the
  // page says of it.
  $("stop").addEventListener("click", () => {
    tool.stop();
    say("Stopped.");
    $("status").focus();
  });
  $("clear").addEventListener("click", () => {
    tool.clear();
    demos.length = 0;
    named.clear();
    chosen = null;
    $("demos").replaceChildren();
    laidOut = [];
    $("filter").value = "";
    listView.words = [];
    $("list").hidden = true;
    $("chosen").hidden = true;
    endComparison();
    pickOn(null, null);
    for (const link of ["made-download", "edit-download", "picture-download"]) withdraw($(link));
    showSaveAll();
    say("");
    $("drop").focus();
  });
  $("download-jsonl").addEventListener("click", () => downloadJsonLines().catch(() => {}));
  $("save-all").addEventListener("click", once($("save-all"), saveAll));
  $("remove").addEventListener("click", () => {
    if (chosen !== null) removeMade(chosen);
  });
  $("download-dump").addEventListener("click", once($("download-dump"), downloadDump));
  $("fill-text").addEventListener("click", once($("fill-text"), fillText));
  $("text-file").addEventListener("change", (event) => {
    const file = event.target.files[0];
    event.target.value = "";  // the same file chosen again is read again
    if (file) loadTextFile(file);
  });
  const textarea = $("editor");
  textarea.addEventListener("input", () => {
    if (editor.file !== null) setText(textarea.value, null);
  });
  textarea.addEventListener("dragover", (event) => {
    event.preventDefault();
    event.stopPropagation();
  });
  textarea.addEventListener("drop", (event) => {
    event.preventDefault();
    event.stopPropagation();
    const file = event.dataTransfer.files[0];
    if (file) loadTextFile(file);
  });
  window.addEventListener("beforeunload", (event) => {
    if (!editedText()) return;
    event.preventDefault();
    event.returnValue = "";
  });
  for (const [id, run] of Object.entries(editForms)) {
    $(id).addEventListener("submit", (event) => {
      event.preventDefault();
      if (chosen !== null) run(chosen, event.target).catch(() => {});
    });
  }
}

wire();
wirePicking();

// ---------------------------------------------------------------------------
// The app. Served from a host, the page names its manifest
// (manifest.webmanifest, beside it: installable, it opens .lmp files) and
// its icon (one of the manifest's), and registers its service worker
// (service-worker.js), which keeps it for the visits without the network.
// Opened from a file:// address it asks for none of them: there is nothing
// there to fetch. Installed, the files it is opened with come into the list
// as if dropped (launchQueue).

function becomeApp() {
  if (location.protocol !== "http:" && location.protocol !== "https:") return;
  for (const [rel, href] of [["manifest", "manifest.webmanifest"], ["icon", "icon-192.png"]]) {
    const link = document.createElement("link");
    link.rel = rel;
    link.href = href;
    document.head.append(link);
  }
  // Where there is none (a host that does not serve it, or a plain http://
  // address other than localhost's) the page works as it does from a file.
  if ("serviceWorker" in navigator) navigator.serviceWorker.register("service-worker.js").catch(() => {});
  if ("launchQueue" in window) {
    window.launchQueue.setConsumer(async (launch) => {
      // A file that cannot be had any more is left out.
      const opened = await Promise.all(launch.files.map((handle) => handle.getFile().then(
        (file) => ({ file, now: () => handle.getFile() }), () => null)));
      addFiles(opened.filter((dropped) => dropped !== null));
    });
  }
}

becomeApp();
