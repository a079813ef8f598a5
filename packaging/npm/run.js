'use strict';
// Runs one of the tool's WASI modules under node's own runtime: the
// arguments, standard output and exit status pass through unchanged, and
// the module may reach only the folders that hold the paths it is given.
// Nothing here prints: node's notice that WASI is experimental is held
// back before node:wasi loads, since the tool's output is all there is.

const emit = process.emit;
process.emit = function (name, warning, ...rest) {
    if (name === 'warning' && warning && warning.name === 'ExperimentalWarning') {
        return false;
    }
    return emit.call(this, name, warning, ...rest);
};

const fs = require('node:fs');
const path = require('node:path');
const { WASI } = require('node:wasi');

// The folder that holds each path, opened for the module under its
// absolute path, and the folder the tool runs in as PWD, against which the
// module makes a relative path absolute the same way (path.resolve), so
// that it finds the path as typed. node follows a symbolic link inside a
// preopen named by a relative path wrongly, inside one named by an absolute
// path rightly. A folder that is not there is left out, and the module
// reports the path.
function folders(paths) {
    const preopens = {};
    for (const typed of paths) {
        const folder = path.resolve(path.dirname(typed));
        if (Object.hasOwn(preopens, folder)) {
            continue;
        }
        try {
            if (fs.statSync(folder).isDirectory()) {
                preopens[folder] = folder;
            }
        } catch {
            // Not there, or not to be looked at: the module says so.
        }
    }
    return preopens;
}

// tool: the module's name; pathsOf: which of the arguments are paths.
// node 18.17 is the first 18 to give node:wasi without a flag and to take
// its version option, which 20 requires.
module.exports = function run(tool, pathsOf) {
    const args = process.argv.slice(2);
    const wasi = new WASI({
        version: 'preview1',
        args: [tool, ...args],
        env: { PWD: process.cwd() },
        preopens: folders(pathsOf(args)),
        returnOnExit: true,
    });
    const module = new WebAssembly.Module(fs.readFileSync(path.join(__dirname, `${tool}.wasm`)));
    const instance = new WebAssembly.Instance(module, {
        wasi_snapshot_preview1: wasi.wasiImport,
    });
    process.exitCode = wasi.start(instance);
};
