/*
 * Leads from the front tab to a help page in two steps, tab index to context id and id to file
 * name, both read from one table. Tab 2 gives 24 and then file-name.html.
 */
#include "ui/help.h"

#include "platform/program_folders.h"
#include "ui/ui_text.h"

namespace kelvane {

namespace {

struct t_help_topic {
    int context;
    const char* page;
};

// In tab order.
constexpr t_help_topic topics[] = {
    {10, "input.html"}, {12, "output.html"}, {24, "file-name.html"}, {26, "plugin.html"}, {28, "options.html"},
};

}  // namespace

int help_context(int tab_index)
{
    if (tab_index < 0 || tab_index >= static_cast<int>(std::size(topics)))
        return 0;
    return topics[tab_index].context;
}

std::string help_page(int context)
{
    for (const auto& topic : topics)
        if (topic.context == context)
            return topic.page;
    // Index -1 gives id 0, which has no table row and ends here.
    return "index.html";
}

std::string default_help_folder() { return platform::help_folder(); }

std::string help_pages_folder(const std::string& help_folder)
{
    return window_language() == text_language::japanese ? help_folder : help_folder + "/en";
}

}  // namespace kelvane
