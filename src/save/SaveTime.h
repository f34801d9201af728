// Time stamps of saves: the present moment with its offset from universal time, local
// calendar fields, and the ISO 8601 text with seven fraction digits that save files hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/GameSave.h"

namespace save {

struct LocalFields {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t ticks = 0;  // hundreds of nanoseconds within the second
};

game::SaveTimeStamp nowWithOffset();
// Local midnight of a calendar date, with the offset the machine has on that date; none
// for a date that does not exist.
std::optional<game::SaveTimeStamp> localMidnight(int year, int month, int day);
LocalFields localFields(const game::SaveTimeStamp& t);
// "2021-02-12T09:03:00.1234567+01:00".
std::string formatIso8601(const game::SaveTimeStamp& t);
// The form above; the fraction may have 1 to 7 digits or be left out, and the offset may
// be "Z" or left out (read as universal time).
std::optional<game::SaveTimeStamp> parseIso8601(std::string_view text);

}  // namespace save
