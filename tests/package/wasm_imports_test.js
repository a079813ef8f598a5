'use strict';
// node wasm_imports_test.js FOLDER: the modules the npm package installed
// import nothing but calls of WASI preview 1, and only those their form
// makes, and export only what a WASI command does (its entry and memory):
// a C library, or a call pulled in by mistake, would show here.
const fs = require('node:fs');
const path = require('node:path');

const made = new Set(['args_sizes_get', 'args_get', 'proc_exit', 'fd_prestat_get',
    'fd_prestat_dir_name', 'path_filestat_get', 'path_open', 'fd_filestat_get', 'fd_pread',
    'fd_pwrite', 'fd_datasync', 'fd_close', 'fd_write', 'poll_oneoff']);
// What a stamp cannot do without.
const stamp = ['path_filestat_get', 'path_open', 'fd_pwrite', 'fd_datasync', 'fd_write',
    'proc_exit', 'args_get'];

let failed = false;
const fail = (text) => {
    console.log(`FAIL: ${text}`);
    failed = true;
};
for (const tool of ['MVMODAL', 'MVSHOW']) {
    const module = new WebAssembly.Module(fs.readFileSync(path.join(process.argv[2], `${tool}.wasm`)));
    const imports = WebAssembly.Module.imports(module);
    for (const { module: from, name, kind } of imports) {
        if (from !== 'wasi_snapshot_preview1' || kind !== 'function' || !made.has(name)) {
            fail(`${tool} imports ${kind} ${from}.${name}`);
        }
    }
    const names = new Set(imports.map((i) => i.name));
    if (tool === 'MVMODAL') {
        for (const name of stamp) {
            if (!names.has(name)) {
                fail(`MVMODAL does not import ${name}`);
            }
        }
    }
    const exports = WebAssembly.Module.exports(module).map((e) => `${e.kind} ${e.name}`).sort();
    if (exports.join(', ') !== 'function _start, memory memory') {
        fail(`${tool} exports ${exports.join(', ')}`);
    }
}
if (!failed) {
    console.log('both modules import WASI preview 1 alone and export _start and memory');
}
process.exitCode = failed ? 1 : 0;
