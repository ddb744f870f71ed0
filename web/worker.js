// The worker that runs the tool: the program the command line runs, built for
// WebAssembly; emscripten's runtime follows this script in the same file
// (build-web/tikvor.js). The page hands it the compiled module, the dropped
// files and argument lists; the worker runs the tool's own entry on them, as
// the command line would, and hands back what each run prints and the demo
// an edit writes. Nothing here reads a demo.
//
// From the page:
//   {type: "start", module}                   the compiled module
//   {type: "files", files: [{path, file}]}    the dropped files, at /demos/path
//   {type: "run", id, args, cwd, copies, links, texts, collect}
//       copies: [[from, to]]: files copied into memory first (an edit writes
//       its demo in place); links: [[target, name]]: symbolic links made
//       first; texts: [[name, bytes]]: files written first; collect: the
//       file whose bytes the run hands back when it ends with status 0.
// To the page:
//   {type: "ready"}
//   {type: "output", id, bytes}               standard output, as it comes
//   {type: "read", id, bytes}                 bytes read from the dropped files
//   {type: "done", id, status, errors, file}  errors: standard error
// In a scope of its own: the runtime around it declares names of its own.
(() => {
  "use strict";
  // (No destructuring in this file: emscripten's optimizer does not read it.)

  const DEMOS = "/demos";   // the dropped files, read-only, never copied
  const EDITS = "/edits";   // a run's own files, in memory
  const OUTPUT_BATCH = 1 << 20;   // standard output is handed on in pieces up to this size
  const REPORT_INTERVAL_MS = 100; // or after this long

  let pendingModule = null;  // the runtime's request for the module
  let run = null;            // the run going on

  Module.instantiateWasm = (imports, receive) => {
    pendingModule = { imports: imports, receive: receive };
    return {};
  };

  Module.onRuntimeInitialized = () => {
    keepNamesRight();
    openStandardOutput();
    WORKERFS.stream_ops.read = readFile;
    FS.mkdir(DEMOS);
    FS.mkdir(EDITS);
    feeds = promisingMain();
    postMessage({ type: "ready", feeds });
  };

  // This runtime's FS.rename leaves a file that it replaces in its table of
  // names, where a lookup finds it again once the new file is removed (and
  // its bytes stay in memory): an edit replaces its demo so, and the next
  // run could not make a file of that name. The replaced file leaves the
  // table here.
  function keepNamesRight() {
    const rename = FS.rename;
    FS.rename = (from, to) => {
      const replaced = FS.analyzePath(to, true).object;
      rename(from, to);
      if (replaced !== null && replaced !== FS.lookupPath(to, { follow: false }).node) FS.hashRemoveNode(replaced);
    };
  }

  // Standard output and standard error as devices that take a run's bytes as
  // the tool writes them (fd 1 and 2 reopened on them).
  function openStandardOutput() {
    const take = (keep) => ({
      open() {},
      close() {},
      write(stream, buffer, offset, length) {
        if (run !== null) keep(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
        return length;
      },
    });
    FS.registerDevice(FS.makedev(64, 0), take((bytes) => {
      run.output.push(bytes);
      run.outputSize += bytes.length;
      if (run.outputSize >= OUTPUT_BATCH) handOutput();
      else reportNow();
    }));
    FS.registerDevice(FS.makedev(64, 1), take((bytes) => run.errors.push(bytes)));
    FS.mkdev("/dev/page-output", FS.makedev(64, 0));
    FS.mkdev("/dev/page-errors", FS.makedev(64, 1));
    FS.close(FS.getStream(1));
    FS.close(FS.getStream(2));
    FS.open("/dev/page-output", "w");  // takes fd 1, the lowest free
    FS.open("/dev/page-errors", "w");  // and fd 2
  }

  // The dropped files are read through a read-ahead: a FileReaderSync read
  // costs about a millisecond whatever its size, some hundred times what the
  // tool's reads of 256 KiB cost the kernel. So each read from a file takes
  // READ_AHEAD bytes at once: a large file's next READ_AHEAD bytes, or a small
  // file whole together with the files mounted after it, as one Blob. The
  // last two such reads are kept (a demo's last byte is read between its
  // first block and the rest).
  const READ_AHEAD = 16 << 20;
  const ahead = new Map();  // file node: [{start, bytes, read}], what was read ahead
  let reads = 0;            // the read-aheads made
  let mounted = [];         // the file nodes in the order mounted
  let place = new Map();    // file node: its index in mounted

  function readBlob(blob) {
    const bytes = new Uint8Array(WORKERFS.reader.readAsArrayBuffer(blob));
    if (run !== null) {
      run.read += bytes.length;
      reportNow();
    }
    return bytes;
  }

  function keep(node, start, bytes) {
    const kept = (ahead.get(node) || []).filter((window) => window.read >= reads - 1);
    kept.push({ start, bytes, read: reads });
    ahead.set(node, kept);
  }

  function readAheadAt(node, position) {
    ++reads;
    for (const other of [...ahead.keys()]) {
      const kept = ahead.get(other).filter((window) => window.read >= reads - 1);
      if (kept.length === 0) ahead.delete(other);
      else ahead.set(other, kept);
    }
    if (position > 0 || node.size >= READ_AHEAD || !place.has(node)) {
      keep(node, position, readBlob(node.contents.slice(position, Math.min(node.size, position + READ_AHEAD))));
      return;
    }
    const group = [];
    let total = 0;
    for (let i = place.get(node); i < mounted.length; ++i) {
      const other = mounted[i];
      if (group.length > 0 && total + other.size > READ_AHEAD) break;
      group.push(other);
      total += other.size;
    }
    const bytes = readBlob(new Blob(group.map((other) => other.contents)));
    let at = 0;
    for (const other of group) {
      keep(other, 0, bytes.subarray(at, at + other.size));
      at += other.size;
    }
  }

  // Where the browser has JavaScript Promise Integration (WebAssembly.Suspending),
  // the page reads the run's files itself, a CHUNK at a time, ahead of the
  // tool and side by side with it, and sends them here (a "feed"); a read of
  // the tool that comes before its bytes waits for them, the tool's stack
  // suspended, instead of reading them here while the tool waits anyway. A
  // read that the feed will not bring soon (a demo's last byte, read first)
  // is read here at once.
  const SUSPENDING = typeof WebAssembly.Suspending === "function";
  let feeds = false;  // main can suspend: the page may send feeds

  class Feed {
    constructor(paths, window) {
      this.window = window;       // bytes the page sends ahead of the tool
      this.base = new Map();      // file node: its first byte's offset in the feed
      let offset = 0;
      for (const path of paths) {
        const node = FS.lookupPath(DEMOS + "/" + path).node;
        if (!this.base.has(node)) this.base.set(node, offset);
        offset += node.size;
      }
      this.chunks = [];           // [{node, start, bytes, at}] as they came, `at` their offset in the feed
      this.front = 0;             // the feed's bytes that came
      this.done = 0;              // the feed's bytes done with: the page sends up to done + window
      this.waiting = null;        // {at, resolve}: a read waits for the feed to come to `at`
    }

    // A read of the page's: the parts of one or more files, one after the other.
    take(message) {
      let offset = 0;
      for (const part of message.parts) {
        const node = FS.lookupPath(DEMOS + "/" + part.path).node;
        const bytes = message.bytes.subarray(offset, offset + part.length);
        this.chunks.push({ node, start: part.start, bytes, at: part.at });
        this.front = part.at + part.length;
        offset += part.length;
      }
      if (run !== null) run.read += message.bytes.length;
      if (this.waiting !== null && this.front >= this.waiting.at) {
        const waiting = this.waiting;
        this.waiting = null;
        waiting.resolve();
      }
    }

    // A promise of the bytes at `position` to `end` in `node` when the feed
    // brings them soon, else null.
    wait(node, position, end) {
      const base = this.base.get(node);
      if (base === undefined || position >= node.size) return null;
      const needed = base + Math.min(end, node.size);
      if (needed <= this.front || needed > this.done + this.window) return null;
      return new Promise((resolve) => { this.waiting = { at: needed, resolve }; });
    }

    // The chunk holding `position` in `node`; the chunks before it are done
    // with, and the page may send as many more.
    chunkAt(node, position) {
      const i = this.chunks.findIndex((c) => c.node === node && position >= c.start &&
                                            position < c.start + c.bytes.length);
      if (i < 0) return undefined;
      const chunk = this.chunks[i];
      if (i > 0) {
        this.chunks.splice(0, i);
        this.done = chunk.at;
        postMessage({ type: "consumed", id: run.id, at: chunk.at });
      }
      return chunk;
    }
  }

  // The import through which the tool reads a file at an offset: first
  // waits for the feed where it brings those bytes soon.
  function feedingPread(fd, iov, iovcnt, offsetLow, offsetHigh, written) {
    const stream = FS.getStream(fd);
    let wait = null;
    if (run !== null && run.feed !== null && stream && stream.node.stream_ops === WORKERFS.stream_ops) {
      let length = 0;
      for (let i = 0; i < iovcnt; ++i) length += HEAP32[(iov + 8 * i + 4) >> 2];
      const position = offsetLow + offsetHigh * 4294967296;
      wait = run.feed.wait(stream.node, position, position + length);
    }
    if (wait === null) return _fd_pread(fd, iov, iovcnt, offsetLow, offsetHigh, written);
    return wait.then(() => _fd_pread(fd, iov, iovcnt, offsetLow, offsetHigh, written));
  }

  function windowAt(node, position) {
    for (const window of ahead.get(node) || [])
      if (position >= window.start && position < window.start + window.bytes.length) return window;
    return undefined;
  }

  function readFile(stream, buffer, offset, length, position) {
    const node = stream.node;
    let done = 0;
    while (done < length && position + done < node.size) {
      const at = position + done;
      if (length - done >= READ_AHEAD) {  // a read as large as the read-ahead: as it is
        buffer.set(readBlob(node.contents.slice(at, position + length)), offset + done);
        done = Math.min(length, node.size - position);
        break;
      }
      let kept = run !== null && run.feed !== null ? run.feed.chunkAt(node, at) : undefined;
      if (kept === undefined) kept = windowAt(node, at);
      if (kept === undefined) {
        readAheadAt(node, at);
        kept = windowAt(node, at);
      }
      const from = at - kept.start;
      const count = Math.min(length - done, kept.bytes.length - from);
      buffer.set(kept.bytes.subarray(from, from + count), offset + done);
      done += count;
    }
    return done;
  }

  function joined(pieces) {
    const size = pieces.reduce((sum, p) => sum + p.length, 0);
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const p of pieces) {
      bytes.set(p, at);
      at += p.length;
    }
    return bytes;
  }

  function handOutput() {
    if (run.outputSize > 0) {
      const bytes = joined(run.output);
      postMessage({ type: "output", id: run.id, bytes }, [bytes.buffer]);
    }
    run.output = [];
    run.outputSize = 0;
  }

  // Hands on what came since the last report, at most every REPORT_INTERVAL_MS.
  function reportNow() {
    const now = performance.now();
    if (now - run.reported < REPORT_INTERVAL_MS) return;
    run.reported = now;
    handOutput();
    postMessage({ type: "read", id: run.id, bytes: run.read });
  }

  function mountFiles(files) {
    if (FS.analyzePath(DEMOS).exists) {
      try {
        FS.unmount(DEMOS);
      } catch (e) {
        // nothing was mounted yet
      }
    }
    FS.mount(WORKERFS, { blobs: files.map((f) => ({ name: f.path, data: f.file })) }, DEMOS);
    mounted = files.map((f) => FS.lookupPath(DEMOS + "/" + f.path).node);
    place = new Map(mounted.map((node, i) => [node, i]));
  }

  function removeEdits(directory) {
    for (const name of FS.readdir(directory)) {
      if (name === "." || name === "..") continue;
      const path = directory + "/" + name;
      if (FS.isDir(FS.lstat(path).mode)) {
        removeEdits(path);
        FS.rmdir(path);
      } else {
        FS.unlink(path);
      }
    }
  }

  // `path`, its folders made first.
  function within(path) {
    const folder = path.slice(0, path.lastIndexOf("/"));
    if (folder !== "" && !FS.analyzePath(folder).exists) FS.mkdirTree(folder);
    return path;
  }

  async function runTool(message) {
    run = { id: message.id, output: [], outputSize: 0, errors: [], read: 0, reported: performance.now(),
            feed: null };
    let file = null;
    let status = 1;
    try {
      if (feeds && message.feed) run.feed = new Feed(message.feed, message.window);
      for (const copy of message.copies || []) FS.writeFile(within(copy[1]), FS.readFile(copy[0]), { canOwn: true });
      for (const link of message.links || []) FS.symlink(link[0], within(link[1]));
      for (const text of message.texts || []) FS.writeFile(within(text[0]), text[1]);
      FS.chdir(message.cwd || DEMOS);
      const stack = stackSave();  // callMain leaves the argument list on the stack
      try {
        status = await callMain(message.args);  // a promise where main may suspend
      } finally {
        stackRestore(stack);
      }
      if (status === 0 && message.collect) file = FS.readFile(message.collect);
    } finally {
      FS.chdir("/");
      ahead.clear();
      removeEdits(EDITS);
      handOutput();
      const errors = joined(run.errors);
      postMessage({ type: "read", id: run.id, bytes: run.read });
      const done = { type: "done", id: run.id, status, errors, file };
      run = null;
      postMessage(done, file !== null ? [errors.buffer, file.buffer] : [errors.buffer]);
    }
  }

  self.onmessage = (event) => {
    const message = event.data;
    if (message.type === "start") {
      start(message.module);
    } else if (message.type === "chunk") {
      if (run !== null && run.id === message.id && run.feed !== null) run.feed.take(message);
    } else {
      // One run at a time, and no new files while one waits for the feed.
      queue = queue.then(() => (message.type === "files" ? mountFiles(message.files) : runTool(message)));
    }
  };
  let queue = Promise.resolve();

  function start(module) {
    const imports = pendingModule.imports;
    if (SUSPENDING) {
      for (const name of Object.keys(imports.a))
        if (imports.a[name] === _fd_pread) imports.a[name] = new WebAssembly.Suspending(feedingPread);
    }
    WebAssembly.instantiate(module, imports).then((instance) => pendingModule.receive(instance, module));
  }

  // main, through which the tool may suspend: found by the name of its export
  // in the runtime's wrapper, which the optimizer shortens.
  function promisingMain() {
    if (!SUSPENDING) return false;
    const name = /\["asm"\]\["(\w+)"\]/.exec(String(Module._main));
    if (name === null || typeof Module.asm[name[1]] !== "function") return false;
    Module._main = WebAssembly.promising(Module.asm[name[1]]);
    return true;
  }
})();
