// The decisions of the Windows open about a chosen name: UTF-8 or not, the
// kind of path, the long form and when it is used. The calls into Windows
// are left out here; the Wine comparison makes them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_name.h"

namespace {

// ASCII text as UTF-16.
std::u16string wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

// UTF-16 as text for messages and comparisons; units past ASCII become '?'.
std::string narrow(const char16_t *text) {
    std::string result;
    for (; *text != 0; text++) {
        result += *text < 0x80 ? (char)*text : '?';
    }
    return result;
}

// A drive path of exactly `length` units, ending in "\f.mot", in folders of
// 200 units (Windows allows 255).
std::string drive_path(size_t length) {
    std::string path(length, 'a');
    path.replace(0, 10, "C:\\motion\\");
    path.replace(length - 6, 6, "\\f.mot");
    for (size_t at = 210; at + 7 < length; at += 201) {
        path[at] = '\\';
    }
    return path;
}

// The full path buffer as GetFullPathNameW would leave it.
std::vector<char16_t> full_buffer(const std::u16string &full, size_t capacity) {
    std::vector<char16_t> buffer(capacity, u'#');
    std::copy(full.begin(), full.end(), buffer.begin());
    buffer[full.size()] = 0;
    return buffer;
}

} // namespace

TEST(FileName, EncodingIsToldFromTheNamesBytes) {
    struct Row {
        const char *what;
        std::string bytes;
        FileNameEncoding want;
    };
    const std::string long_ascii(1021, 'a');
    const std::vector<Row> rows = {
        {"empty", "", FILE_NAME_ASCII},
        {"ASCII path", "C:\\motion/ball 1.mot", FILE_NAME_ASCII},
        {"cafe in UTF-8", "caf\xC3\xA9.mot", FILE_NAME_UTF8},
        {"cafe in code page 1252", "caf\xE9.mot", FILE_NAME_NOT_UTF8},
        {"Cyrillic", "\xD0\x94\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB3\xD0\xB0.mot", FILE_NAME_UTF8},
        {"CJK", "\xE5\x8B\x95\xE3\x81\x8D.mot", FILE_NAME_UTF8},
        {"outside the BMP", "\xF0\x9F\x8E\xAC.mot", FILE_NAME_UTF8},
        // The edges of every sequence length.
        {"U+0080", "\xC2\x80", FILE_NAME_UTF8},
        {"overlong C0", "\xC0\x80", FILE_NAME_NOT_UTF8},
        {"overlong C1", "\xC1\xBF", FILE_NAME_NOT_UTF8},
        {"U+07FF", "\xDF\xBF", FILE_NAME_UTF8},
        {"overlong E0", "\xE0\x9F\xBF", FILE_NAME_NOT_UTF8},
        {"U+0800", "\xE0\xA0\x80", FILE_NAME_UTF8},
        {"U+D7FF", "\xED\x9F\xBF", FILE_NAME_UTF8},
        {"surrogate U+D800", "\xED\xA0\x80", FILE_NAME_NOT_UTF8},
        {"surrogate U+DFFF", "\xED\xBF\xBF", FILE_NAME_NOT_UTF8},
        {"U+E000", "\xEE\x80\x80", FILE_NAME_UTF8},
        {"overlong F0", "\xF0\x8F\xBF\xBF", FILE_NAME_NOT_UTF8},
        {"U+10000", "\xF0\x90\x80\x80", FILE_NAME_UTF8},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", FILE_NAME_UTF8},
        {"past U+10FFFF", "\xF4\x90\x80\x80", FILE_NAME_NOT_UTF8},
        {"lead F5", "\xF5\x80\x80\x80", FILE_NAME_NOT_UTF8},
        {"byte FF", "a\xFF", FILE_NAME_NOT_UTF8},
        {"lone continuation", "a\x80z", FILE_NAME_NOT_UTF8},
        {"continuation missing", "\xE5\x8Bz", FILE_NAME_NOT_UTF8},
        {"ASCII in place of a continuation", "\xC3z", FILE_NAME_NOT_UTF8},
        {"1023 bytes ending in a whole sequence", long_ascii + "\xC3\xA9", FILE_NAME_UTF8},
        {"1023 bytes ending inside a sequence", long_ascii + "a\xE5\x8B", FILE_NAME_NOT_UTF8},
        {"1023 bytes ending with a lead byte", long_ascii + "a\xF0", FILE_NAME_NOT_UTF8},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The name ends its block: a look past the terminator is seen by the
        // sanitizer and valgrind runs.
        std::vector<char> name(row.bytes.begin(), row.bytes.end());
        name.push_back('\0');
        EXPECT_EQ(file_name_encoding(name.data()), row.want);
    }
}

