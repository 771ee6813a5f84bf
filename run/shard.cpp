/*
 * Picks out the files of one run's shard by hashing their output base names. next_shard_item draws
 * ticked files, names each and passes over those that hash to another shard, counting them in the
 * run state. count_shard_rows drives the same loop on a copied state, so the run's own place in
 * the list does not move.
 */
#include "run/shard.h"

#include "run/naming.h"
#include "run/run.h"
#include "run/session.h"

namespace kelvane {

std::uint32_t shard_key(std::string_view base_name)
{
    while (!base_name.empty() && base_name.back() == '+')
        base_name.remove_suffix(1);
    std::uint32_t hash = 2166136261u;
    for (char c : base_name) {
        // Where char is signed, a byte above 127 would otherwise be sign-extended into the upper
        // bits and give another key.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<unsigned char>(byte - 'A' + 'a');
        hash = (hash ^ byte) * 16777619u;
    }
    return hash;
}

std::uint32_t shard_of(std::string_view base_name, std::uint32_t count)
{
    // Key 10 with count 4 gives shard 2; a count of 0 gives 0 instead of a division by zero.
    return count <= 1 ? 0 : shard_key(base_name) % count;
}

bool in_run_shard(const t_shard& shard, std::string_view base_name)
{
    return shard.count <= 1 || shard_of(base_name, shard.count) == shard.index;
}

ticked_item next_shard_item(t_session& session, const std::vector<std::string>& files, t_naming naming,
                            std::string& item_text, std::string& base_name)
{
    auto& run = session.run;
    for (;;) {
        ticked_item found = next_ticked_item(session, files, item_text);
        if (found != ticked_item::found)
            return found;
        base_name = output_base_name(session, naming, item_text);
        if (in_run_shard(run.shard, base_name))
            return found;
        ++run.other_shard_rows;
    }
}

std::int32_t count_shard_rows(t_session& session, const std::vector<std::string>& files, t_naming naming)
{
    // A pass of its own through the list, from its first row, on a copy of
    // the run state: the names are made as the run will make them.
    t_run_state counting = session.run;
    counting.next_item = 0;
    counting.done_count = 0;
    counting.other_shard_rows = 0;
    t_session pass{
        session.settings, session.plugins, session.image, session.plan, session.comment, counting, session.names,
    };
    std::string item_text, base_name;
    // Raising done_count moves on the place that the next name is made for.
    while (next_shard_item(pass, files, naming, item_text, base_name) == ticked_item::found)
        ++counting.done_count;
    return counting.done_count;
}

}  // namespace kelvane
