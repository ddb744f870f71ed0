#include "picture/time_axis.h"

#include "demo/gametic_time.h"
#include "demo/outcome.h"

namespace tikvor {

namespace {

constexpr std::uint64_t STEPS_IN_SECONDS[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                              600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};

}  // namespace

std::uint64_t tickStep(std::uint64_t gametics) {
    const auto fits = [&](std::uint64_t step) { return gametics / step + 1 <= MAX_TICKS; };
    for (const std::uint64_t seconds : STEPS_IN_SECONDS)
        if (fits(seconds * GAMETICS_PER_SECOND)) return seconds * GAMETICS_PER_SECOND;
    std::uint64_t step = STEPS_IN_SECONDS[std::size(STEPS_IN_SECONDS) - 1] * GAMETICS_PER_SECOND;
    while (!fits(step)) step *= 2;
    return step;
}

std::string clockText(std::uint64_t gametics) {
    // Below 2^32 seconds for any demo: printed as unsigned long, which every
    // printf takes.
    const auto seconds = static_cast<unsigned long>(gametics / GAMETICS_PER_SECOND);
    std::string text;
    if (seconds >= 3600)
        appendFormatted(text, "%lu:%02lu:%02lu", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        appendFormatted(text, "%lu:%02lu", seconds / 60, seconds % 60);
    return text;
}

std::string preciseClockText(std::uint32_t gametics) {
    const GameticTime time = formatGameticTime(gametics);
    std::string text;
    const auto minutes = static_cast<unsigned long>(time.minutes);
    if (minutes >= 60)
        appendFormatted(text, "%lu:%02lu:", minutes / 60, minutes % 60);
    else
        appendFormatted(text, "%lu:", minutes);
    appendFormatted(text, "%02lu.%02lu", static_cast<unsigned long>(time.seconds),
                    static_cast<unsigned long>(time.hundredths));
    return text;
}

}  // namespace tikvor
