/*
 * Checks the wrapper for loading shared libraries at run time: a file that cannot be loaded gives
 * an unloaded object instead of an error, and a loaded one hands out symbols by name.
 */
#include "platform/dynamic_library.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

TEST(DynamicLibrary, MissingOrInvalidFileIsNotLoaded)
{
    TempDir dir;
    auto missing = platform::DynamicLibrary::open(dir.file("none.spi"));
    EXPECT_FALSE(missing.is_loaded());
    // Asking an unloaded library for a symbol is allowed and gives null.
    EXPECT_EQ(missing.symbol("GetPluginInfo"), nullptr);

    // A Windows plug-in (or any non-ELF file) is skipped like a missing one.
    auto not_elf = platform::DynamicLibrary::open(dir.write("win.spi", "MZ\x90\x00 not an ELF object"));
    EXPECT_FALSE(not_elf.is_loaded());
}

TEST(DynamicLibrary, FindsSymbolsOfASystemLibraryAndMovesOwnership)
{
    auto library = platform::DynamicLibrary::open("libm.so.6");
    ASSERT_TRUE(library.is_loaded());
    auto* cosine = reinterpret_cast<double (*)(double)>(library.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(library.symbol("no_such_symbol_here"), nullptr);

    // After the move the new object alone holds the library, and its symbols can still be found.
    platform::DynamicLibrary moved = std::move(library);
    EXPECT_FALSE(library.is_loaded());
    EXPECT_NE(moved.symbol("cos"), nullptr);
}

}  // namespace

}  // namespace kelvane
