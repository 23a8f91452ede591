// Runs the Khronos glTF validator (npm package gltf-validator, installed by
// scripts/install-gltf-validator) over one .glb or .gltf file and prints its report's counts and
// issues, for the tests:
//   counts errors=E warnings=W infos=I hints=H
//   then one line an issue: severity code pointer message
// Usage: node validate_gltf.js VALIDATOR_DIR FILE
'use strict';
const fs = require('fs');
const path = require('path');

const [folder, file] = process.argv.slice(2);
const validator = require(path.join(folder, 'node_modules', 'gltf-validator'));
validator
    .validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 0,
        externalResourceFunction: (uri) => Promise.reject(new Error('no external resource: ' + uri)),
    })
    .then((report) => {
        const i = report.issues;
        console.log(`counts errors=${i.numErrors} warnings=${i.numWarnings} ` +
                    `infos=${i.numInfos} hints=${i.numHints}`);
        const severities = ['error', 'warning', 'info', 'hint'];
        for (const m of i.messages)
            console.log(`${severities[m.severity]} ${m.code} ${m.pointer || '-'} ${m.message}`);
    })
    .catch((error) => {
        console.error('the validator could not read the file: ' + error);
        process.exit(1);
    });
