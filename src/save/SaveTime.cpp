// Save time stamps.
#include "save/SaveTime.h"

#include <ctime>

#include <fmt/format.h>

#include "game/NarrativeTime.h"

namespace save {

namespace {

using Ticks = game::SaveTicks;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day comes last and shifts no later month. For
    // 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 gives 0.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted first to round down: y = -1
    // gives era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The quotient is the days before the month, counted from March 1: 155 / 5 = 31 for April, 308
    // / 5 = 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives 145999 / 365 = 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next civil year, so m must be final here.
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

int offsetMinutesAt(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
}

// Expects fields the caller has checked. The offset is subtracted, so 09:03 at +60 minutes becomes
// 08:03 universal time; it is also kept in the stamp, so that localFields can restore the fields.
game::SaveTimeStamp fromLocal(const LocalFields& f, int offsetMinutes) {
    const std::int64_t days =
        daysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day));
    const std::int64_t seconds =
        days * 86400 + f.hour * 3600 + f.minute * 60 + f.second - std::int64_t{offsetMinutes} * 60;
    const std::chrono::time_point<std::chrono::system_clock, Ticks> utc(
        std::chrono::duration_cast<Ticks>(std::chrono::seconds(seconds)) + Ticks(f.ticks));
    return {utc, offsetMinutes};
}

// Leaves `out` untouched on failure; a sign or space counts as failure.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) {
        return false;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

}  // namespace

game::SaveTimeStamp nowWithOffset() {
    const auto now = std::chrono::system_clock::now();
    return {std::chrono::time_point_cast<Ticks>(now),
            offsetMinutesAt(std::chrono::system_clock::to_time_t(now))};
}

std::optional<game::SaveTimeStamp> localMidnight(int year, int month, int day) {
    if (!game::isValidDateTime({year, month, day, 0, 0, 0})) {
        return std::nullopt;
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // Lets mktime work out whether summer time holds on that date.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    const int offset = when == static_cast<std::time_t>(-1) ? 0 : offsetMinutesAt(when);
    // Built from the requested fields, not from `when`, which mktime may move where a clock change
    // skips midnight; localFields thus gives back the same date at 00:00.
    return fromLocal({year, month, day, 0, 0, 0, 0}, offset);
}

LocalFields localFields(const game::SaveTimeStamp& t) {
    const Ticks sinceEpoch = t.utc.time_since_epoch() + std::chrono::minutes(t.utcOffsetMinutes);
    std::int64_t ticks = sinceEpoch.count();
    std::int64_t days = ticks / (86400LL * 10000000LL);
    std::int64_t inDay = ticks % (86400LL * 10000000LL);
    // Before 1970 the remainder is negative, so a day is borrowed: ticks = -1 becomes day -1 with
    // 863999999999 ticks, which is 1969-12-31 23:59:59.9999999.
    if (inDay < 0) {
        inDay += 86400LL * 10000000LL;
        --days;
    }
    LocalFields f;
    civilFromDays(days, f.year, f.month, f.day);
    const std::int64_t seconds = inDay / 10000000LL;
    f.ticks = inDay % 10000000LL;
    f.hour = static_cast<int>(seconds / 3600);
    f.minute = static_cast<int>(seconds / 60 % 60);
    f.second = static_cast<int>(seconds % 60);
    return f;
}

std::string formatIso8601(const game::SaveTimeStamp& t) {
    const LocalFields f = localFields(t);
    const int offset = t.utcOffsetMinutes;
    // The sign is printed separately, so -90 gives "-01:30" rather than a minus on both parts.
    const int absOffset = offset < 0 ? -offset : offset;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}{}{:02}:{:02}", f.year, f.month,
                       f.day, f.hour, f.minute, f.second, f.ticks, offset < 0 ? '-' : '+',
                       absOffset / 60, absOffset % 60);
}

std::optional<game::SaveTimeStamp> parseIso8601(std::string_view text) {
    LocalFields f;
    // The order matters: the length test stands before the first direct index, so short or empty
    // text is refused without reading past its end.
    if (!digitsAt(text, 0, 4, f.year) || text.size() < 19 || text[4] != '-' ||
        !digitsAt(text, 5, 2, f.month) || text[7] != '-' || !digitsAt(text, 8, 2, f.day) ||
        text[10] != 'T' || !digitsAt(text, 11, 2, f.hour) || text[13] != ':' ||
        !digitsAt(text, 14, 2, f.minute) || text[16] != ':' || !digitsAt(text, 17, 2, f.second)) {
        return std::nullopt;
    }
    if (!game::isValidDateTime({f.year, f.month, f.day, f.hour, f.minute, f.second})) {
        return std::nullopt;
    }
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t digits = 0;
        std::int64_t fraction = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // An eighth digit is refused rather than rounded away.
            if (digits == 7) {
                return std::nullopt;
            }
            fraction = fraction * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        // Scales a short fraction to ticks: ".5" becomes 5000000.
        for (; digits < 7; ++digits) {
            fraction *= 10;
        }
        f.ticks = fraction;
    }
    int offset = 0;
    if (at < text.size()) {
        if (text[at] == 'Z' && at + 1 == text.size()) {
            // The exact length keeps text[at + 3] in range and refuses trailing text. "-05:30"
            // gives -330.
            offset = 0;
        } else if ((text[at] == '+' || text[at] == '-') && text.size() == at + 6 &&
                   text[at + 3] == ':') {
            int hours = 0;
            int minutes = 0;
            if (!digitsAt(text, at + 1, 2, hours) || !digitsAt(text, at + 4, 2, minutes) ||
                hours > 14 || minutes > 59) {
                return std::nullopt;
            }
            offset = (hours * 60 + minutes) * (text[at] == '-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    return fromLocal(f, offset);
}

}  // namespace save
