// Linked into the test programs that check the window's texts: the
// catalog opened in Japanese, as a Japanese locale opens it, before any test.
#include "platform/message_catalog.h"

#include <gtest/gtest.h>

namespace {

class JapaneseWindow : public testing::Environment {
public:
    void SetUp() override { kelvane::platform::open_message_catalog(kelvane::platform::catalog_language::japanese); }
};

const testing::Environment* const japanese_window = testing::AddGlobalTestEnvironment(new JapaneseWindow);

}  // namespace
