/*
 * Fuzz checks for number reading, number printing and key line parsing. check_number compares
 * text_to_double with the C library's reading from libc_reading, by value and by end position, and
 * then compares format_number with std::to_chars. check_key_line uses its first byte to choose a
 * raw line, parsed as given and checked for repeatability, its no-Key result, the effect of an
 * added newline and the quick parser, or a line built around "Key" whose value and time are known
 * in advance. Each text is parsed from an exact-size block made by exact_text, so a read past its
 * terminator leaves the allocation. Every check returns the empty text on success, or a
 * description that shows the doubles' bits.
 */
#include "testkit/input_checks.h"

#include <ctype.h>
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <vector>

#include "formats/point_format.h"
#include "motion/key_line.h"
#include "motion/motion_reader.h"
#include "platform/number.h"
#include "platform/text_stream.h"
#include "testkit/helpers.h"

namespace {

// A text in a heap block of exactly its length plus the terminator.
struct ExactText {
    char *text;
    size_t length;
};

ExactText exact_text(const char *bytes, size_t length) {
    ExactText t;
    t.text = static_cast<char *>(malloc(length + 1));
    memcpy(t.text, bytes, length);
    t.text[length] = '\0';
    t.length = length;
    return t;
}

// The bytes with every character outside printable ASCII escaped.
std::string printable(const char *bytes, size_t length) {
    std::string out = "\"";
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Quotes, backslashes and bytes outside 0x20 to 0x7e become escapes: a newline prints as
        // \x0a.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        }
    }
    return out + "\"";
}

std::string describe(double value) {
    char text[64];
    // Both the decimal and the bit pattern are shown, so -0.0 against 0.0, or two NaN payloads,
    // can be told apart.
    snprintf(text, sizeof text, "%.17g (0x%016llx)", value,
             static_cast<unsigned long long>(double_bits(value)));
    return text;
}

std::string describe_key(MotionKey key) {
    return "value " + describe(key.value) + ", time " + describe(key.time);
}

bool same_key(MotionKey a, MotionKey b) {
    return same_double(a.value, b.value) && same_double(a.time, b.time);
}

size_t terminated_length(const uint8_t *data, size_t size) {
    const void *nul = memchr(data, 0, size);
    // The length runs up to the first NUL, or over all the bytes when there is none, which is how
    // far a C string parser would see.
    return nul == nullptr ? size : static_cast<size_t>(static_cast<const uint8_t *>(nul) - data);
}

// True for a hexadecimal number of at most 16 significant digits whose value
// `libc` lies below the normal range.
bool short_hex_subnormal(const char *text, double libc) {
    const char *p = text;
    // Skips the same leading white space strtod skips: the space, and tab through carriage return.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        p++;
    }
    if (*p == '+' || *p == '-') {
        p++;
    }
    // The test fails for NaN, since the comparison with DBL_MIN is then false, while zero and
    // subnormal readings pass it.
    if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X') || !(fabs(libc) < DBL_MIN)) {
        return false;
    }
    int digits = 0;
    bool point = false;
    for (p += 2;; p++) {
        if (*p == '.' && !point) {
            point = true;
        } else if (isxdigit(static_cast<unsigned char>(*p))) {
            // Leading zeros are not significant; once a nonzero digit has been seen, every digit
            // counts: after "0x", "00a.0" counts 2 digits.
            digits += digits > 0 || *p != '0';
        } else {
            break;
        }
    }
    // The scan stops at the first byte that is neither a digit nor the first point, such as the
    // 'p' of the exponent, so the exponent is never counted.
    return digits <= 16;
}

// The C library's reading of `text`. glibc 2.36's strtod rounds some
// hexadecimal numbers in the subnormal range the wrong way: it reads
// 0xeccccccc5cccccp-1078 as 0x000eccccccc5cccc, dropping 3/4 of the last
// place. For those strtold is exact, and converting its result to double
// rounds once, correctly.
double libc_reading(const char *text, char **end) {
    double value = strtod(text, end);
    if (short_hex_subnormal(text, value)) {
        value = static_cast<double>(strtold(text, nullptr));
    }
    return value;
}

const size_t max_line = KEY_LINE_LIMIT - 1;

bool same_bits(MotionKey a, MotionKey b) {
    return double_bits(a.value) == double_bits(b.value) &&
           double_bits(a.time) == double_bits(b.time);
}

