// The reader: a worker of its own that reads the dropped files for the tool's
// worker, ahead of the tool and side by side with it, and hands the bytes on
// (transferred, not copied). It does nothing else, so the browser's replies
// to its reads are taken at once, whatever the tool or the page are busy
// with.
//
// From the page:
//   {type: "port", port}                      the tool's worker, on this port
//   {type: "files", files: [{path, file}]}    the dropped files, as the worker gets them (no
//                                             file: a folder, which is not read)
// From the tool's worker (the port):
//   {type: "read", id, paths, coming, window, first, piece, reads}
//                                             a run's files, in the order the tool opens them;
//                                             coming: the dropped files the worker has, some
//                                             of which may not be here yet
//   {type: "consumed", id, file, position}    the tool is done with everything
//                                             before this file's position
//   {type: "end", id}                         the run ended
//   {type: "forget", paths}                   dropped files let go (after the runs that read them)
// To the tool's worker:
//   {type: "sizes", id, files: [[k, size, at]]}
//                                             the run's k-th file, its size and where it
//                                             starts in the files read, as it is read next
//   {type: "chunks", id, parts: [{file, start, length, bytes}]}
//                                             bytes of the run's files, in order
"use strict";

let port = null;
const dropped = new Map();  // path: File
let run = null;

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === "port") {
    port = message.port;
    port.onmessage = (e) => take(e.data);
  } else if (message.type === "files") {
    for (const f of message.files) dropped.set(f.path, f.file || null);
    if (run !== null) pump(run);
  }
};

function take(message) {
  if (message.type === "forget") {
    for (const path of message.paths) dropped.delete(path);
  } else if (message.type === "read") {
    run = {
      id: message.id,
      paths: message.paths,
      coming: message.coming,
      window: message.window,  // a read starts at most this far ahead of what the tool is done with
      first: message.first,    // the bytes of a run's first read, and of a large file's, at most
      piece: message.piece,    // the bytes of one read at most
      reads: message.reads,    // reads going on side by side, at most
      next: 0,                 // the next file to plan
      at: 0,                   // the bytes of the files planned, one after the other
      files: [],               // each file planned: its File
      base: [],                // and where it starts in the files planned
      pieces: [],              // reads planned, in order: {at, length, parts: [{file, start, length}]}
      group: null,             // the read of small files that the next small file joins
      reading: [],             // reads going on, or done and not handed on, in order
      from: 0,                 // the first file the tool still needs
      done: 0,                 // the tool is done with the bytes before this
    };
    pump(run);
  } else if (run === null || message.id !== run.id) {
    // a run that ended
  } else if (message.type === "consumed") {
    consumed(message.file, message.position);
    pump(run);
  } else if (message.type === "end") {
    run = null;
  }
}

const lastFile = (piece) => piece.parts[piece.parts.length - 1].file;

// The tool is done with everything before `position` in the run's k-th file:
// the files before it are not read, and the window moves on.
function consumed(k, position) {
  if (k > run.from) {
    run.from = k;
    run.pieces = run.pieces.filter((piece) => lastFile(piece) >= k);
    if (run.group !== null && lastFile(run.group) < k) run.group = null;
    run.next = Math.max(run.next, k);
  }
  const base = run.base[k];
  run.done = Math.max(run.done, base === undefined ? run.at : base + position);
}

// The next file: its reads planned: a file of `piece` bytes or less whole,
// together with the small files after it up to `piece` bytes in all (one
// read of the archive bench's small demos 4 MiB at a time measured faster
// than a read of each), a larger one `first` bytes, then `piece` bytes a
// read. The run's first read is of `first` bytes at most: the tool starts
// on it while the others go on. A size of -1: not a dropped file, or a folder;
// the tool says so. False when the file is still on its way.
function plan(current, sizes) {
  const k = current.next;
  const file = dropped.get(current.paths[k]);
  if (file === undefined && dropped.size < current.coming) return false;
  ++current.next;
  if (!file) {
    sizes.push([k, -1, 0]);
    return true;
  }
  const size = file.size;
  current.files[k] = file;
  current.base[k] = current.at;
  sizes.push([k, size, current.at]);
  if (size > current.piece) {
    closeGroup(current);
    for (let start = 0; start < size;) {
      const length = Math.min(start === 0 ? current.first : current.piece, size - start);
      current.pieces.push({ at: current.at + start, length, parts: [{ file: k, start, length }] });
      start += length;
    }
  } else {
    const most = current.at === 0 || (current.group !== null && current.group.at === 0) ? current.first : current.piece;
    if (current.group !== null && current.group.length + size > most) closeGroup(current);
    if (current.group === null) current.group = { at: current.at, length: 0, parts: [] };
    current.group.parts.push({ file: k, start: 0, length: size });
    current.group.length += size;
  }
  current.at += size;
  return true;
}

function closeGroup(current) {
  if (current.group !== null) current.pieces.push(current.group);
  current.group = null;
}

function blobOf(current, piece) {
  const parts = piece.parts.map((part) => {
    const file = current.files[part.file];
    return part.length === file.size ? file : file.slice(part.start, part.start + part.length);
  });
  return parts.length === 1 ? parts[0] : new Blob(parts);
}

// Starts the next read, and the one after it in a task of its own: making a
// read's Blob of many files takes a while, and the reads done meanwhile are
// handed on first.
const nextRead = new MessageChannel();
nextRead.port1.onmessage = () => {
  if (run !== null) pump(run);
};

function pump(current) {
  const sizes = [];
  if (current.reading.length < current.reads) {
    while (current.pieces.length === 0 && current.next < current.paths.length && plan(current, sizes)) {
      // planned one more
    }
    if (current.pieces.length === 0) closeGroup(current);  // the last files, or the last before one on its way
    const piece = current.pieces[0];
    if (piece !== undefined && piece.at < current.done + current.window) {
      current.pieces.shift();
      piece.bytes = undefined;
      blobOf(current, piece).arrayBuffer().then(
        (bytes) => { piece.bytes = bytes; },
        () => { piece.bytes = null; })  // the tool reads it itself, and says why it cannot
        .then(() => handOn(current));
      current.reading.push(piece);
      if (current.reading.length < current.reads) nextRead.port2.postMessage(null);
    }
  }
  if (sizes.length > 0) port.postMessage({ type: "sizes", id: current.id, files: sizes });
}

// The reads done, in order, handed on in one message; the parts of a read
// that failed go with no bytes.
function handOn(current) {
  if (run !== current) return;
  const parts = [];
  const transfer = [];
  while (current.reading.length > 0 && current.reading[0].bytes !== undefined) {
    const piece = current.reading.shift();
    if (lastFile(piece) < current.from) continue;
    let offset = 0;
    for (const part of piece.parts) {
      parts.push({ file: part.file, start: part.start, length: part.length,
                   bytes: piece.bytes === null ? null : new Uint8Array(piece.bytes, offset, part.length) });
      offset += part.length;
    }
    if (piece.bytes !== null) transfer.push(piece.bytes);
  }
  if (parts.length > 0) port.postMessage({ type: "chunks", id: current.id, parts }, transfer);
  pump(current);
}
