// The name owner's waits, each on its own. An earlier file in flight holds
// a name; the later file's question or start must wait, and the test's wait
// finishes the earlier file only inside that wait, so the order is forced:
// a missing wait shows as a start or an answer before the earlier file ends.
#include "run/name_owner.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvane {

namespace {

struct t_file {
    std::string item;  // the input's name
    std::string output;  // the output's name, in the output folder
};

class NameOwnerWaits : public ::testing::Test {
protected:
    NameOwnerWaits()
    {
        std::filesystem::create_directory(in_);
        std::filesystem::create_directory(out_);
    }

    // An owner for a run from the input folder, or from the output folder
    // itself, with `earlier` in flight. Finishing it writes its output.
    t_name_owner& owner_with(bool into_input_folder, const t_file& earlier)
    {
        const std::string input_folder = into_input_folder ? out_ : in_;
        owner_ = std::make_unique<t_name_owner>(
            input_folder, out_, into_input_folder, [this](const std::function<bool()>& condition) {
                if (!condition()) {
                    events_.push_back("waited");
                    finish_earlier();
                }
                EXPECT_TRUE(condition()) << "still held after the earlier file finished";
            });
        earlier_ = earlier;
        owner_->started(earlier.item, path(earlier.output));
        events_.push_back("earlier started");
        return *owner_;
    }
    void finish_earlier()
    {
        dir_.write("out/" + earlier_.output, "earlier");
        owner_->finished(earlier_.item, path(earlier_.output));
        events_.push_back("earlier finished");
    }
    std::string path(const std::string& output) const { return out_ + "/" + output; }

    TempDir dir_;
    std::string in_ = dir_.file("in");
    std::string out_ = dir_.file("out");
    std::unique_ptr<t_name_owner> owner_;
    t_file earlier_;
    std::vector<std::string> events_;
};

using Events = std::vector<std::string>;
const Events waited_for_earlier = {"earlier started", "waited", "earlier finished", "later"};
const Events went_beside_earlier = {"earlier started", "later"};

// A file starts only once no earlier file in flight writes its output,
// reads its output (an input of the output folder), or writes its input.
TEST_F(NameOwnerWaits, StartWaitsForTheEarlierFileThatHoldsItsNames)
{
    struct Case {
        const char* what;
        bool into_input_folder;
        t_file earlier;
        t_file later;
        const Events& events;
    };
    const Case cases[] = {
        {"the earlier file writes the output", false, {"a.png", "a.bmp"}, {"a.jpg", "a.bmp"}, waited_for_earlier},
        {"the earlier file reads the output", true, {"b.bmp", "b.png"}, {"b.jpg", "b.bmp"}, waited_for_earlier},
        {"the earlier file writes the input", true, {"c.png", "c.bmp"}, {"c.bmp", "d.bmp"}, waited_for_earlier},
        {"names of their own", true, {"e.png", "e.bmp"}, {"f.png", "f.bmp"}, went_beside_earlier},
        // From another folder an input's name is no output's.
        {"an input of another folder", false, {"g.bmp", "h.bmp"}, {"i.png", "g.bmp"}, went_beside_earlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events_.clear();
        t_name_owner& owner = owner_with(c.into_input_folder, c.earlier);
        owner.wait_for_start(c.later.item, path(c.later.output));
        events_.push_back("later");
        EXPECT_EQ(events_, c.events);
    }
}

// The same-name rules ask whether the output is there only once the
// earlier file writing it is done, so they see what it left.
TEST_F(NameOwnerWaits, OutputExistsWaitsForTheEarlierFileWritingIt)
{
    struct Case {
        const char* what;
        t_file earlier;
        std::string asked;
        const Events& events;
        bool exists;
    };
    const Case cases[] = {
        {"the earlier file writes it", {"a.png", "a.bmp"}, "a.bmp", waited_for_earlier, true},
        {"another name", {"b.png", "b.bmp"}, "b+.bmp", went_beside_earlier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events_.clear();
        t_name_owner& owner = owner_with(false, c.earlier);
        const bool exists = owner.output_exists(path(c.asked));
        events_.push_back("later");
        EXPECT_EQ(events_, c.events);
        EXPECT_EQ(exists, c.exists);
    }
}

}  // namespace

}  // namespace kelvane
