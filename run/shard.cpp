#include "run/shard.h"

#include "run/run.h"
#include "run/session.h"

namespace kelvane {

std::uint32_t shard_key(std::string_view base_name)
{
    while (!base_name.empty() && base_name.back() == '+')
        base_name.remove_suffix(1);
    std::uint32_t hash = 2166136261u;
    for (char c : base_name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<unsigned char>(byte - 'A' + 'a');
        hash = (hash ^ byte) * 16777619u;
    }
    return hash;
}

std::uint32_t shard_of(std::string_view base_name, std::uint32_t count)
{
    return count <= 1 ? 0 : shard_key(base_name) % count;
}

bool in_run_shard(const t_save_image& settings, std::string_view base_name)
{
    return settings.shard_count <= 1 || shard_of(base_name, settings.shard_count) == settings.shard_index;
}

ticked_item next_shard_item(t_session& session, t_row_name make_name, std::string& item_text, std::string& base_name)
{
    auto& settings = session.settings;
    for (;;) {
        ticked_item found = next_ticked_item(session, item_text);
        if (found != ticked_item::found)
            return found;
        base_name = make_name(session, item_text);
        if (in_run_shard(settings, base_name))
            return found;
        ++settings.other_shard_rows;
    }
}

std::int32_t count_shard_rows(t_session& session, t_row_name make_name)
{
    auto& settings = session.settings;
    const auto next_item = settings.next_item;
    const auto done_count = settings.done_count;
    const auto other_shard_rows = settings.other_shard_rows;
    settings.next_item = 0;
    settings.done_count = 0;
    settings.other_shard_rows = 0;
    std::string item_text, base_name;
    while (next_shard_item(session, make_name, item_text, base_name) == ticked_item::found)
        ++settings.done_count;
    const std::int32_t count = settings.done_count;
    settings.next_item = next_item;
    settings.done_count = done_count;
    settings.other_shard_rows = other_shard_rows;
    return count;
}

}  // namespace kelvane
