// The story's own date and time (the narrative clock), and the one text form in which
// scripts write it: "yyyy-MM-dd HH:mm", whatever the player's language and region.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

struct NarrativeDateTime {
    int year = 2021;
    int month = 2;
    int day = 12;
    int hour = 9;
    int minute = 3;
    int second = 0;

    friend bool operator==(const NarrativeDateTime&, const NarrativeDateTime&) = default;
};

// 12 February 2021, 09:03: the clock of a new game, and of flags that make no date.
constexpr NarrativeDateTime fallbackNarrativeTime{};

bool isValidDateTime(const NarrativeDateTime& dt);
// Exactly four digits, "-", two, "-", two, " ", two, ":", two, forming a real date and a
// 24-hour time; anything else gives none.
std::optional<NarrativeDateTime> parseNarrativeTime(std::string_view text);
std::string formatNarrativeTime(const NarrativeDateTime& dt);
// The story flags the narrative clock is kept in, with their values for `dt`.
std::vector<std::pair<std::string, std::uint8_t>> narrativeTimeFlags(const NarrativeDateTime& dt);
// The narrative clock the story flags hold, read through `flag`; the clock of a new game when
// one of them is missing or they make no real date.
NarrativeDateTime narrativeTimeFromFlags(
    const std::function<std::optional<std::uint8_t>(std::string_view flagID)>& flag);

}  // namespace game