TEST(FileName, PathKindIsToldFromTheNamesStart) {
    struct Row {
        const char16_t *path;
        FilePathKind want;
    };
    const Row rows[] = {
        {u"C:\\motion\\f.mot", FILE_PATH_DRIVE},
        {u"z:/motion/f.mot", FILE_PATH_DRIVE},
        {u"C:f.mot", FILE_PATH_OTHER}, // relative to drive C's current folder
        {u"C:", FILE_PATH_OTHER},
        {u"1:\\f.mot", FILE_PATH_OTHER},
        {u"motion\\f.mot", FILE_PATH_OTHER},
        {u"\\motion\\f.mot", FILE_PATH_OTHER}, // from the current drive's root
        {u"/work/f.mot", FILE_PATH_OTHER},
        {u"", FILE_PATH_OTHER},
        {u"\\\\server\\share\\f.mot", FILE_PATH_UNC},
        {u"//server/share/f.mot", FILE_PATH_UNC},
        {u"\\/server\\share", FILE_PATH_UNC},
        {u"\\\\.server\\share", FILE_PATH_UNC},
        {u"\\\\?\\C:\\f.mot", FILE_PATH_EXTENDED},
        {u"\\\\?\\UNC\\server\\share\\f.mot", FILE_PATH_EXTENDED},
        {u"\\\\?\\unc\\server\\share", FILE_PATH_EXTENDED},
        {u"\\\\?\\C:", FILE_PATH_DEVICE},       // the volume itself
        {u"\\\\?\\C:/f.mot", FILE_PATH_DEVICE}, // no translation after the prefix
        {u"\\\\?\\UNC", FILE_PATH_DEVICE},
        {u"\\\\?\\Volume{0}\\f.mot", FILE_PATH_DEVICE},
        {u"//?/C:/f.mot", FILE_PATH_DEVICE},
        {u"\\\\.\\C:", FILE_PATH_DEVICE},
        {u"\\\\.\\COM1", FILE_PATH_DEVICE},
        {u"//./pipe/motion", FILE_PATH_DEVICE},
        {u"\\\\.", FILE_PATH_DEVICE},
        {u"\\??\\C:\\f.mot", FILE_PATH_DEVICE},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(file_path_kind(row.path), row.want) << narrow(row.path);
    }
}