// The quick key line parser, where it answers, must give bit for bit what
// parse_key_line gives, in both places the reader uses it: the reader's line
// buffer (the line, its terminator, stale bytes) and the stream's buffer (the
// line up to its first newline, the next lines after it). The bytes after
// the line are digits, the likeliest to lead a scan astray.
std::string quick_parser_failure(const char *text, size_t length, MotionKey expected) {
    char buffer[LINE_BUFFER_SIZE];
    // The buffer is filled with digits first, so the bytes after the copied terminator stand in
    // for stale bytes.
    for (size_t i = 0; i < sizeof buffer; i++) {
        buffer[i] = static_cast<char>('0' + i % 10);
    }
    memcpy(buffer, text, length + 1);
    MotionKey quick;
    // The comparison applies only when the quick parser gives an answer; when it declines, nothing
    // is checked.
    if (parse_plain_key_line(buffer, LINE_BUFFER_SIZE, &quick) && !same_bits(quick, expected)) {
        return "the quick parser gave " + describe_key(quick) + " in the line buffer";
    }
    const char *newline = static_cast<const char *>(memchr(text, '\n', length));
    // The stream sees the line up to and including its first newline; a line without one is given
    // a newline at its end.
    std::string whole = newline != nullptr
                            ? std::string(text, static_cast<size_t>(newline - text) + 1)
                            : std::string(text, length) + '\n';
    ExactText copy = exact_text(whole.data(), whole.size());
    // The stream case is compared with the full parser on that same cut text, since a line cut at
    // its first newline can parse differently from `expected`.
    MotionKey full = parse_key_line(copy.text);
    free(copy.text);
    std::string view = whole;
    // The padding digits continue the count from the line's length, so the view holds digits up to
    // TEXT_STREAM_VIEW_SPAN.
    while (view.size() < TEXT_STREAM_VIEW_SPAN) {
        view += static_cast<char>('0' + view.size() % 10);
    }
    if (parse_plain_key_line(view.data(), TEXT_STREAM_VIEW_SPAN, &quick) &&
        !same_bits(quick, full)) {
        return "the quick parser gave " + describe_key(quick) +
               " in the stream's buffer, expected " + describe_key(full);
    }
    return std::string();
}

std::string check_raw_line(const uint8_t *data, size_t size) {
    size_t length = terminated_length(data, size);
    if (length > max_line) {
        length = max_line;
    }
    const char *bytes = reinterpret_cast<const char *>(data);
    ExactText line = exact_text(bytes, length);
    MotionKey first = parse_key_line(line.text);
    // A second parse of the same block must give the same bits and leave the text unchanged, as
    // checked below.
    MotionKey again = parse_key_line(line.text);
    std::string failure;
    if (memcmp(line.text, bytes, length) != 0) {
        failure = "the line was changed";
    } else if (!same_key(first, again)) {
        failure = "two parses differ: " + describe_key(first) + " and " + describe_key(again);
    } else if (strstr(line.text, "Key") == nullptr &&
               (double_bits(first.value) != double_bits(0.00001) || double_bits(first.time) != 0)) {
        failure = "a line without Key gave " + describe_key(first);
    } else if (length < max_line && (length == 0 || line.text[length - 1] != '\n')) {
        std::string with_newline(line.text, length);
        with_newline += '\n';
        ExactText other = exact_text(with_newline.data(), with_newline.size());
        MotionKey ended = parse_key_line(other.text);
        if (!same_key(first, ended)) {
            failure = "a newline at the end changed " + describe_key(first) + " into " +
                      describe_key(ended);
        }
        free(other.text);
    }
    if (failure.empty()) {
        failure = quick_parser_failure(line.text, length, first);
    }
    if (!failure.empty()) {
        // Every failure is prefixed with the line in printable form.
        failure = "line " + printable(line.text, length) + ": " + failure;
    }
    free(line.text);
    return failure;
}

// Bytes taken from the input in order; past its end every byte is 0.
struct ByteReader {
    const uint8_t *data;
    size_t size;
    size_t at;
};

uint8_t next_byte(ByteReader *r) {
    return r->at < r->size ? r->data[r->at++] : 0;
}

std::string next_text(ByteReader *r, size_t length) {
    size_t available = r->size - r->at;
    if (length > available) {
        length = available;
    }
    std::string text(reinterpret_cast<const char *>(r->data + r->at), length);
    r->at += length;
    return text;
}

