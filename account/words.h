// The account's words for numbers, lines, items and blocks. Text that comes
// from the file (names, count lines, marker lines) is made safe to print on
// a terminal here, so the report and the picture's notes show it escaped.
#ifndef SKEILO_ACCOUNT_WORDS_H
#define SKEILO_ACCOUNT_WORDS_H

#include <stdint.h>

#include <string>

#include "account/account_record.h"

extern const char *const AXIS_NAME[3];

std::string number_text(double value);

// A number in plain decimals, however small ("0.00001").
std::string decimal_text(double value);

std::string int_text(int64_t value);

// "1 key", "2 keys".
std::string plural(int64_t count, const char *one, const char *many);

// "line 4", "lines 4, 9 and 12", "lines 4, 9 (3 keys), 12, 15, 20 and 7 more
// keys": a line that gave several keys says how many.
std::string lines_text(const LineList &list, const char *one = "key", const char *many = "keys");

// Text from the file (or a name), safe on a terminal.
std::string safe_text(const std::string &text);

// Text from the file, safe on a terminal, cut after its first characters
// ("...") when long.
std::string shortened_text(const std::string &text);

// The same in quotes.
std::string shortened_quote(const std::string &text);

// "the camera "Camera" at line 340", or "no item".
std::string item_text(const FileAccount *account, int item);

// "line 5: Channel 0", "line 11: Channel 11, read as channel 1".
std::string block_text(const BlockRecord &block);

// Whether a number starts the block's count line (a line without one gives
// the count 0).
int count_has_number(const BlockRecord &block);

// Why a block gave no keys.
std::string skip_reason(const BlockRecord &block);

#endif
