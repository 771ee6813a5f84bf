/*
 * Tests for writing fields as rows and reading escaped fields back. escape_field keeps tabs and
 * line ends out of a field so that they can separate fields and rows; unescape_field undoes it and
 * refuses text that escaping would not give.
 */
#include "batch/row_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvane {

namespace {

TEST(RowText, ControlBytesAndBackslashesAreEscapedAndComeBack)
{
    struct Case {
        std::string raw;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain.bmp", "plain.bmp"},          {"写真 01.jpg", "写真 01.jpg"},    {"a\nb.bmp", "a\\nb.bmp"},
        {"tab\there.png", "tab\\there.png"}, {"back\\slash", "back\\\\slash"},  {"\\n literally", "\\\\n literally"},
        {"\x1b[31mred", "\\x1b[31mred"},     {"\r\x01\x7f", "\\x0d\\x01\\x7f"}, {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(escape_field(c.raw), c.escaped);
        EXPECT_EQ(unescape_field(c.escaped), c.raw);
    }
    // Every byte but NUL and "/" may be in a name.
    std::string all;
    // The counter is an int because a byte-sized one could never reach 256 and end the loop.
    for (int byte = 1; byte < 256; ++byte)
        if (byte != '/')
            all += static_cast<char>(byte);
    const std::string escaped = escape_field(all);
    EXPECT_EQ(escaped.find_first_of(std::string("\n\t\r\x1b\x7f", 5)), std::string::npos);
    EXPECT_EQ(unescape_field(escaped), all);
}

TEST(RowText, TextsNoEscapingGivesAreRefused)
{
    // Each byte has one spelling: \x41 is a plain "A", \x0A has an upper-case digit, and \x09 is
    // written \t.
    for (const std::string text : {"end\\", "\\q", "\\x4", "\\x41", "\\x0A", "\\x09", "raw\ttab", "\\xZZ"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(unescape_field(text), std::nullopt);
    }
}

TEST(RowText, RowsAreTabSeparatedLinesOrRawFieldsEndingInNul)
{
    EXPECT_EQ(format_row({"a\nb.bmp", "12 KB", "R"}, row_end::line), "a\\nb.bmp\t12 KB\tR\n");
    EXPECT_EQ(format_row({"a\nb.bmp", "12 KB", "R"}, row_end::nul), std::string("a\nb.bmp\t12 KB\tR") + '\0');
    // An empty last field still gets its tab, so the number of columns stays the same.
    EXPECT_EQ(format_row({"x", ""}, row_end::line), "x\t\n");
}

}  // namespace

}  // namespace kelvane
