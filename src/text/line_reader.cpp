#include "text/line_reader.h"

#include <cerrno>
#include <cstring>

#include "demo/block_reader.h"
#include "text/text_form.h"

namespace tikvor {

namespace {

constexpr std::size_t CAPACITY = READ_BUFFER_SIZE + MAX_LINE_LENGTH;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

LineReader::LineReader(std::FILE* file) : file_(file), buffer_(std::make_unique<char[]>(CAPACITY + LINE_SLACK)) {}

bool LineReader::findBuffered(const char*& begin, const char*& end) const {
    for (std::size_t at = filled_; at > start_; --at) {
        if (buffer_[at - 1] != '\n') continue;
        begin = buffer_.get() + start_;
        end = buffer_.get() + at;
        return true;
    }
    return false;
}

bool LineReader::buffered(const char*& begin, const char*& end) {
    if (findBuffered(begin, end)) return true;
    if (filled_ - start_ > MAX_LINE_LENGTH || !fill()) return false;
    return findBuffered(begin, end);
}

void LineReader::skip(const char* upTo, std::uint64_t count) {
    start_ = static_cast<std::size_t>(upTo - buffer_.get());
    number_ += count;
}

void LineReader::skipLeading(std::string_view mark) {
    while (filled_ - start_ < mark.size() && fill()) {
    }
    if (std::string_view(buffer_.get() + start_, filled_ - start_).starts_with(mark)) start_ += mark.size();
}

// Keeps the bytes not yet handed out at the front and reads on; false when
// nothing more came. A read that comes back short at the end of the input
// ends the text there: a terminal gives an end of input (Ctrl-D) once, and
// what is typed after it is no part of the text, so nothing is read again.
bool LineReader::fill() {
    if (atEnd_ || error_ != 0) return false;
    std::memmove(buffer_.get(), buffer_.get() + start_, filled_ - start_);
    filled_ -= start_;
    start_ = 0;
    errno = 0;
    const std::size_t got = std::fread(buffer_.get() + filled_, 1, CAPACITY - filled_, file_);
    filled_ += got;
    if (std::ferror(file_) != 0)
        error_ = errno != 0 ? errno : EIO;
    else if (std::feof(file_) != 0 || got == 0)
        atEnd_ = true;
    return got > 0;
}

// Drops the bytes up to and with the next line feed; false when a read fails.
bool LineReader::skipToLineEnd() {
    for (;;) {
        const void* feed = std::memchr(buffer_.get() + start_, '\n', filled_ - start_);
        if (feed != nullptr) {
            start_ = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.get()) + 1;
            return true;
        }
        start_ = filled_;
        if (!fill()) return error_ == 0;
    }
}

LineReader::Next LineReader::next(std::string_view& line) {
    for (;;) {
        const char* from = buffer_.get() + start_;
        const auto* feed = static_cast<const char*>(std::memchr(from, '\n', filled_ - start_));
        const std::size_t length = feed != nullptr ? static_cast<std::size_t>(feed - from) : filled_ - start_;
        if (length > MAX_LINE_LENGTH) {
            ++number_;
            std::size_t first = 0;
            while (first < length && isBlank(from[first])) ++first;
            if (first == length || from[first] != COMMENT_MARK) return Next::TooLong;
            if (!skipToLineEnd()) return Next::ReadFailed;
            line = std::string_view(&COMMENT_MARK, 1);
            return Next::Line;
        }
        if (feed == nullptr) {
            if (!atEnd_ && error_ == 0) {
                fill();  // moves the bytes: `from` is found again
                continue;
            }
            if (error_ != 0) return Next::ReadFailed;
            if (start_ == filled_) return Next::End;
            // The last line, with no line feed.
        }
        start_ += feed != nullptr ? length + 1 : length;
        ++number_;
        const std::size_t kept = length > 0 && from[length - 1] == '\r' ? length - 1 : length;
        line = std::string_view(from, kept);
        return Next::Line;
    }
}

}  // namespace tikvor
