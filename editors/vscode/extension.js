// The Kelvane stories extension: starts `kelvane-story lsp` for .cMsg files and runs the
// "play from here" lens in a terminal, as `kelvane-story play --warp FILE:LINE --interactive`.
const path = require("path");
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

// The asset folder of a script: the setting, else the folder above its CommandScripts/.
function dataFolder(document) {
  const configured = vscode.workspace.getConfiguration("kelvaneStory").get("dataFolder");
  if (configured) {
    return configured;
  }
  const file = document ? document.uri.fsPath : "";
  const at = file.lastIndexOf(path.sep + "CommandScripts" + path.sep);
  return at >= 0 ? file.slice(0, at) : "";
}

function activate(context) {
  const program = vscode.workspace.getConfiguration("kelvaneStory").get("path") || "kelvane-story";
  const data = dataFolder(vscode.window.activeTextEditor && vscode.window.activeTextEditor.document);
  const args = ["lsp"].concat(data ? ["--data", data] : []);
  client = new LanguageClient(
    "kelvaneStory",
    "Kelvane stories",
    { command: program, args: args },
    { documentSelector: [{ language: "cmsg" }] }
  );
  context.subscriptions.push(
    vscode.commands.registerCommand("kelvane-story.playFromHere", (file, line) => {
      const terminal = vscode.window.createTerminal("Kelvane: " + file + ":" + line);
      // The arguments go as separate words: the file name comes from the server, which
      // names files below CommandScripts/ only.
      const quote = (text) => "'" + String(text).replace(/'/g, "'\\''") + "'";
      const words = [program, "play", "--interactive", "--warp", file + ":" + line];
      if (data) {
        words.push("--data", data);
      }
      terminal.sendText(words.map(quote).join(" "));
      terminal.show();
    })
  );
  client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