TEST(FileName, LongFormGainsItsPrefixOrIsRefusedUntouched) {
    struct Row {
        const char16_t *path;
        const char16_t *want; // null: refused, the path left as it was
    };
    const Row rows[] = {
        {u"C:\\motion\\f.mot", u"\\\\?\\C:\\motion\\f.mot"},
        {u"C:/motion/sub\\f.mot", u"\\\\?\\C:\\motion\\sub\\f.mot"},
        {u"\\\\server\\share\\f.mot", u"\\\\?\\UNC\\server\\share\\f.mot"},
        {u"//server/share/f.mot", u"\\\\?\\UNC\\server\\share\\f.mot"},
        // Already the long form: taken literally, slashes and all.
        {u"\\\\?\\C:\\motion/f.mot", u"\\\\?\\C:\\motion/f.mot"},
        {u"motion\\f.mot", nullptr},
        {u"\\motion\\f.mot", nullptr},
        {u"\\\\.\\COM1", nullptr},
        {u"", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(narrow(row.path));
        std::u16string path = row.path;
        std::vector<char16_t> buffer = full_buffer(path, 64);
        int32_t length = file_name_long_form(buffer.data(), 64);
        if (row.want == nullptr) {
            EXPECT_EQ(length, -1);
            EXPECT_EQ(narrow(buffer.data()), narrow(row.path));
        } else {
            EXPECT_EQ(narrow(buffer.data()), narrow(row.want));
            EXPECT_EQ(length, (int32_t)std::u16string(row.want).size());
        }
    }
}

TEST(FileName, LongFormFitsItsBuffer) {
    // A drive path gains 4 units, a UNC path 6; with the terminator the
    // result must fit the capacity exactly or be refused untouched. The
    // units past the capacity are never written.
    struct Row {
        std::u16string path;
        size_t growth;
    };
    const Row rows[] = {
        {wide(drive_path(300)), 4},
        {wide("\\\\server\\share\\" + std::string(280, 'b')), 6},
    };
    for (const Row &row : rows) {
        size_t fits = row.path.size() + row.growth + 1;
        for (size_t capacity : {fits, fits - 1}) {
            SCOPED_TRACE(capacity);
            std::vector<char16_t> buffer = full_buffer(row.path, capacity + 8);
            int32_t length = file_name_long_form(buffer.data(), (int32_t)capacity);
            if (capacity == fits) {
                EXPECT_EQ(length, (int32_t)(row.path.size() + row.growth));
                EXPECT_EQ(buffer[(size_t)length], 0);
            } else {
                EXPECT_EQ(length, -1);
                EXPECT_EQ(std::u16string(buffer.data()), row.path);
            }
            EXPECT_EQ(std::u16string(buffer.begin() + (ptrdiff_t)capacity, buffer.end()),
                      std::u16string(8, u'#'));
        }
    }
}

TEST(FileName, OpenWayFollowsTheFullPathsLengthAndKind) {
    struct Row {
        const char *what;
        std::u16string name;
        std::u16string full; // as GetFullPathNameW makes it; empty when it failed
        FileOpenWay want;
        std::u16string opened; // the long form, for FILE_OPEN_LONG_FORM
    };
    const std::u16string at_259 = wide(drive_path(259));
    const std::u16string at_260 = wide(drive_path(260));
    const std::u16string at_261 = wide(drive_path(261));
    const std::u16string at_1023 = wide(drive_path(1023));
    const std::u16string deep = wide(drive_path(400));
    const std::u16string unc = wide("\\\\server\\share\\" + std::string(300, 'u'));
    const std::u16string extended = u"\\\\?\\" + at_1023;
    std::u16string dotted = u"C:\\motion";
    for (int i = 0; i < 150; i++) {
        dotted += u"\\.";
    }
    dotted += u"\\f.mot";
    ASSERT_GE(dotted.size(), (size_t)FILE_NAME_CLASSIC_SIZE);
    const std::vector<Row> rows = {
        {"259 units", at_259, at_259, FILE_OPEN_NAME, u""},
        {"260 units", at_260, at_260, FILE_OPEN_LONG_FORM, u"\\\\?\\" + at_260},
        {"261 units", at_261, at_261, FILE_OPEN_LONG_FORM, u"\\\\?\\" + at_261},
        {"1023 units", at_1023, at_1023, FILE_OPEN_LONG_FORM, u"\\\\?\\" + at_1023},
        {"forward slashes past the limit", wide("C:/motion/" + std::string(250, 'f') + ".mot"),
         wide("C:\\motion\\" + std::string(250, 'f') + ".mot"), FILE_OPEN_LONG_FORM,
         wide("\\\\?\\C:\\motion\\" + std::string(250, 'f') + ".mot")},
        {"short relative name, deep current folder", u"f.mot", deep, FILE_OPEN_LONG_FORM,
         u"\\\\?\\" + deep},
        {"short relative name, full path at 259", u"f.mot", at_259, FILE_OPEN_NAME, u""},
        {"long name, short full path", dotted, u"C:\\motion\\f.mot", FILE_OPEN_LONG_FORM,
         u"\\\\?\\C:\\motion\\f.mot"},
        {"UNC past the limit", unc, unc, FILE_OPEN_LONG_FORM,
         u"\\\\?\\UNC\\server\\share\\" + wide(std::string(300, 'u'))},
        {"long form, short", u"\\\\?\\C:\\f.mot", u"\\\\?\\C:\\f.mot", FILE_OPEN_NAME, u""},
        {"long form, long", extended, u"", FILE_OPEN_LONG_FORM, extended},
        {"NUL", u"NUL", u"\\\\.\\NUL", FILE_OPEN_DEVICE, u""},
        {"com1 in a folder", u"C:\\motion\\com1", u"\\\\.\\com1", FILE_OPEN_DEVICE, u""},
        {"a volume", u"\\\\.\\C:", u"\\\\.\\C:", FILE_OPEN_DEVICE, u""},
        {"a pipe, slashes", u"//./pipe/motion", u"\\\\.\\pipe\\motion", FILE_OPEN_DEVICE, u""},
        {"empty name", u"", u"", FILE_OPEN_NAME, u""},
        {"long name without a full path", at_261, u"", FILE_OPEN_TOO_LONG, u""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<char16_t> buffer = full_buffer(row.full, FILE_NAME_WIDE_SIZE);
        EXPECT_EQ(file_name_open_way(row.name.c_str(), buffer.data(), FILE_NAME_WIDE_SIZE),
                  row.want);
        if (row.want == FILE_OPEN_LONG_FORM) {
            EXPECT_EQ(narrow(buffer.data()), narrow(row.opened.c_str()));
        } else {
            EXPECT_EQ(std::u16string(buffer.data()), row.full);
        }
    }
}

TEST(FileName, LongFormOpensUpToTheWidestBufferAndNoFurther) {
    // A full path whose long form still fits the widest buffer Windows takes
    // is opened; one unit more and it is too long, never cut.
    const size_t widest = FILE_NAME_WIDE_SIZE - 1 - 4; // prefix and terminator
    for (size_t length : {widest, widest + 1}) {
        std::u16string full = wide(drive_path(length));
        std::vector<char16_t> buffer = full_buffer(full, FILE_NAME_WIDE_SIZE);
        FileOpenWay way = file_name_open_way(u"f.mot", buffer.data(), FILE_NAME_WIDE_SIZE);
        EXPECT_EQ(way, length == widest ? FILE_OPEN_LONG_FORM : FILE_OPEN_TOO_LONG) << length;
    }
}

TEST(FileName, NameAlreadyInTheLongFormAtTheLimits) {
    // A long-form name is opened as it is: within the classic limit by
    // name, from 260 units on copied whole into the full path buffer, and
    // refused when it and its terminator do not fit there. Nothing is
    // written past the buffer's capacity.
    const int32_t capacity = 300;
    const std::u16string prefix = u"\\\\?\\";
    struct Row {
        size_t length;
        FileOpenWay want;
    };
    const Row rows[] = {
        {FILE_NAME_CLASSIC_SIZE - 1, FILE_OPEN_NAME},
        {FILE_NAME_CLASSIC_SIZE, FILE_OPEN_LONG_FORM},
        {(size_t)capacity - 1, FILE_OPEN_LONG_FORM},
        {(size_t)capacity, FILE_OPEN_TOO_LONG},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.length);
        std::u16string name = prefix + wide(drive_path(row.length - prefix.size()));
        ASSERT_EQ(name.size(), row.length);
        ASSERT_EQ(file_path_kind(name.c_str()), FILE_PATH_EXTENDED);
        const std::u16string full = u"C:\\other\\f.mot"; // as GetFullPathNameW left it
        std::vector<char16_t> buffer = full_buffer(full, (size_t)capacity + 8);
        EXPECT_EQ(file_name_open_way(name.c_str(), buffer.data(), capacity), row.want);
        EXPECT_EQ(std::u16string(buffer.data()), row.want == FILE_OPEN_LONG_FORM ? name : full);
        EXPECT_EQ(std::u16string(buffer.begin() + capacity, buffer.end()), std::u16string(8, u'#'));
    }
}
