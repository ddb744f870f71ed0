// What one fuzz input stands for: the files a run starts with and the
// argument list, decoded from the input's bytes. The seed corpus writes
// inputs in the same layout.
//
// Layout of an input (missing bytes read as 0):
//   setup byte     SETUP_* bits below
//   template mode: template index, case mask, one byte per placeholder
//                  (a number given as NUMBER_WIDE takes 4 more bytes, LE)
//   free text:     length L, then L bytes of arguments split at ' ' and '\0'
//   demo length    2 bytes, little-endian (cut to what is left)
//   demo bytes
//   the rest       the bytes of second.lmp
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tikvor::fuzz {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t SETUP_DEMO_NAME_MASK = 0x03;  // index into DEMO_FILE_NAMES
constexpr std::uint8_t SETUP_SECOND = 0x04;          // second.lmp exists
constexpr std::uint8_t SETUP_TEMP_SHIFT = 3;         // 2 bits: TempFile
constexpr std::uint8_t SETUP_OUT = 0x20;             // out.lmp exists (junk)
constexpr std::uint8_t SETUP_SUB = 0x40;             // directory sub/ exists
constexpr std::uint8_t SETUP_FREE_TEXT = 0x80;       // arguments as text

// The demo's name on disk. "tikvor.tmp" is the name older versions wrote
// their temporary file to: whatever stands there must be left alone.
inline const char* const DEMO_FILE_NAMES[] = {"demo.lmp", "DEMO.LMP", "Demo.lmp", "tikvor.tmp"};

// What stands at "tikvor.tmp" before the run, when the demo is not there;
// no run may change it (unless it is the output of -copy).
enum class TempFile : std::uint8_t { Absent, Regular, Link, Absent2 };

// Templates: option words (their capitals set by the case mask), "%D" the
// demo name as typed, "%f" a file name, "%n" a number.
inline const char* const TEMPLATES[] = {
    "%D",
    "-scan %D",
    "-stats %D",
    "-lastuse %D",
    "-stats -lastuse -scan %D",
    "-view %n %D",
    "-copy %n %n %f %D",
    "-append %f %D",
    "-cut %n %n %D",
    "-unpause %D",
    "-view %n -copy %n %n %f %D",
    "-view %n -append %f %D",
    "-view %n -cut %n %n %D",
    "-view %n -unpause %D",
    "-stats -view %n %D",
    "-lastuse -view %n %D",
    "-copy %n %n %f -copy %n %n %f %D",
    "-cut %n %n -view %n -cut %n %n %D",
    "-copy %n %n %f -cut %n %n %D",
    "-scan -unpause %D",
    "-cut %n %D",
    "-view %D",
    "-copy %n %n %D",
    "-append %D",
    "%D -scan",
    "-view %n -view %n %D",
    "-unpause -view %n -unpause %D",
    "-append %f -view %n %D",
    "-copy %n %n -scan %D",
    "%f %D",
    "-stats -append %f %D",
    "-copy %n %n %f -view %n %D",
    "--help",
    "--version",
    "-unpuase %D",
    "-cut %n %n %n %D",
    "%f -scan %D",
    "-json %D",
    "-json -stats -lastuse %D",
    "-scan %D %f",
    "-json -scan %D %f %D",
    "-stats -lastuse -j %n %D %f %f",
    "-json -view %n %D",
    "-cut %n %n %D %f",
    "-j %n -json -lastuse %f %D",
};
constexpr std::size_t TEMPLATE_COUNT = sizeof TEMPLATES / sizeof TEMPLATES[0];

// A number byte: below NUMBER_EDGE it is the value byte - 8 (-8 to 119);
// up to NUMBER_WIDE an entry of EDGE_NUMBERS; from NUMBER_WIDE on, the next
// four bytes as a signed 32-bit value.
constexpr std::uint8_t NUMBER_EDGE = 0x80;
constexpr std::uint8_t NUMBER_WIDE = 0xC0;
inline const char* const EDGE_NUMBERS[] = {
    "0",     "-1",    "1",          "2",           "3",          "4",          "5",    "65536",
    "65537", "65538", "2147483647", "-2147483648", "4294967295", "4294967296", "99999999999",
    "+3",    " 4",    "3x",         "",            "x",          "-0",         "0x10", "--1",
    "+-1",   "65535", "32768",      "-65535",      "300",        "1000",       "10000", "\t2",
    "-2",
};
constexpr std::size_t EDGE_NUMBER_COUNT = sizeof EDGE_NUMBERS / sizeof EDGE_NUMBERS[0];

// "%f" names; "@" stands for the demo's name on disk, "@@" for it with the
// case of its letters swapped.
inline const char* const FILE_NAMES[] = {
    "out.lmp",    "OUT.LMP", "./out.lmp",  "second.lmp",    "./second.lmp", "SECOND.LMP",
    "@",          "./@",     "tikvor.tmp", "sub",           "sub/out.lmp",  "nodir/out.lmp",
    "victim.lmp", "-scan",   "sub/../@",   "@@",
};
constexpr std::size_t FILE_NAME_COUNT = sizeof FILE_NAMES / sizeof FILE_NAMES[0];

// "%D" byte: its low 3 bits choose the demo's name as on disk (0 to 3),
// "./" before it (4), "sub/../" before it (5), its case swapped (6), or
// (7) the FILE_NAMES entry of the byte's upper bits.
constexpr std::uint8_t DEMO_AS_ON_DISK = 0;

struct FuzzCase {
    std::string demoFile;  // the demo's name on disk
    bool secondPresent = false, outPresent = false, subPresent = false;
    TempFile temp = TempFile::Absent;
    std::vector<std::string> arguments;  // after the tool's own name
    Bytes demo, second;
};

FuzzCase decodeFuzzInput(const std::uint8_t* data, std::size_t size);

// An input in template mode, for the seed corpus.
Bytes encodeTemplateInput(std::uint8_t setup, std::size_t templateIndex, std::uint8_t caseMask,
                          const Bytes& placeholders, const Bytes& demo, const Bytes& second);
inline std::uint8_t smallNumber(int value) { return static_cast<std::uint8_t>(value + 8); }
inline std::uint8_t edgeNumber(std::size_t index) { return static_cast<std::uint8_t>(NUMBER_EDGE + index); }
inline std::uint8_t fileName(std::size_t index) { return static_cast<std::uint8_t>(index); }

}  // namespace tikvor::fuzz
