// The editor grammar of command scripts (editors/vscode/syntaxes/cmsg.tmLanguage.json),
// tokenized by the editor's own TextMate engine (vscode-textmate on the Oniguruma regular
// expressions) over every line of the demo story's scripts, each script from its first line
// with the state carried from line to line as an editor does. Each line is also read by a
// plain scan of its characters, and the actors and commands it names are checked against the
// reference `kelvane-story commands` prints from the game's own tables; the scopes the
// grammar gives must agree: actor tags, commands, strings, numbers, comments, braces.
//   node grammar-over-demo.mjs GRAMMAR DATA_FOLDER COMMANDS_REFERENCE
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';

const require = createRequire(import.meta.url);
const [grammarPath, dataFolder, referencePath] = process.argv.slice(2);
if (!grammarPath || !dataFolder || !referencePath) {
    console.error('usage: node grammar-over-demo.mjs GRAMMAR DATA_FOLDER COMMANDS_REFERENCE');
    process.exit(2);
}

function load(name) {
    try {
        return require(name);
    } catch {
        console.error(`${name} is not installed in tests/editors/node_modules: ` +
                      'run scripts/install-deps --test, which installs the locked versions');
        process.exit(1);
    }
}
const vsctm = load('vscode-textmate');
const oniguruma = load('vscode-oniguruma');

const SCOPE = {
    actor: 'entity.name.type.actor.cmsg',
    command: 'entity.name.function.command.cmsg',
    string: 'string.quoted.double.cmsg',
    number: 'constant.numeric.cmsg',
    comment: 'comment.line.double-slash.cmsg',
    brace: 'punctuation.section.block.cmsg',
};

// The reference: each actor's commands; the characters share one table.
function readReference(text) {
    const commands = new Map();
    let section = null;
    for (const line of text.split('\n')) {
        const heading = /^## (\S+)/.exec(line);
        if (heading) {
            section = heading[1];
            commands.set(section, new Set());
            continue;
        }
        const row = /^\| `([A-Z0-9_]+)`/.exec(line);
        if (row && section) {
            commands.get(section).add(row[1]);
        }
    }
    return commands;
}
const reference = readReference(fs.readFileSync(referencePath, 'utf8'));
assert.ok(reference.get('GAME')?.has('FLAG_SETVALUE'), 'the reference lists the GAME commands');
function knowsCommand(actor, command) {
    const own = reference.get(actor) ?? reference.get('Characters');
    return own !== undefined && own.has(command);
}

// What a line holds, by a scan of its characters: ranges [start, end) of each kind.
function scan(line) {
    const found = { actor: [], command: [], string: [], number: [], comment: [], brace: [] };
    const head = /^(\s*)([A-Z0-9_]+):([A-Z0-9_]+)\s*\(/.exec(line);
    let at = 0;
    let inArguments = false;
    if (head) {
        const actorStart = head[1].length;
        found.actor.push([actorStart, actorStart + head[2].length]);
        const commandStart = actorStart + head[2].length + 1;
        found.command.push([commandStart, commandStart + head[3].length]);
        found.names = [head[2], head[3]];
        at = head[0].length;
        inArguments = true;
    }
    while (at < line.length) {
        const c = line[at];
        if (inArguments && c === '"') {
            let end = at + 1;
            while (end < line.length && line[end] !== '"') {
                end += line[end] === '\\' ? 2 : 1;
            }
            found.string.push([at, Math.min(end + 1, line.length)]);
            at = end + 1;
        } else if (inArguments && c === ')') {
            inArguments = false;
            at += 1;
        } else if (inArguments && /[-0-9]/.test(c) && !/[A-Za-z0-9_.]/.test(line[at - 1] ?? '')) {
            let end = at + 1;
            while (end < line.length && /[0-9.]/.test(line[end])) {
                end += 1;
            }
            found.number.push([at, end]);
            at = end;
        } else if (!inArguments && line.startsWith('//', at)) {
            found.comment.push([at, line.length]);
            at = line.length;
        } else if (!inArguments && !head && (c === '{' || c === '}')) {
            found.brace.push([at, at + 1]);
            at += 1;
        } else {
            at += 1;
        }
    }
    return found;
}

const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
        createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
        createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) =>
        scopeName === 'source.cmsg'
            ? vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath)
            : null,
});
const grammar = await registry.loadGrammar('source.cmsg');
assert.ok(grammar, 'the grammar loads');

function scripts(folder) {
    return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
        const full = path.join(folder, entry.name);
        if (entry.isDirectory()) {
            return scripts(full);
        }
        return entry.name.endsWith('.cMsg') ? [full] : [];
    }).sort();
}
const files = scripts(path.join(dataFolder, 'CommandScripts'));
assert.ok(files.length > 0, `the demo has scripts under ${dataFolder}/CommandScripts`);

const totals = { lines: 0, actor: 0, command: 0, string: 0, number: 0, comment: 0, brace: 0 };
const actorsSeen = new Set();

for (const file of files) {
    test(path.relative(dataFolder, file), () => {
        let state = vsctm.INITIAL;
        const lines = fs.readFileSync(file, 'utf8').split(/\r\n|\r|\n/);
        lines.forEach((line, index) => {
            const where = `${path.relative(dataFolder, file)}:${index + 1}: ${line}`;
            const result = grammar.tokenizeLine(line, state);
            state = result.ruleStack;
            totals.lines += 1;
            // The tokens cover the line, in order, without a gap.
            let covered = 0;
            for (const token of result.tokens) {
                assert.equal(token.startIndex, covered, `${where}: tokens without a gap`);
                covered = token.endIndex;
            }
            assert.ok(covered >= line.length, `${where}: tokens cover the line`);
            const scopesAt = (i) => result.tokens.find((t) => t.startIndex <= i && i < t.endIndex).scopes;
            const found = scan(line);
            if (found.names) {
                const [actor, command] = found.names;
                assert.ok(knowsCommand(actor, command),
                          `${where}: ${actor}:${command} is in the command reference`);
                actorsSeen.add(actor);
            }
            for (const [kind, scope] of Object.entries(SCOPE)) {
                for (const [start, end] of found[kind]) {
                    for (let i = start; i < end; i += 1) {
                        assert.ok(scopesAt(i).includes(scope),
                                  `${where}: column ${i + 1} ("${line[i]}") is ${scope}, the ` +
                                  `grammar says ${scopesAt(i).join(' ')}`);
                    }
                    totals[kind] += 1;
                }
            }
            // Nothing outside a comment or a string is taken for one.
            for (let i = 0; i < line.length; i += 1) {
                const inside = (kind) => found[kind].some(([s, e]) => s <= i && i < e);
                for (const kind of ['comment', 'string']) {
                    if (!inside(kind)) {
                        assert.ok(!scopesAt(i).includes(SCOPE[kind]),
                                  `${where}: column ${i + 1} is no ${kind}`);
                    }
                }
            }
        });
    });
}

test('the demo exercises every kind of scope', () => {
    for (const kind of Object.keys(SCOPE)) {
        assert.ok(totals[kind] > 0, `some ${kind} in the demo (${JSON.stringify(totals)})`);
    }
    for (const actor of ['GAME', 'PLAYER', 'SOUND']) {
        assert.ok(actorsSeen.has(actor), `the demo's lines name ${actor}`);
    }
    console.log(`tokenized ${totals.lines} lines of ${files.length} scripts: ` +
                JSON.stringify(totals));
});
