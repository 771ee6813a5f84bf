/*
 * Checks how an output name is made, from a number or from the input's name, and how the same-name
 * rules treat a name already on disk. The rules take the path and its base name together and may
 * change both in place, or return a failure that tells why the file gets no name.
 */
#include "run/naming.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

TEST(Naming, NumberedNames)
{
    struct Case {
        const char* base;
        int digits;
        int start;
        int done;
        const char* expected;
    };
    // The number is the start plus the files done, and the digits are a least width: 9 + 1 with
    // one digit gives img10, 998 + 2 with three gives 1000.
    const Case cases[] = {
        {"img", 3, 1, 0, "img001"}, {"img", 3, 1, 2, "img003"}, {"img", 1, 9, 1, "img10"}, {"", 3, 998, 2, "1000"},
        {"", 4, 0, 0, "0000"},      {"", 4, 0, 1, "0001"},      {"x", 0, 5, 0, "x5"},      {"img", 2, 5, 2, "img07"},
    };
    for (const auto& c : cases) {
        TestSession t;
        t.settings.name_base = c.base;
        t.settings.name_digits = static_cast<std::uint8_t>(c.digits);
        t.settings.name_start = c.start;
        t.run.done_count = c.done;
        EXPECT_EQ(name_from_number(t.session, "ignored.bmp"), c.expected);
    }
    TestSession t;
    EXPECT_EQ(name_from_input(t.session, "photo.2003.jpg"), "photo.2003");
}

TEST(Naming, SameNameRules)
{
    TempDir dir;
    dir.write("a.jpg", "x");
    dir.write("a+.jpg", "x");
    TestSession t;
    t.settings.output_folder = dir.path();
    t.plan.extension = ".jpg";

    // Both variables pass through the three calls in turn. Refusing and overwriting leave a.jpg as
    // it is, so the last rule starts from it, finds a+.jpg taken too and settles on a++.
    std::string path = dir.file("a.jpg"), base = "a";
    const t_failure exists = same_name_dont_save(t.session, path, base);
    EXPECT_EQ(exists.reason, failure_reason::output_exists);
    EXPECT_EQ(failure_text(exists), "skipped, a.jpg exists");
    EXPECT_FALSE(same_name_overwrite(t.session, path, base).failed());
    EXPECT_EQ(path, dir.file("a.jpg"));
    EXPECT_FALSE(same_name_another(t.session, path, base).failed());
    EXPECT_EQ(base, "a++");
    EXPECT_EQ(path, dir.file("a++.jpg"));

    path = dir.file("b.jpg");
    base = "b";
    EXPECT_FALSE(same_name_dont_save(t.session, path, base).failed());
    EXPECT_FALSE(same_name_another(t.session, path, base).failed());
    EXPECT_EQ(base, "b");

    // With every name up to 99 "+" signs taken there is no other name.
    std::string taken = "c";
    // Writes 100 files, from c.jpg itself to the one with 99 signs.
    for (int i = 0; i <= 99; ++i, taken += "+")
        dir.write(taken + ".jpg", "x");
    path = dir.file("c.jpg");
    base = "c";
    const t_failure no_name = same_name_another(t.session, path, base);
    EXPECT_EQ(no_name.reason, failure_reason::no_free_name);
    EXPECT_EQ(no_name.detail, "c.jpg");
}

}  // namespace

}  // namespace kelvane
