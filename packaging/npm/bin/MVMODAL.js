#!/usr/bin/env node
'use strict';
// MVMODAL ImageFile Model: only the image is a path.
require('../lib/run.js')('MVMODAL', (args) => (args.length === 2 ? [args[0]] : []));
