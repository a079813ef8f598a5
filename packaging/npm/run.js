'use strict';
// Runs one of the tool's WASI modules under node's own runtime, with the
// arguments as the user typed them, byte for byte, standard output and the
// exit status passed through unchanged. Nothing here prints: node's notice
// that WASI is experimental is held back before node:wasi loads, since the
// tool's output is all there is.

const emit = process.emit;
process.emit = function (name, warning, ...rest) {
    if (name === 'warning' && warning && warning.name === 'ExperimentalWarning') {
        return false;
    }
    return emit.call(this, name, warning, ...rest);
};

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { isMainThread, Worker, workerData } = require('node:worker_threads');

const slash = 0x2f;

// The arguments' bytes. node hands them over decoded as UTF-8, with U+FFFD
// for each byte that is not: on Linux the bytes themselves are in
// /proc/self/cmdline, its last entries, checked against what node made of
// them. Where they cannot be had, an argument that node may have changed
// is marked untrusted, and the module refuses it as a path.
function argumentBytes(args) {
    let entries = null;
    try {
        const cmdline = fs.readFileSync('/proc/self/cmdline');
        const all = [];
        let start = 0;
        for (let i = 0; i < cmdline.length; ++i) {
            if (cmdline[i] === 0) {
                all.push(cmdline.subarray(start, i));
                start = i + 1;
            }
        }
        if (all.length >= args.length) {
            entries = all.slice(all.length - args.length);
            if (!entries.every((bytes, i) => bytes.toString('utf8') === args[i])) {
                entries = null;
            }
        }
    } catch {
        // No /proc: node's own decoding, then.
    }
    return args.map((arg, i) => {
        if (entries) {
            return { bytes: entries[i], trusted: true };
        }
        const bytes = Buffer.from(arg, 'utf8');
        return { bytes, trusted: !arg.includes('\ufffd') && bytes.toString('utf8') === arg };
    });
}

function realpath(bytes) {
    return fs.realpathSync.native(bytes, { encoding: 'buffer' });
}

function join(folder, name) {
    if (folder.length > 0 && folder[folder.length - 1] === slash) {
        return Buffer.concat([folder, name]);
    }
    return Buffer.concat([folder, Buffer.from([slash]), name]);
}

// Where the kernel takes a path: its real path, every symbolic link and
// ".." resolved as the kernel resolves them, so that the module, which
// node's runtime lets resolve ".." only by the text, never meets either.
// A path whose last part is not there yet is that part in its folder's real
// path. Nothing when the kernel cannot resolve it (a folder not there, not
// to be searched, a real path beyond the system's limit): the module then
// gives the path its open error line. exists: whether the whole path was
// found.
function located(bytes) {
    try {
        return { real: realpath(bytes), exists: true };
    } catch (error) {
        if (error.code !== 'ENOENT') {
            return { real: null, exists: false };
        }
    }
    const cut = bytes.lastIndexOf(slash);
    const name = bytes.subarray(cut + 1);
    const text = name.toString('latin1');
    if (text === '' || text === '.' || text === '..') {
        return { real: null, exists: false };
    }
    const folder = cut < 0 ? Buffer.from('.') : cut === 0 ? Buffer.from('/') : bytes.subarray(0, cut);
    try {
        return { real: join(realpath(folder), name), exists: false };
    } catch {
        return { real: null, exists: false };
    }
}

// The one folder the module may reach: the nearest that holds every file
// named that is there, by its real path, whose name node can pass to its
// runtime (UTF-8); one descriptor, however many folders the files are in.
// Null when no file named is there.
function reach(places) {
    let common = null;
    for (const { real, exists } of places) {
        if (!exists) {
            continue;
        }
        const cut = real.lastIndexOf(slash);
        const folder = real.subarray(0, Math.max(cut, 1));
        if (common === null) {
            common = folder;
            continue;
        }
        let same = 0;
        const length = Math.min(common.length, folder.length);
        while (same < length && common[same] === folder[same]) {
            ++same;
        }
        const whole = (at, of) => at === of.length || of[at] === slash;
        if (!(whole(same, common) && whole(same, folder))) {
            same = common.lastIndexOf(slash, same - 1);
        }
        common = common.subarray(0, Math.max(same, 1));
    }
    while (common !== null) {
        const text = common.toString('utf8');
        if (Buffer.from(text, 'utf8').equals(common)) {
            return text;
        }
        common = common.subarray(0, Math.max(common.lastIndexOf(slash), 1));
    }
    return null;
}

// What the module is told in its environment: for each argument, itself
// (MVMODAL_WASI_PATH) and then where the kernel takes it (MVMODAL_WASI_REAL,
// empty for a path to refuse).
function environment(typed, places) {
    const entries = [];
    typed.forEach(({ bytes }, i) => {
        entries.push(Buffer.concat([Buffer.from('MVMODAL_WASI_PATH='), bytes]));
        const real = places[i].real;
        entries.push(Buffer.concat([Buffer.from('MVMODAL_WASI_REAL='), real ?? Buffer.alloc(0)]));
    });
    return entries;
}

