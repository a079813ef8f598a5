#!/usr/bin/env node
'use strict';
// MVSHOW ImageFile...: every argument is an image.
require('../lib/run.js')('MVSHOW', (args) => args);
