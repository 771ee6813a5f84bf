/*
 * Checks push_folder_history, which puts a folder at the front, drops an equal older entry and
 * cuts the list to eight.
 */
#include "run/folder_history.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

TEST(FolderHistory, MostRecentFirstWithoutDuplicatesAndAtMostEight)
{
    std::vector<std::string> items = {"/a", "/b", "/Photos", "/d"};
    push_folder_history(items, "/photos");  // equal ignoring case: moves to the top
    EXPECT_EQ(items, (std::vector<std::string>{"/photos", "/a", "/b", "/d"}));
    // Ten pushes, /n0 to /n9, push out the four older entries and then /n0 and /n1.
    for (int i = 0; i < 10; ++i)
        push_folder_history(items, "/n" + std::to_string(i));
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items.front(), "/n9");
    EXPECT_EQ(items.back(), "/n2");
}

}  // namespace

}  // namespace kelvane