// The module's arguments and environment, byte strings handed over as a
// runtime does (args_sizes_get, args_get and the environment's two), but
// the bytes themselves rather than node's decoding of them.
function strings(list, memory) {
    const total = list.reduce((sum, bytes) => sum + bytes.length + 1, 0);
    return {
        sizes(countAt, bytesAt) {
            const view = new DataView(memory().buffer);
            view.setUint32(countAt, list.length, true);
            view.setUint32(bytesAt, total, true);
            return 0;
        },
        get(pointersAt, bytesAt) {
            const view = new DataView(memory().buffer);
            const bytes = new Uint8Array(memory().buffer);
            let at = bytesAt;
            list.forEach((entry, i) => {
                view.setUint32(pointersAt + 4 * i, at, true);
                bytes.set(entry, at);
                bytes[at + entry.length] = 0;
                at += entry.length + 1;
            });
            return 0;
        },
    };
}

// The module, run to its end: its exit status. holding, when given, is
// shared with the thread that takes the signals: its first cell is set
// while the module writes the image (from its first fd_pwrite to its next
// call of any other kind, which comes once the field is whole or undone),
// and that thread waits on it; its second is the signal taken meanwhile,
// which then ends the process before the module makes another call.
function runModule({ module, args, env, folder, holding }) {
    const { WASI } = require('node:wasi');
    const preopens = folder === null ? {} : { [folder]: folder };
    const wasi = new WASI({ version: 'preview1', args: [], env: {}, preopens, returnOnExit: true });
    let instance = null;
    const memory = () => instance.exports.memory;
    const argv = strings(args, memory);
    const environ = strings(env, memory);
    const calls = {
        ...wasi.wasiImport,
        args_sizes_get: argv.sizes,
        args_get: argv.get,
        environ_sizes_get: environ.sizes,
        environ_get: environ.get,
    };
    if (holding) {
        for (const [name, call] of Object.entries(calls)) {
            const writes = name === 'fd_pwrite';
            calls[name] = (...values) => {
                if (writes) {
                    Atomics.store(holding, 0, 1);
                } else if (Atomics.load(holding, 0) === 1) {
                    Atomics.store(holding, 0, 0);
                    Atomics.notify(holding, 0);
                    const signal = Atomics.load(holding, 1);
                    if (signal !== 0) {
                        Atomics.wait(holding, 1, signal);
                    }
                }
                return call(...values);
            };
        }
    }
    instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: calls });
    return wasi.start(instance);
}

// The signals that end a process and that node lets a script take. The
// real-time ones it cannot take end the run at once, even inside the write.
const held = ['SIGHUP', 'SIGINT', 'SIGQUIT', 'SIGTERM', 'SIGUSR2', 'SIGALRM'];

// Ends the process by the signal, as it would have ended without a handler.
function endBy(signal) {
    process.removeAllListeners(signal);
    process.kill(process.pid, signal);
}

// tool: the module's name. A module that writes runs in a worker, so that
// a signal is taken at once, unless the module is inside its write: then
// just after it, as the native tools hold the signals over the write.
module.exports = function run(tool) {
    const args = process.argv.slice(2);
    const typed = argumentBytes(args);
    const places = typed.map(({ bytes, trusted }) =>
        trusted ? located(bytes) : { real: null, exists: false });
    const module = new WebAssembly.Module(fs.readFileSync(path.join(__dirname, `${tool}.wasm`)));
    const job = {
        module,
        args: [Buffer.from(tool), ...typed.map(({ bytes }) => bytes)],
        env: environment(typed, places),
        folder: reach(places),
    };
    if (!WebAssembly.Module.imports(module).some(({ name }) => name === 'fd_pwrite')) {
        process.exitCode = runModule(job);
        return;
    }
    const holding = new Int32Array(new SharedArrayBuffer(8));
    for (const signal of held) {
        process.on(signal, () => {
            Atomics.store(holding, 1, os.constants.signals[signal]);
            const waited = Atomics.waitAsync(holding, 0, 1);
            if (!waited.async) {
                endBy(signal);
            } else {
                waited.value.then(() => endBy(signal));
            }
        });
    }
    // A worker cannot start in a folder deeper than the system lets a
    // process name (getcwd fails): every path there has been refused above,
    // and the module needs no folder of its own.
    try {
        process.cwd();
    } catch {
        process.chdir('/');
    }
    const worker = new Worker(__filename, { workerData: { ...job, holding } });
    worker.on('message', (status) => {
        process.exitCode = status;
    });
    worker.on('error', () => {
        process.exitCode = 1;
    });
};

if (!isMainThread) {
    const { parentPort } = require('node:worker_threads');
    parentPort.postMessage(runModule(workerData));
}
