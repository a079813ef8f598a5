'use strict';
// node floor.js IMAGE: stamps the KR8 code as MVMODAL does, in a plain node
// script, making MVMODAL's file calls itself and nothing more: the look,
// the open for reading and writing (never creating), the open file's size,
// the read of the old field, the write at the field, the flush, the close.
const fs = require('node:fs');

const image = process.argv[2];
if (!fs.statSync(image).isFile()) {
    process.exit(1);
}
const fd = fs.openSync(image, fs.constants.O_RDWR);
const field = fs.fstatSync(fd).size - 8;
const old = Buffer.alloc(4);
fs.readSync(fd, old, 0, 4, field);
fs.writeSync(fd, Buffer.from([0xa8, 0, 0, 0]), 0, 4, field);
fs.fdatasyncSync(fd);
fs.closeSync(fd);
