#include "analysis/demo_diff.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "analysis/lane_count.h"
#include "demo/block_reader.h"
#include "demo/commands_hash.h"

namespace tikvor {

namespace {

// Gametics compared at a time: records of both demos in a window of their own,
// whatever the demos' sizes.
constexpr std::uint32_t WINDOW_GAMETICS = 4096;

// One demo's side: its commands as records of the common form, a window
// at a time.
struct Side {
    Side(OpenDemo& demo, InputsForm form, Timeline* timeline)
        : demo(demo), cursor(readerAtCommands(demo), demo.layout), timeline(timeline), form(form),
          size(recordSize(form)), players(demo.playerCount),
          records(std::size_t{WINDOW_GAMETICS} * std::max<std::uint32_t>(players, 1) * size + RECORD_SLACK) {
        for (std::uint16_t p = 0, position = 0; p < MAX_PLAYERS; ++p)
            this->position[p] = demo.presence[p] != 0 ? position++ : -1;
        if (timeline != nullptr && demo.layout.commandSize != TIC_COMMAND_SIZE)
            scratch.resize(MAX_CHUNK_BLOCKS * BLOCK_BYTES);
    }

    static BlockReader& readerAtCommands(OpenDemo& demo) {
        if (demo.reader.buffer == nullptr)
            demo.reader = makeBlockReader(readSource(demo), demo.name, demo.layout.headerSize);
        seekReader(demo.reader, demo.layout.headerSize);
        return demo.reader;
    }

    // Reads on until the window holds `want` commands or the commands end.
    void fill(std::uint64_t want) {
        while (held < want) {
            const CommandSpan span = cursor.next(want - held);
            if (span.commands == 0) return;
            hash.add(demo.layout, span.data, span.bytes, span.commands);
            writeInputRecords(demo.layout, span.data, span.bytes, span.commands, form, records.data() + held * size);
            count(span);
            held += span.commands;
            read += span.commands;
        }
    }

    // Reads the rest of the commands, to count and hash them.
    void readToEnd() {
        held = 0;
        for (CommandSpan span = cursor.next(); span.commands > 0; span = cursor.next()) {
            hash.add(demo.layout, span.data, span.bytes, span.commands);
            count(span);
            read += span.commands;
        }
    }

    // The first `commands` commands of `span` (fixed-length ones) as records
    // of the form: the span's own bytes when they are records already, else
    // written into the window, which holds none.
    const std::uint8_t* inForm(const CommandSpan& span, std::uint64_t commands) {
        if (demo.layout.commandSize == size) return span.data;
        writeInputRecords(demo.layout, span.data, static_cast<std::size_t>(commands * demo.layout.commandSize),
                          static_cast<std::size_t>(commands), form, records.data());
        return records.data();
    }

    // Takes the first `commands` commands of `span` into the window, whose
    // records `inForm` gave.
    void keep(const CommandSpan& span, std::uint64_t commands, const std::uint8_t* records) {
        const auto bytes = static_cast<std::size_t>(commands * size);
        if (records != this->records.data()) std::memcpy(this->records.data(), records, bytes);
        held = commands;
        pass(CommandSpan{span.data, static_cast<std::size_t>(commands * demo.layout.commandSize), commands});
    }

    // Passes over the commands of `span`, which peek gave, equal to the
    // other demo's; `counted` as CommandsHash::add takes it.
    void pass(const CommandSpan& span, const std::uint8_t* counted = nullptr) {
        hash.add(demo.layout, span.data, span.bytes, span.commands, counted);
        count(span);
        cursor.skip(span);
        read += span.commands;
    }

