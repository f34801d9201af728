// kelvane-story: tools for story authors.
#include <CLI/CLI.hpp>

#include <iostream>

#include "engine/core/Paths.h"
#include "tools/story/StoryLint.h"

int main(int argc, char** argv) {
    CLI::App app{"kelvane-story: check and play Kelvane stories"};
    app.require_subcommand(1);
    std::string data;
    std::string resources;
    CLI::App* lint = app.add_subcommand("lint", "report the lines the game would skip or refuse");
    lint->add_option("--data", data, "asset folder holding CommandScripts/");
    lint->add_option("--resources", resources, "packaged resources holding Scenes/");
    CLI11_PARSE(app, argc, argv);

    engine::PathOverrides overrides;
    if (!data.empty()) {
        overrides.assetFolder = data;
    }
    if (!resources.empty()) {
        overrides.resourcesFolder = resources;
    }
    const engine::Paths paths = engine::Paths::resolve(overrides, argv[0]);
    if (lint->parsed()) {
        const story::LintCounts counts =
            story::lintStory(paths.assetFolder,
                             paths.resourcesFolder + "/Scenes/Scene_01_Smartphone.xml", std::cout);
        return counts.errors > 0 ? 1 : 0;
    }
    return 0;
}
