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
const path = require('node:path');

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
// runtime (UTF-8) and which node may open (a folder above may be one the
// user may only pass through); one descriptor, however many folders the
// files are in. Null when no file named is there.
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
        if (Buffer.from(text, 'utf8').equals(common) && mayOpen(text)) {
            return text;
        }
        if (text === '/') {
            return null;
        }
        common = common.subarray(0, Math.max(common.lastIndexOf(slash), 1));
    }
    return null;
}

function mayOpen(folder) {
    try {
        fs.accessSync(folder, fs.constants.R_OK);
        return true;
    } catch {
        return false;
    }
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

// The signals that end a process and that node lets a script take. The
// real-time ones, which it cannot take, end the run at once even inside
// the write.
const held = ['SIGHUP', 'SIGINT', 'SIGQUIT', 'SIGTERM', 'SIGUSR2', 'SIGALRM'];

// Ends the process by the signal, as it would have ended without a handler.
function endBy(signal) {
    process.removeAllListeners(signal);
    process.kill(process.pid, signal);
}

// The module, run to its end: its exit status. Until the module first
// writes the image (fd_pwrite), a signal ends the run at once, as node
// leaves it. From then on node takes it, and the script, which runs only
// once the module is done, ends the process by it: after the write, and the
// flush and close after it. node cannot block a signal, and a script that
// took one during the write could learn of it only once the module
// returned, so the hold lasts until then.
function runModule({ module, args, env, folder }) {
    const { WASI } = require('node:wasi');
    const start = (preopens) =>
        new WASI({ version: 'preview1', args: [], env: {}, preopens, returnOnExit: true });
    let wasi;
    try {
        wasi = start(folder === null ? {} : { [folder]: folder });
    } catch {
        // The folder went meanwhile, or may no longer be opened: the module
        // reaches no folder, and gives each path its open error line.
        wasi = start({});
    }
    let instance = null;
    const memory = () => instance.exports.memory;
    const argv = strings(args, memory);
    const environ = strings(env, memory);
    let holding = false;
    const pwrite = wasi.wasiImport.fd_pwrite;
    const calls = {
        ...wasi.wasiImport,
        args_sizes_get: argv.sizes,
        args_get: argv.get,
        environ_sizes_get: environ.sizes,
        environ_get: environ.get,
        fd_pwrite: (...values) => {
            if (!holding) {
                holding = true;
                for (const signal of held) {
                    process.on(signal, () => endBy(signal));
                }
            }
            return pwrite(...values);
        },
    };
    instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: calls });
    const status = wasi.start(instance);
    if (holding) {
        // One turn of the loop, in which a signal taken meanwhile reaches
        // its handler: node would otherwise exit without looking.
        setImmediate(() => {});
    }
    return status;
}

// tool: the module's name.
module.exports = function run(tool) {
    const args = process.argv.slice(2);
    const typed = argumentBytes(args);
    const places = typed.map(({ bytes, trusted }) =>
        trusted ? located(bytes) : { real: null, exists: false });
    const module = new WebAssembly.Module(fs.readFileSync(path.join(__dirname, `${tool}.wasm`)));
    process.exitCode = runModule({
        module,
        args: [Buffer.from(tool), ...typed.map(({ bytes }) => bytes)],
        env: environment(typed, places),
        folder: reach(places),
    });
};
