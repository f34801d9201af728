// The bracketed sections of a script as the game skips them when their test fails, found
// without running anything: the linter, the warp and the story graph read them alike.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace script {

// The line where each test line's section ends (both from 1), or 0 for one never closed.
std::map<std::size_t, std::size_t> sectionEnds(const std::vector<std::string>& lines);

}  // namespace script
