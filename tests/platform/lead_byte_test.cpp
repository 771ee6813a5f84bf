#include "platform/lead_byte.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

// Leaves the process-wide choice as it found it.
class EncodingGuard {
public:
    explicit EncodingGuard(platform::text_encoding encoding) : old_(platform::current_encoding())
    {
        platform::set_current_encoding(encoding);
    }
    ~EncodingGuard() { platform::set_current_encoding(old_); }

private:
    platform::text_encoding old_;
};

TEST(LeadByte, Cp932Ranges)
{
    using platform::text_encoding;
    struct Case {
        unsigned char byte;
        bool lead;
    };
    const Case cases[] = {{0x00, false}, {0x2F, false}, {0x5C, false}, {0x7F, false}, {0x80, false},
                          {0x81, true},  {0x9F, true},  {0xA0, false}, {0xB1, false}, {0xDF, false},
                          {0xE0, true},  {0xFC, true},  {0xFD, false}, {0xFF, false}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::is_lead_byte(c.byte, text_encoding::cp932), c.lead) << int(c.byte);
}

TEST(LeadByte, LocaleTreatsTextsAsUtf8)
{
    // The tests run in the C locale, whose names are still UTF-8 on Linux.
    using platform::text_encoding;
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(platform::is_lead_byte(static_cast<unsigned char>(byte), text_encoding::locale),
                  byte >= 0xC2 && byte <= 0xF4)
            << byte;
}

TEST(LeadByte, DefaultIsTheLocaleAndCp932CanBeChosen)
{
    EXPECT_EQ(platform::current_encoding(), platform::text_encoding::locale);
    EXPECT_FALSE(platform::is_lead_byte(0x81));
    EncodingGuard guard(platform::text_encoding::cp932);
    EXPECT_TRUE(platform::is_lead_byte(0x81));
}

TEST(CharLength, Utf8CountsTheContinuationBytesThatBelong)
{
    EncodingGuard guard(platform::text_encoding::locale);
    const std::string text = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80";  // a é あ 😀
    EXPECT_EQ(platform::char_length(text, 0), 1u);
    EXPECT_EQ(platform::char_length(text, 1), 2u);
    EXPECT_EQ(platform::char_length(text, 3), 3u);
    EXPECT_EQ(platform::char_length(text, 6), 4u);
    // A stray continuation byte stands alone.
    EXPECT_EQ(platform::char_length(text, 2), 1u);
    // Cut short by the end of the text.
    EXPECT_EQ(platform::char_length(std::string_view("\xE3\x81", 2), 0), 2u);
    EXPECT_EQ(platform::char_length(std::string_view("\xF0", 1), 0), 1u);
    // Continuation bytes beyond what the lead byte announces belong to nothing.
    EXPECT_EQ(platform::char_length("\xC3\xA9\xA9", 0), 2u);
    EXPECT_EQ(platform::char_length("\xC3/", 0), 1u);
}

TEST(CharLength, Cp932StepsOverTheTrailByte)
{
    EncodingGuard guard(platform::text_encoding::cp932);
    // 表 (0x95 0x5C): the trail byte has the code of a backslash.
    const std::string text = "\x95\x5C"
                             "a\xB1\x82";
    EXPECT_EQ(platform::char_length(text, 0), 2u);
    EXPECT_EQ(platform::char_length(text, 2), 1u);
    EXPECT_EQ(platform::char_length(text, 3), 1u);  // half-width katakana is one byte
    EXPECT_EQ(platform::char_length(text, 4), 1u);  // a lead byte at the very end
}

}  // namespace

}  // namespace kelvane
