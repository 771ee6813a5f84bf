/*
 * Chooses a row's base name by the naming mode, then applies the same-name rule to the path made
 * from it. The rules ask output_exists rather than the disk, so an earlier file still being
 * written to that path is waited for. Numbers come from the run's counters at the moment of the
 * call and nothing here advances them, so asking twice for one row gives the same number.
 */
#include "run/naming.h"

#include "platform/file_system.h"
#include "platform/paths.h"
#include "run/name_owner.h"
#include "run/pattern_name.h"
#include "run/session.h"

namespace kelvane {

namespace {

// Asked of the run's name owner when there is one: a file still being
// written there decides the answer once it is done.
bool output_exists(t_session& session, const std::string& output_path)
{
    return session.names ? session.names->output_exists(output_path) : path_exists(output_path);
}

}  // namespace

std::string name_from_input(t_session&, const std::string& item_text) { return strip_extension(item_text); }

std::string running_number(t_session& session)
{
    const auto& settings = session.settings;
    const auto& run = session.run;
    // Signed 32-bit as stored; wrapping keeps a hand-edited start number
    // defined. Rows converted by other shards keep their numbers.
    auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(settings.name_start) +
                                       static_cast<std::uint32_t>(run.done_count - run.extra_frames) +
                                       static_cast<std::uint32_t>(run.other_shard_rows));
    // With start 5, done_count 7, extra_frames 2 and no rows of other shards, n is 5 + 5 = 10;
    // four digits make it "0010".
    std::string digits = std::to_string(n);
    std::size_t wanted = settings.name_digits;
    // The sizes are unsigned, so they are compared before subtracting; 2 - 4 would wrap to a huge
    // count. A number longer than wanted is kept whole.
    std::string zeros = wanted > digits.size() ? std::string(wanted - digits.size(), '0') : std::string();
    return zeros + digits;
}

std::string name_from_number(t_session& session, const std::string&)
{
    return session.settings.name_base + running_number(session);
}

std::string output_base_name(t_session& session, t_naming naming, const std::string& item_text)
{
    switch (naming) {
    case t_naming::numbered: return name_from_number(session, item_text);
    case t_naming::pattern: return name_from_pattern(session, item_text);
    case t_naming::from_input: break;
    }
    return name_from_input(session, item_text);
}

t_failure same_name_dont_save(t_session& session, std::string& output_path, std::string&)
{
    if (output_exists(session, output_path))
        return make_failure(failure_reason::output_exists, last_component(output_path));
    return {};
}

// Does not ask whether the output exists, so it waits for no other file.
t_failure same_name_overwrite(t_session&, std::string&, std::string&) { return {}; }

t_failure same_name_another(t_session& session, std::string& output_path, std::string& base_name)
{
    if (!output_exists(session, output_path))
        return {};
    // Kept because the loop rewrites output_path, and the failure should name the file first asked
    // for.
    const std::string wanted = last_component(output_path);
    for (int signs = 1; signs <= most_plus_signs; ++signs) {
        // The base name and the path grow together: "a.jpg", "a+.jpg", "a++.jpg". The path is
        // rebuilt with the plan's extension, so the plan must be chosen by then. On failure both
        // are left at the last name tried.
        base_name += "+";
        output_path = session.settings.output_folder + "/" + base_name + session.plan.extension;
        if (!output_exists(session, output_path))
            return {};
    }
    return make_failure(failure_reason::no_free_name, wanted);
}

bool output_older_than_input(const std::string& input_path, const std::string& output_path)
{
    const std::optional<std::int64_t> output_time = platform::modified_time(output_path);
    // An output whose time cannot be had counts as absent, so the rule writes.
    if (!output_time)
        return true;
    const std::optional<std::int64_t> input_time = platform::modified_time(input_path);
    // Equal times count as up to date, and an input without a time never replaces an existing
    // output.
    return input_time && *output_time < *input_time;
}

t_failure same_name_only_newer(t_session& session, const std::string& input_path, const std::string& output_path)
{
    // Asked first so that an earlier file writing there is done.
    if (!output_exists(session, output_path) || output_older_than_input(input_path, output_path))
        return {};
    return make_failure(failure_reason::output_up_to_date, last_component(output_path));
}

t_failure apply_same_name(t_session& session, t_same_name rule, const std::string& input_path, std::string& output_path,
                          std::string& base_name)
{
    switch (rule) {
    case t_same_name::dont_save: return same_name_dont_save(session, output_path, base_name);
    case t_same_name::overwrite: return same_name_overwrite(session, output_path, base_name);
    case t_same_name::another_name: return same_name_another(session, output_path, base_name);
    case t_same_name::only_newer: return same_name_only_newer(session, input_path, output_path);
    }
    // Reached only by a rule value that matches no case above.
    return make_failure(failure_reason::no_conversion_chosen);
}

}  // namespace kelvane