std::string without(std::string text, const char *removed) {
    std::string kept;
    for (char c : text) {
        if (c != '\0' && strchr(removed, c) == nullptr) {
            kept += c;
        }
    }
    return kept;
}

std::string check_built_line(const uint8_t *data, size_t size) {
    ByteReader r = {data, size, 0};
    // The first four bytes set the shape: a prefix of 0 to 40 bytes, the separator, a value of 0
    // to 120 bytes and whether a newline ends the line.
    size_t prefix_length = next_byte(&r) % 41;
    char separator = static_cast<char>(next_byte(&r));
    size_t value_length = next_byte(&r) % 121;
    bool newline = (next_byte(&r) & 1) != 0;

    std::string prefix = without(next_text(&r, prefix_length), "\n");
    for (char &c : prefix) {
        if (c == 'K') {
            c = 'k'; // no "Key" before the one placed below
        }
    }
    // A NUL or newline separator becomes a space, so the line stays one line and one C string.
    if (separator == '\0' || separator == '\n') {
        separator = ' ';
    }
    // The value loses spaces, newlines and NULs, so it ends exactly at the space placed after it.
    std::string value = without(next_text(&r, value_length), " \n");
    std::string time = without(next_text(&r, r.size - r.at), "\n");

    std::string line = prefix + "Key" + separator + value + " ";
    // The time is cut so that the line, with its newline when there is one, stays within max_line
    // bytes.
    size_t room = max_line - line.size() - (newline ? 1 : 0);
    if (time.size() > room) {
        time.resize(room);
    }
    line += time;
    if (newline) {
        line += '\n';
    }

    ExactText text = exact_text(line.data(), line.size());
    MotionKey key = parse_key_line(text.text);
    free(text.text);

    ExactText value_text = exact_text(value.data(), value.size());
    ExactText time_text = exact_text(time.data(), time.size());
    // The expected key is the C library's reading of the value and the time texts each on their
    // own.
    MotionKey expected = {libc_reading(value_text.text, nullptr),
                          libc_reading(time_text.text, nullptr)};
    free(value_text.text);
    free(time_text.text);
    if (same_key(key, expected)) {
        return std::string();
    }
    return "line " + printable(line.data(), line.size()) + ": " + describe_key(key) +
           ", expected " + describe_key(expected);
}

} // namespace

// The printed text of `value` against std::to_chars, and read back.
static std::string check_printed(double value) {
    // NaN is skipped: its printed form is not compared.
    if (isnan(value)) {
        return "";
    }
    char text[NUMBER_TEXT_SIZE];
    size_t length = format_number(text, value);
    char expected[NUMBER_TEXT_SIZE];
    // One byte is kept back so the terminator always fits after the to_chars text.
    std::to_chars_result result = std::to_chars(expected, expected + sizeof expected - 1, value);
    *result.ptr = '\0';
    // The printed text must also read back as the same double, bit for bit.
    double back = strtod(text, nullptr);
    if (strcmp(text, expected) != 0 || length != strlen(text) || !same_double(back, value)) {
        return describe(value) + " printed as \"" + text + "\", to_chars \"" + expected + "\"";
    }
    return "";
}

std::string check_number(const uint8_t *data, size_t size) {
    size_t length = terminated_length(data, size);
    ExactText text = exact_text(reinterpret_cast<const char *>(data), length);
    const char *our_end = nullptr;
    char *libc_end = nullptr;
    double ours = text_to_double(text.text, &our_end);
    double libc = libc_reading(text.text, &libc_end);
    std::string failure;
    // Both the bits and the end position must match; an end that differs means the two readers
    // took different lengths of text.
    if (!same_double(ours, libc) || our_end != libc_end) {
        failure = "text " + printable(text.text, length) + ": " + describe(ours) + " ending at " +
                  std::to_string(our_end - text.text) + ", C library " + describe(libc) +
                  " ending at " + std::to_string(libc_end - text.text);
    } else {
        failure = check_printed(ours);
    }
    free(text.text);
    return failure;
}

std::string check_key_line(const uint8_t *data, size_t size) {
    if (size == 0) {
        return check_raw_line(data, 0);
    }
    // The lowest bit of the first byte chooses: even reads the rest as a raw line, odd builds a
    // line; an empty input is checked as the empty raw line.
    if ((data[0] & 1) == 0) {
        return check_raw_line(data + 1, size - 1);
    }
    return check_built_line(data + 1, size - 1);
}