    // Counts the commands of `span`, the next after those read, into the
    // timeline, when there is one, as the scan counts them: whole blocks of
    // fixed-length commands from a gametic's start within one interval
    // through their lanes, the rest command by command.
    void count(const CommandSpan& span) {
        if (timeline == nullptr || players == 0) return;
        const std::uint8_t* at = span.data;
        const std::uint8_t* end = span.data + span.bytes;
        const bool blocks = fixedCommands(demo.layout) && width != VectorWidth::None;
        const auto blockGametics = static_cast<std::uint32_t>(BLOCK_COMMANDS / players);
        for (std::uint64_t index = read; index < read + span.commands;) {
            const auto gametic = static_cast<std::uint32_t>(index / players);
            if (blocks && index % players == 0) {
                const std::size_t most = std::min<std::uint64_t>(
                    {(read + span.commands - index) / BLOCK_COMMANDS, MAX_CHUNK_BLOCKS,
                     timeline->gameticsToBoundary(gametic) / blockGametics});
                const std::size_t counted =
                    most == 0 ? 0
                              : countStoredBlocks(demo.layout, width, at, most, scratch.data(), players, gametic,
                                                  laneTallies, scanResult, &timeline->lanesAt(gametic));
                if (counted > 0) {
                    index += counted * BLOCK_COMMANDS;
                    at += counted * BLOCK_COMMANDS * demo.layout.commandSize;
                    continue;
                }
            }
            timeline->addCommand(static_cast<std::uint16_t>(index % players),
                                 countedCommand(commandInputs(demo.layout, at)), gametic);
            at += commandLength(demo.layout, at, static_cast<std::size_t>(end - at));
            ++index;
        }
    }

    std::uint64_t heldGametics() const { return players == 0 ? 0 : (held + players - 1) / players; }

    // The record of player `p` at gametic `g` of the window, or nullptr.
    const std::uint8_t* record(std::uint64_t g, std::uint16_t p) const {
        if (position[p] < 0) return nullptr;
        const std::uint64_t index = g * players + static_cast<std::uint64_t>(position[p]);
        return index < held ? records.data() + index * size : nullptr;
    }

    // Drops the window's first `gametics` gametics.
    void drop(std::uint64_t gametics) {
        const std::uint64_t commands = std::min(held, gametics * players);
        std::memmove(records.data(), records.data() + commands * size, (held - commands) * size);
        held -= commands;
    }

    OpenDemo& demo;
    CommandCursor cursor;
    Timeline* timeline;
    // What counting blocks into the timeline needs besides it: the scan's
    // own tallies, not read here, and the commands decoded to 4 bytes.
    VectorWidth width = widestVectors();
    LaneTallies laneTallies;
    ScanResult scanResult;
    std::vector<std::uint8_t> scratch;
    CommandsHash hash;
    InputsForm form;
    std::size_t size;
    std::uint32_t players;
    int position[MAX_PLAYERS] = {};
    std::vector<std::uint8_t> records;
    std::uint64_t held = 0;  // commands in the window
    std::uint64_t read = 0;  // commands read in all
};

bool differ(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    if (a == nullptr || b == nullptr) return a != b;
    return std::memcmp(a, b, size) != 0;
}

// Whether the records of SIZE bytes at `a` and `b` differ.
template <std::size_t SIZE>
[[gnu::always_inline]] inline bool recordsDiffer(const std::uint8_t* a, const std::uint8_t* b) {
    if constexpr (SIZE == 4) {
        std::uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return x != y;
    } else if constexpr (SIZE == 5) {
        std::uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return x != y || a[4] != b[4];
    } else {
        std::uint64_t x, y;
        std::uint16_t u, v;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        std::memcpy(&u, a + 8, 2);
        std::memcpy(&v, b + 8, 2);
        return x != y || u != v;
    }
}

// Compares `gametics` whole gametics of records of SIZE bytes of the same
// players (`players` of them, in the order of result.players) from the
// start of both windows, the first of them gametic `first`; notes every
// difference in `result`.
template <std::size_t SIZE>
void compareWhole(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t gametics, std::uint32_t players,
                  std::uint64_t first, InputsForm form, CommandsComparison& result, DiffTimelines* timelines) {
    const std::size_t gameticBytes = std::size_t{players} * SIZE;
    for (std::uint64_t g = 0; g < gametics; ++g, a += gameticBytes, b += gameticBytes) {
        // Stretches that are the same, passed over at once.
        constexpr std::uint64_t STRETCH = 64;
        if (g % STRETCH == 0 && g + STRETCH <= gametics && std::memcmp(a, b, STRETCH * gameticBytes) == 0) {
            g += STRETCH - 1;
            a += (STRETCH - 1) * gameticBytes;
            b += (STRETCH - 1) * gameticBytes;
            continue;
        }
        bool firstHere = false;
        for (std::uint32_t q = 0; q < players; ++q) {
            if (!recordsDiffer<SIZE>(a + q * SIZE, b + q * SIZE)) continue;
            const auto gametic = static_cast<std::uint32_t>(first + g);
            if (!result.firstDifference) {
                result.firstDifference = gametic;
                result.differenceHeld = true;
                firstHere = true;
            }
            PlayerDifference& player = result.players[q];
            ++player.differingGametics;
            if (timelines != nullptr) timelines->noteDifference(gametic, q);
            if (!player.firstDifference) player.firstDifference = gametic;
            if (firstHere)
                result.atFirst.push_back(
                    HeldCommands{player.player, recordInputs(a + q * SIZE, form), recordInputs(b + q * SIZE, form)});
        }
    }
}

ComparedDemo compared(const Side& side) {
    ComparedDemo demo;
    demo.commands = side.read;
    demo.gametics = side.players == 0 ? 0 : static_cast<std::uint32_t>((side.read + side.players - 1) / side.players);
    demo.end = side.cursor.end();
    demo.endOffset = side.demo.reader.position;
    demo.partialGametic = side.players != 0 && side.read % side.players != 0;
    demo.commandsHash = side.hash.hex(side.demo.presence);
    return demo;
}

}  // namespace

void DiffTimelines::begin(std::uint32_t gametics, std::uint32_t playersA, std::uint32_t playersB,
                          std::size_t players) {
    const auto interval =
        static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (std::uint64_t{gametics} + DIFF_COLUMNS - 1) / DIFF_COLUMNS));
    a.begin(gametics, playersA, interval);
    b.begin(gametics, playersB, interval);
    // One column at least, for the gametic that a demo cut within its
    // first gametic begins.
    columns_ = std::max<std::uint32_t>(a.columns(), 1);
    players_ = players;
    differing_.assign(std::size_t{columns_} * players_, 0);
}

