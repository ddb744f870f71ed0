// The worker that runs the tool: the program the command line runs, built for
// WebAssembly; emscripten's runtime follows this script in the same file
// (build-web/tikvor.js). The page hands it the compiled module, the dropped
// files and argument lists; the worker runs the tool's own entry on them, as
// the command line would, and hands back what each run prints and the demo
// an edit writes. Nothing here reads a demo.
//
// From the page:
//   {type: "start", module, port}             the compiled module; the reader (reader.js) on the port
//   {type: "files", files: [{path, file}]}    dropped files, added at /demos/path; a path
//                                             that is there already takes the new file (the
//                                             same file read again as it is now); without
//                                             a file, a folder: an empty folder at the path
//   {type: "forget", paths}                   dropped files let go, once the runs asked for
//                                             before have ended (the reader is told then)
//   {type: "run", id, args, cwd, copies, links, texts, collect, collectAt, feed}
//       copies: [[from, to]]: files copied into memory first (an edit writes
//       its demo in place); links: [[target, name]]: symbolic links made
//       first; texts: [[name, bytes]]: files written first; collect: the
//       file whose bytes the run hands back when it ends with status 0
//       (collectAt: with one of these statuses instead: -diff's 1 is
//       "they differ", its picture written);
//       feed: the paths of the dropped files the run reads, in order, for
//       the reader to read ahead. A text may be a Blob (a text file), read
//       here.
// To the page:
//   {type: "ready", feeds}                    feeds: the reader reads for the runs
//   {type: "output", id, bytes}               standard output, as it comes
//   {type: "read", id, bytes}                 bytes read from the dropped files
//   {type: "done", id, status, errors, file, unreadable, failure, fault}
//       errors: standard error; unreadable: [[path, reason]], the dropped
//       files that could not be read (the tool was told so, as a failed read,
//       and says so itself); failure: why a step before the tool's run
//       failed (the tool did not run); fault: why the tool's run broke off
//       (the worker is not to run the tool again).
// Every run ends with "done", whatever fails in it, and the runs after it
// go on.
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
  let reader = null;         // the reader's port

  Module.instantiateWasm = (imports, receive) => {
    pendingModule = { imports: imports, receive: receive };
    return {};
  };

  Module.onRuntimeInitialized = () => {
    keepNamesRight();
    openStandardOutput();
    WORKERFS.stream_ops.read = readFile;
    countMemoryFiles();
    FS.mkdir(DEMOS);
    FS.mkdir(EDITS);
    FS.mount(WORKERFS, {}, DEMOS);
    droppedRoot = FS.lookupPath(DEMOS).node;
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

  // The bytes the tool reads from and writes to the files in memory (an
  // edit's copy of its demo, the new demo) count as read, for the progress.
  function countMemoryFiles() {
    const ops = MEMFS.ops_table.file.stream;  // what each file in memory takes
    for (const name of ["read", "write"]) {
      const op = ops[name];
      ops[name] = (stream, buffer, offset, length, position, canOwn) => {
        const count = op(stream, buffer, offset, length, position, canOwn);
        if (run !== null && run.counting) {
          run.read += count;
          reportNow();
        }
        return count;
      };
    }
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
  const mounted = [];       // the file nodes in the order mounted
  const place = new Map();  // file node: its index in mounted

  // A dropped file that the browser cannot read (removed or changed since it
  // was dropped, a folder's entry, no permission): the read fails as a
  // read of the disk would, with EIO, and the run says which file it was.
  const EIO = 29;

  function readBlob(blob, node) {
    let bytes;
    try {
      bytes = new Uint8Array(WORKERFS.reader.readAsArrayBuffer(blob));
    } catch (error) {
      if (node !== undefined && run !== null) run.unreadable.set(pathOf.get(node), error.name || String(error));
      throw new FS.ErrnoError(EIO);
    }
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
      keep(node, position, readBlob(node.contents.slice(position, Math.min(node.size, position + READ_AHEAD)), node));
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
    let bytes;
    try {
      bytes = readBlob(new Blob(group.map((other) => other.contents)));
    } catch (error) {
      // One of them cannot be read: this file is read alone.
      keep(node, 0, readBlob(node.contents, node));
      return;
    }
    let at = 0;
    for (const other of group) {
      keep(other, 0, bytes.subarray(at, at + other.size));
      at += other.size;
    }
  }

  // Where the browser has JavaScript Promise Integration (WebAssembly.Suspending),
  // the reader (reader.js, a worker of its own) reads a run's files ahead of
  // the tool and side by side with it and sends them here (a "feed"): the
  // files one after the other in reads of FEED_PIECE bytes at most (a small
  // file whole, many small files in one read; a larger one FEED_FIRST bytes
  // first, so that the tool starts early), FEED_READS reads side by side,
  // each starting less than FEED_WINDOW bytes ahead of what the tool is done
  // with (so the feed holds at most FEED_WINDOW + FEED_PIECE bytes). The
  // tool's look at a file's size and its reads that come before their bytes
  // wait for them, the tool's stack suspended; a read that the feed will not
  // bring soon (a large demo's last byte, read first) is read here at once.
  const SUSPENDING = typeof WebAssembly.Suspending === "function";
  const FEED_FIRST = 1 << 20;
  const FEED_PIECE = 4 << 20;
  const FEED_READS = 8;
  const FEED_WINDOW = 48 << 20;
  let feeds = false;  // main can suspend: the runs take feeds

  class Feed {
    constructor(id, paths) {
      this.id = id;
      this.nodes = paths.map((path) => dropped.get(path) || null);  // null: no such file
      this.files = [];      // the k-th file as the reader reads it: {size, at, failed}; `at` its first
                            // byte's offset in the feed (the files read, one after the other)
      this.chunks = [];     // [{file, start, bytes}] as they came
      this.front = 0;       // the feed's bytes that came
      this.done = 0;        // the feed's bytes the tool is done with
      this.current = 0;     // the file the tool reads
      this.waiting = null;  // {ready, resolve}: the tool waits until ready()
      // The page hands the reader the files it hands the worker, on a way of
      // their own: the reader waits for those that have not come yet.
      reader.postMessage({ type: "read", id, paths, coming: dropped.size, window: FEED_WINDOW,
                           first: FEED_FIRST, piece: FEED_PIECE, reads: FEED_READS });
    }

    end() {
      reader.postMessage({ type: "end", id: this.id });
    }

    // The reader's word on the files it reads next: their sizes (-1: not one
    // it can read, the tool reads it itself) and where they start in the feed.
    takeSizes(files) {
      for (const entry of files) {
        const k = entry[0], size = entry[1], at = entry[2];
        this.files[k] = { size, at, failed: size < 0 };
        if (k === this.current) this.done = Math.max(this.done, at);  // the tool has come to it
      }
      this.wake();
    }

    // Parts of files, in order; a part without bytes could not be read there.
    takeChunks(parts) {
      for (const part of parts) {
        const file = this.files[part.file];
        if (part.bytes === null) file.failed = true;
        else this.chunks.push({ file: part.file, start: part.start, bytes: part.bytes });
        this.front = file.at + part.start + part.length;
        run.read += part.length;
      }
      this.wake();
    }

    wake() {
      if (this.waiting !== null && this.waiting.ready()) {
        const waiting = this.waiting;
        this.waiting = null;
        waiting.resolve();
      }
    }

    until(ready) {
      return new Promise((resolve) => { this.waiting = { ready, resolve }; });
    }

    // The tool is done with the bytes before `position` in the k-th file.
    consume(k, position) {
      const file = this.files[k];
      const done = file === undefined ? this.front : file.at + position;
      if (k === this.current && done <= this.done) return;
      this.current = k;
      this.done = Math.max(this.done, done);
      reader.postMessage({ type: "consumed", id: this.id, file: k, position });
    }

    // The tool opens `node` and asks its size: the files before it are done
    // with. A promise of its size when the reader has not come to it yet,
    // else null.
    opening(node) {
      let k = this.current;
      while (k < this.nodes.length && this.nodes[k] !== node) ++k;
      if (k === this.nodes.length) return null;
      if (k > this.current) {
        this.chunks = this.chunks.filter((chunk) => chunk.file >= k);
        this.consume(k, 0);
      }
      if (this.files[k] !== undefined) return null;
      return this.until(() => this.files[k] !== undefined);
    }

    // A promise of the bytes at `position` to `end` in `node` when the feed
    // brings them soon, else null: the read that holds the last byte wanted
    // (one that starts at its file's first byte or before, or a larger
    // file's own read of it) is sure to come when it starts within the
    // window.
    wait(node, position, end) {
      const file = this.files[this.current];
      if (this.nodes[this.current] !== node || file === undefined || file.failed) return null;
      const last = Math.min(end, file.size);
      if (position >= last) return null;
      let start = 0, length = file.size;
      if (file.size > FEED_PIECE && last > FEED_FIRST) {
        start = FEED_FIRST + Math.floor((last - 1 - FEED_FIRST) / FEED_PIECE) * FEED_PIECE;
        length = FEED_PIECE;
      } else if (file.size > FEED_PIECE) {
        length = FEED_FIRST;
      }
      const needed = file.at + Math.min(file.size, start + length);
      if (needed <= this.front || file.at + start >= this.done + FEED_WINDOW) return null;
      return this.until(() => this.front >= needed || file.failed);
    }

    // The chunk holding `position` in `node`, read for `length` bytes; the
    // chunks before it are done with. A read of the last byte alone moves
    // nothing on: the classic layouts read it before the rest.
    chunkAt(node, position, length) {
      if (this.nodes[this.current] !== node) return undefined;
      const i = this.chunks.findIndex((c) => c.file === this.current && position >= c.start &&
                                            position < c.start + c.bytes.length);
      if (i < 0) return undefined;
      const chunk = this.chunks[i];
      if (i > 0 && !(length === 1 && position === node.size - 1)) {
        this.chunks.splice(0, i);
        this.consume(this.current, chunk.start);
      }
      return chunk;
    }
  }

  // The imports through which the tool asks a file's size and reads a file
  // at an offset: each first waits for the feed where it brings what they
  // need soon.
  function fedStream(fd) {
    const stream = FS.getStream(fd);
    return run !== null && run.feed !== null && stream && stream.node.stream_ops === WORKERFS.stream_ops
      ? stream : null;
  }

  function feedingFstat(fd, buf) {
    const stream = fedStream(fd);
    const wait = stream === null ? null : run.feed.opening(stream.node);
    if (wait === null) return ___syscall_fstat64(fd, buf);
    return wait.then(() => ___syscall_fstat64(fd, buf));
  }

  function feedingPread(fd, iov, iovcnt, offsetLow, offsetHigh, written) {
    const stream = fedStream(fd);
    let wait = null;
    if (stream !== null) {
      let length = 0;
      for (let i = 0; i < iovcnt; ++i) length += HEAP32[(iov + 8 * i + 4) >> 2];
      const position = offsetHigh * 4294967296 + (offsetLow >>> 0);
      wait = run.feed.wait(stream.node, position, position + length);
    }
    if (wait === null) return pread(fd, iov, iovcnt, offsetLow, offsetHigh, written);
    return wait.then(() => pread(fd, iov, iovcnt, offsetLow, offsetHigh, written));
  }

  // The runtime's pread takes the offset's low word alone, as a signed
  // number: a read at 2 GiB or more fails, one at 4 GiB or more reads at the
  // wrong place. This one takes the whole offset.
  function pread(fd, iov, iovcnt, offsetLow, offsetHigh, written) {
    try {
      const stream = SYSCALLS.getStreamFromFD(fd);
      HEAP32[written >> 2] = SYSCALLS.doReadv(stream, iov, iovcnt, offsetHigh * 4294967296 + (offsetLow >>> 0));
      return 0;
    } catch (error) {
      if (!(error instanceof FS.ErrnoError)) throw error;
      return error.errno;
    }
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
        buffer.set(readBlob(node.contents.slice(at, position + length), node), offset + done);
        done = Math.min(length, node.size - position);
        break;
      }
      let kept = run !== null && run.feed !== null ? run.feed.chunkAt(node, at, length - done) : undefined;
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

  // The dropped files, at /demos: the k-th file of a name is k/name (the
  // page names them so), and runs on it take the folder k as theirs.
  let droppedRoot = null;       // the mount's root
  const dropped = new Map();    // path: its node
  const pathOf = new Map();     // node: its path

  function addFiles(files) {
    for (const f of files) {
      const known = dropped.get(f.path);
      if (known !== undefined && f.file) {  // read again
        known.contents = f.file;
        known.size = f.file.size;
        known.timestamp = f.file.lastModified;
        ahead.delete(known);
        continue;
      }
      if (known !== undefined && !FS.isDir(known.mode)) forgetFile(known);  // a folder after all
      const parts = f.path.split("/");
      let parent = droppedRoot;
      for (let i = 0; i < parts.length - 1; ++i) {
        parent = parent.contents[parts[i]] || WORKERFS.createNode(parent, parts[i], WORKERFS.DIR_MODE, 0);
      }
      const name = parts[parts.length - 1];
      const node = f.file ? WORKERFS.createNode(parent, name, WORKERFS.FILE_MODE, 0, f.file)
                          : parent.contents[name] || WORKERFS.createNode(parent, name, WORKERFS.DIR_MODE, 0);
      dropped.set(f.path, node);
      pathOf.set(node, f.path);
      if (!f.file) continue;
      place.set(node, mounted.length);
      mounted.push(node);
    }
  }

  // Dropped files let go: the page has them no more. The reader, told on
  // its port after the runs that read them, lets them go too.
  function forgetFiles(paths) {
    for (const path of paths) {
      const node = dropped.get(path);
      if (node === undefined) continue;
      if (!FS.isDir(node.mode)) forgetFile(node);
      dropped.delete(path);
    }
    reader.postMessage({ type: "forget", paths: paths });
  }

  // A dropped file's node taken away, for a folder in its place.
  function forgetFile(node) {
    delete node.parent.contents[node.name];
    FS.hashRemoveNode(node);
    const at = place.get(node);
    mounted.splice(at, 1);
    place.delete(node);
    for (let i = at; i < mounted.length; ++i) place.set(mounted[i], i);
    ahead.delete(node);
    pathOf.delete(node);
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

  // Why a step failed, in a few words: the file system's errors carry a
  // number only (emscripten's own numbers).
  const FILE_SYSTEM_ERRORS = { 20: "a file of that name is there already", 29: "a file could not be read",
                               44: "no such file" };
  function reason(error) {
    if (error instanceof FS.ErrnoError) return FILE_SYSTEM_ERRORS[error.errno] || `file system error ${error.errno}`;
    return error && error.message ? error.message : String(error);
  }

  function textBytes(text) {
    return text instanceof Blob ? new Uint8Array(new FileReaderSync().readAsArrayBuffer(text)) : text;
  }

  async function runTool(message) {
    run = { id: message.id, output: [], outputSize: 0, errors: [], read: 0, reported: performance.now(),
            feed: null, unreadable: new Map(), counting: false };
    let file = null;
    let status = 1;
    let failure = null;
    let fault = null;
    try {
      if (feeds && message.feed && message.feed.length > 0) run.feed = new Feed(run.id, message.feed);
      for (const copy of message.copies || []) FS.writeFile(within(copy[1]), FS.readFile(copy[0]), { canOwn: true });
      for (const link of message.links || []) FS.symlink(link[0], within(link[1]));
      for (const text of message.texts || []) FS.writeFile(within(text[0]), textBytes(text[1]));
      FS.chdir(message.cwd || DEMOS);
    } catch (error) {
      failure = reason(error);
    }
    if (failure === null) {
      const stack = stackSave();  // callMain leaves the argument list on the stack
      run.counting = true;
      try {
        status = await callMain(message.args);  // a promise where main may suspend
      } catch (error) {
        fault = reason(error);
      } finally {
        run.counting = false;
        stackRestore(stack);
      }
    }
    try {
      if ((message.collectAt || [0]).includes(status) && fault === null && message.collect) file = FS.readFile(message.collect);
    } catch (error) {
      failure = reason(error);
    }
    if (run.feed !== null) run.feed.end();
    try {
      FS.chdir("/");
      removeEdits(EDITS);
    } catch (error) {
      fault = fault || reason(error);
    }
    ahead.clear();
    handOutput();
    const errors = joined(run.errors);
    postMessage({ type: "read", id: run.id, bytes: run.read });
    const done = { type: "done", id: run.id, status, errors, file, unreadable: [...run.unreadable],
                   failure, fault };
    run = null;
    postMessage(done, file !== null ? [errors.buffer, file.buffer] : [errors.buffer]);
  }

  self.onmessage = (event) => {
    const message = event.data;
    if (message.type === "start") {
      start(message.module, message.port);
    } else if (message.type === "files") {
      addFiles(message.files);
    } else if (message.type === "forget") {
      queue = queue.then(() => forgetFiles(message.paths)).catch(() => {});
    } else {
      queue = queue.then(() => runTool(message)).catch(() => {});  // one run at a time, whatever happens
    }
  };
  let queue = Promise.resolve();

  // What the reader sends for the run going on.
  function fromReader(event) {
    const message = event.data;
    if (run === null || run.feed === null || run.feed.id !== message.id) return;
    if (message.type === "sizes") run.feed.takeSizes(message.files);
    else run.feed.takeChunks(message.parts);
  }

  function start(module, port) {
    reader = port;
    reader.onmessage = fromReader;
    const imports = pendingModule.imports;
    for (const name of Object.keys(imports.a)) {
      if (imports.a[name] === _fd_pread) imports.a[name] = pread;
    }
    if (SUSPENDING) {
      const waiting = new Map([[pread, feedingPread], [___syscall_fstat64, feedingFstat]]);
      for (const name of Object.keys(imports.a)) {
        const wrapper = waiting.get(imports.a[name]);
        if (wrapper === undefined) continue;
        imports.a[name] = new WebAssembly.Suspending(wrapper);
        ++wrapped;
      }
    }
    WebAssembly.instantiate(module, imports).then((instance) => pendingModule.receive(instance, module),
                                                  (error) => postMessage({ type: "broken", reason: reason(error) }));
  }

  // main, through which the tool may suspend: found by the name of its export
  // in the runtime's wrapper, which the optimizer shortens. The runs take
  // feeds when main and the two imports that wait can suspend.
  let wrapped = 0;
  function promisingMain() {
    if (!SUSPENDING || wrapped !== 2) return false;
    const name = /\["asm"\]\["(\w+)"\]/.exec(String(Module._main));
    if (name === null || typeof Module.asm[name[1]] !== "function") return false;
    Module._main = WebAssembly.promising(Module.asm[name[1]]);
    return true;
  }
})();
