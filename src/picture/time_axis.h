// The time axis of a picture: ticks a round number of seconds, minutes or
// hours apart, whatever the demo's length, and how a time is written on it.
#pragma once
#include <cstdint>
#include <string>

namespace tikvor {

// The most ticks an axis gets, its start included.
constexpr std::uint64_t MAX_TICKS = 13;

// The gametics between two ticks of an axis of `gametics` gametics: the
// shortest of 1, 2, 5, 10, 15 and 30 seconds, 1, 2, 5, 10, 15 and 30
// minutes, 1, 2, 3, 6 and 12 hours, then whole days doubling, that leaves
// at most MAX_TICKS ticks from 0 up to `gametics`.
std::uint64_t tickStep(std::uint64_t gametics);

// A time on the axis, in whole seconds: "0:05", "12:30", "1:00:00" (hours
// from the first hour on, however many).
std::string clockText(std::uint64_t gametics);

// A time to the hundredth, as the reports split it (demo/gametic_time.h),
// with hours as on the axis: "2:28.34", "1:15:00.00".
std::string preciseClockText(std::uint32_t gametics);

}  // namespace tikvor