void DiffTimelines::finish(std::uint32_t gameticsA, std::uint32_t gameticsB) {
    a.finish(gameticsA);
    b.finish(gameticsB);
    // Differences stand at gametics both demos hold, within the columns kept.
    columns_ = std::max(a.columns(), b.columns());
    differing_.resize(std::size_t{columns_} * players_);
}

CommandsComparison compareCommands(OpenDemo& a, OpenDemo& b, DiffTimelines* timelines) {
    const InputsForm form = commonForm(a.layout, b.layout);
    Side sideA(a, form, timelines != nullptr ? &timelines->a : nullptr);
    Side sideB(b, form, timelines != nullptr ? &timelines->b : nullptr);
    CommandsComparison result;
    std::vector<std::uint16_t> players;
    for (std::uint16_t p = 0; p < MAX_PLAYERS; ++p) {
        if (a.presence[p] == 0 && b.presence[p] == 0) continue;
        players.push_back(p);
        PlayerDifference player;
        player.player = p;
        player.inA = a.presence[p] != 0;
        player.inB = b.presence[p] != 0;
        result.players.push_back(player);
    }
    // Cut for the most gametics either file can hold; finished below for
    // the gametics their commands begin.
    if (timelines != nullptr)
        timelines->begin(std::max(timelineGametics(a), timelineGametics(b)), a.playerCount, b.playerCount,
                         result.players.size());
    const bool samePlayers = a.presence == b.presence;
    const std::size_t size = recordSize(form);
    // Where both have commands of a fixed length, whole gametics equal in
    // both are passed over in the readers' buffers (those of one layout
    // written as records of the other's first).
    const bool fixedBoth = samePlayers && fixedCommands(a.layout) && fixedCommands(b.layout);
    const std::uint64_t windowCommands = std::uint64_t{WINDOW_GAMETICS} * a.playerCount;
    std::uint64_t first = 0;  // the window's first gametic
    // Demos without a player hold no gametics: their commands are only hashed.
    while (a.playerCount > 0 && b.playerCount > 0) {
        while (fixedBoth && sideA.held == 0 && sideB.held == 0) {
            const CommandSpan spanA = sideA.cursor.peek(windowCommands), spanB = sideB.cursor.peek(windowCommands);
            const std::uint64_t gametics = std::min(spanA.commands, spanB.commands) / a.playerCount;
            const std::uint64_t commands = gametics * a.playerCount;
            if (gametics == 0) break;
            const std::uint8_t* ra = sideA.inForm(spanA, commands);
            const std::uint8_t* rb = sideB.inForm(spanB, commands);
            if (std::memcmp(ra, rb, static_cast<std::size_t>(commands * size)) != 0) {
                // They differ: the window below compares them.
                sideA.keep(spanA, commands, ra);
                sideB.keep(spanB, commands, rb);
                break;
            }
            // Within both buffers. Equal to 4-byte commands, 5-byte ones have
            // them as their 4-byte form, which spares the hash working it out.
            const auto fourBytes = [&](const OpenDemo& demo, const CommandSpan& span) {
                return demo.layout.commandSize == TIC_COMMAND_SIZE ? span.data : nullptr;
            };
            sideA.pass(CommandSpan{spanA.data, static_cast<std::size_t>(commands * a.layout.commandSize), commands},
                       fourBytes(b, spanB));
            sideB.pass(CommandSpan{spanB.data, static_cast<std::size_t>(commands * b.layout.commandSize), commands},
                       fourBytes(a, spanA));
            first += gametics;
        }
        sideA.fill(std::uint64_t{WINDOW_GAMETICS} * sideA.players);
        sideB.fill(std::uint64_t{WINDOW_GAMETICS} * sideB.players);
        const std::uint64_t common = std::min(sideA.heldGametics(), sideB.heldGametics());
        if (common == 0) break;
        // Whole gametics of the same players side by side, then the rest one
        // player at a time.
        std::uint64_t whole = 0;
        if (samePlayers) {
            whole = std::min(sideA.held, sideB.held) / a.playerCount;
            const std::uint8_t* ra = sideA.records.data();
            const std::uint8_t* rb = sideB.records.data();
            switch (form) {
            case InputsForm::Short: compareWhole<4>(ra, rb, whole, a.playerCount, first, form, result, timelines); break;
            case InputsForm::Turn: compareWhole<5>(ra, rb, whole, a.playerCount, first, form, result, timelines); break;
            case InputsForm::Full: compareWhole<10>(ra, rb, whole, a.playerCount, first, form, result, timelines); break;
            }
        }
        for (std::uint64_t g = whole; g < common; ++g) {
            bool firstHere = false;
            for (std::size_t i = 0; i < players.size(); ++i) {
                const std::uint16_t p = players[i];
                const std::uint8_t* ra = sideA.record(g, p);
                const std::uint8_t* rb = sideB.record(g, p);
                if (!differ(ra, rb, size)) continue;
                PlayerDifference& player = result.players[i];
                ++player.differingGametics;
                const auto gametic = static_cast<std::uint32_t>(first + g);
                if (timelines != nullptr) timelines->noteDifference(gametic, i);
                if (!player.firstDifference) player.firstDifference = gametic;
                if (!result.firstDifference) {
                    result.firstDifference = gametic;
                    result.differenceHeld = true;
                    firstHere = true;
                }
                if (firstHere) {
                    HeldCommands held;
                    held.player = p;
                    if (ra != nullptr) held.a = recordInputs(ra, form);
                    if (rb != nullptr) held.b = recordInputs(rb, form);
                    result.atFirst.push_back(held);
                }
            }
        }
        first += common;
        sideA.drop(common);
        sideB.drop(common);
    }
    sideA.readToEnd();
    sideB.readToEnd();
    result.a = compared(sideA);
    result.b = compared(sideB);
    if (timelines != nullptr) timelines->finish(result.a.gametics, result.b.gametics);
    // Where the shorter demo ends, every player's commands part.
    if (result.a.gametics != result.b.gametics) {
        const std::uint32_t shorter = std::min(result.a.gametics, result.b.gametics);
        if (!result.firstDifference || shorter < *result.firstDifference) {
            result.firstDifference = shorter;
            result.differenceHeld = false;
            result.atFirst.clear();
        }
        for (PlayerDifference& player : result.players)
            if (!player.firstDifference || shorter < *player.firstDifference) player.firstDifference = shorter;
    }
    return result;
}

}  // namespace tikvor
