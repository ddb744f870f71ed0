// The lines of a text read from a stream a large block at a time, never a
// byte per call: each line handed out without its line feed (nor a carriage
// return before it), numbered from 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace tikvor {

// The longest line handed out whole. A longer line that is a comment (its
// first byte other than a space or a tab is COMMENT_MARK) is skipped to its
// end; any other longer line is refused.
constexpr std::size_t MAX_LINE_LENGTH = std::size_t{64} * 1024;

class LineReader {
public:
    explicit LineReader(std::FILE* file);

    enum class Next { Line, End, TooLong, ReadFailed };

    // The next line in `line`, valid until the next call; End when the text
    // has ended; TooLong for a line longer than MAX_LINE_LENGTH; ReadFailed
    // with error() set when a read fails.
    Next next(std::string_view& line);

    // The whole lines buffered from the next one on, [begin, end), the last
    // of them ending with its line feed, after a read when none is; false
    // when there is none even then (next() reads on). The bytes may be read
    // up to LINE_SLACK bytes past `end`.
    bool buffered(const char*& begin, const char*& end);
    // The first `count` of those lines, up to `upTo`, have been read.
    void skip(const char* upTo, std::uint64_t count);

    // Before the first line: drops `mark` (a byte order mark) when the text
    // begins with it, reading as far as it takes to tell.
    void skipLeading(std::string_view mark);

    static constexpr std::size_t LINE_SLACK = 16;

    std::uint64_t number() const { return number_; }  // of the line last handed out
    int error() const { return error_; }

private:
    bool fill();
    bool skipToLineEnd();
    bool findBuffered(const char*& begin, const char*& end) const;

    std::FILE* file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t start_ = 0, filled_ = 0;
    std::uint64_t number_ = 0;
    bool atEnd_ = false;
    int error_ = 0;
};

}  // namespace tikvor
