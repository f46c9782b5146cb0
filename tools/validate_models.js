// One line per model: errors, warnings, infos and hints from the glTF validator,
// then the first few messages of a file that has errors. Exit 1 on any error.
const fs = require("fs");
const path = require("path");
const validator = require("gltf-validator");

async function main(files) {
    let failed = 0;
    for (const file of files) {
        const name = path.basename(file);
        let report;
        try {
            report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {uri: name, maxIssues: 50});
        } catch (e) {
            console.log(`${name}: could not be validated: ${e}`);
            failed++;
            continue;
        }
        const i = report.issues;
        console.log(`${name}: ${i.numErrors} errors, ${i.numWarnings} warnings, ${i.numInfos} infos, ` +
                    `${i.numHints} hints (validator ${report.validatorVersion})`);
        for (const m of i.messages) {
            if (m.severity > 1) continue;  // infos and hints are listed in the counts only
            const kind = m.severity === 0 ? "error" : "warning";
            console.log(`    ${kind} ${m.code} ${m.pointer || ""}: ${m.message}`);
        }
        if (i.numErrors > 0) failed++;
    }
    if (failed) {
        console.log(`${failed} of ${files.length} models failed validation`);
        process.exit(1);
    }
    console.log(`${files.length} models, 0 errors`);
}

main(process.argv.slice(2));
