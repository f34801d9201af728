// Narrative dates: validity and the "yyyy-MM-dd HH:mm" form.
#include "game/NarrativeTime.h"

#include <fmt/format.h>

namespace game {

namespace {

// Carries a narrative date between a struct, its 16-character text and six one-byte story flags.
// Text and flags are both turned into a struct with second 0 and put through the same range check;
// bad text gives none, while bad or missing flags give the fallback date. The two functions that
// write a date do not check it, and neither form keeps the seconds.
bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table, so it must already be 1 to 12.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The caller makes sure that the whole range lies inside the text. A sign or a space fails like a
// letter.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

bool isValidDateTime(const NarrativeDateTime& dt) {
    // The month is tested before daysInMonth is called, because && stops at the first failure and
    // month 0 or 13 would read outside the table.
    return dt.year >= 1 && dt.year <= 9999 && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 &&
           dt.day <= daysInMonth(dt.year, dt.month) && dt.hour >= 0 && dt.hour <= 23 &&
           dt.minute >= 0 && dt.minute <= 59 && dt.second >= 0 && dt.second <= 59;
}

std::optional<NarrativeDateTime> parseNarrativeTime(std::string_view text) {
    // The length comes first: it keeps these indexes, and the ones digits reads below, inside the
    // text.
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':') {
        return std::nullopt;
    }
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    if (!year || !month || !day || !hour || !minute) {
        return std::nullopt;
    }
    NarrativeDateTime dt{*year, *month, *day, *hour, *minute, 0};
    if (!isValidDateTime(dt)) {
        return std::nullopt;
    }
    return dt;
}

std::string formatNarrativeTime(const NarrativeDateTime& dt) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", dt.year, dt.month, dt.day, dt.hour,
                       dt.minute);
}

std::vector<std::pair<std::string, std::uint8_t>> narrativeTimeFlags(const NarrativeDateTime& dt) {
    const auto byte = [](int v) {
        return static_cast<std::uint8_t>(v);
    };
    // A year does not fit in one byte, so it is split: 2021 is kept as 20 and 21.
    return {{"currNarrativeTime_hour", byte(dt.hour)},
            {"currNarrativeTime_min", byte(dt.minute)},
            {"currNarrativeTime_day", byte(dt.day)},
            {"currNarrativeTime_mon", byte(dt.month)},
            {"currNarrativeTime_year_1", byte(dt.year / 100)},
            {"currNarrativeTime_year_2", byte(dt.year % 100)}};
}

NarrativeDateTime narrativeTimeFromFlags(
    const std::function<std::optional<std::uint8_t>(std::string_view flagID)>& flag) {
    const auto hour = flag("currNarrativeTime_hour");
    const auto minute = flag("currNarrativeTime_min");
    const auto day = flag("currNarrativeTime_day");
    const auto month = flag("currNarrativeTime_mon");
    const auto year1 = flag("currNarrativeTime_year_1");
    const auto year2 = flag("currNarrativeTime_year_2");
    if (!hour || !minute || !day || !month || !year1 || !year2) {
        return fallbackNarrativeTime;
    }
    // Joins the halves again, 20 * 100 + 21 = 2021. A byte can hold up to 255, so the result still
    // needs the check.
    NarrativeDateTime dt{*year1 * 100 + *year2, *month, *day, *hour, *minute, 0};
    return isValidDateTime(dt) ? dt : fallbackNarrativeTime;
}

}  // namespace game
