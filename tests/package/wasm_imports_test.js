'use strict';
// node wasm_imports_test.js FOLDER TOOLS: the module of each tool of the
// list of tools (TOOLS, one a line, as the WASI build wrote it), as the npm
// package installed it, imports nothing but calls of WASI preview 1, each
// exactly those its tool makes, and exports only what a WASI command does
// (its entry and memory): a C library, or a call pulled in by mistake,
// would show here. A tool whose calls are not given here fails by name.
const fs = require('node:fs');
const path = require('node:path');

// Exactly the calls each tool makes: the look, the open, the size, the
// read, the close, the preopens, the folder it runs in (PWD), the output
// and the arguments for both, and the write and the flush for MVMODAL
// alone.
const both = ['args_sizes_get', 'args_get', 'proc_exit', 'environ_sizes_get', 'environ_get',
    'fd_prestat_get',
    'fd_prestat_dir_name', 'path_filestat_get', 'path_open', 'fd_filestat_get', 'fd_pread',
    'fd_close', 'fd_write', 'poll_oneoff'];
const expected = { MVMODAL: [...both, 'fd_pwrite', 'fd_datasync'], MVSHOW: both };

let failed = false;
const fail = (text) => {
    console.log(`FAIL: ${text}`);
    failed = true;
};
const tools = fs.readFileSync(process.argv[3], 'utf8').split('\n').filter((line) => line !== '');
if (tools.length === 0) {
    fail(`${process.argv[3]} names no tool`);
}
for (const tool of tools) {
    if (!Object.hasOwn(expected, tool)) {
        fail(`${tool}: no calls are given for it here; add its own to expected`);
        continue;
    }
    const module = new WebAssembly.Module(fs.readFileSync(path.join(process.argv[2], `${tool}.wasm`)));
    const imports = WebAssembly.Module.imports(module);
    for (const { module: from, name, kind } of imports) {
        if (from !== 'wasi_snapshot_preview1' || kind !== 'function') {
            fail(`${tool} imports ${kind} ${from}.${name}`);
        }
    }
    const names = imports.map((i) => i.name).sort().join(' ');
    const wanted = [...expected[tool]].sort().join(' ');
    if (names !== wanted) {
        fail(`${tool} imports ${names}, not ${wanted}`);
    }
    const exports = WebAssembly.Module.exports(module).map((e) => `${e.kind} ${e.name}`).sort();
    if (exports.join(', ') !== 'function _start, memory memory') {
        fail(`${tool} exports ${exports.join(', ')}`);
    }
}
if (!failed) {
    console.log(`${tools.join(', ')}: WASI preview 1 alone imported, _start and memory exported`);
}
process.exitCode = failed ? 1 : 0;
