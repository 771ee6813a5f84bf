// Output names and the same-name rules.
#pragma once

#include "records/failure.h"
#include "records/settings.h"

#include <string>

namespace kelvane {

struct t_session;

std::string name_from_input(t_session& session, const std::string& item_text);
std::string name_from_number(t_session& session, const std::string& item_text);
// The running number of the next row: SNum onwards, PNum digits at least.
std::string running_number(t_session& session);
// The output base name of a row by the naming.
std::string output_base_name(t_session& session, t_naming naming, const std::string& item_text);

// The most "+" signs the another-name rule appends to a base name.
inline constexpr int most_plus_signs = 99;

// The same-name rules: no failure when the file may be written at
// output_path (which "another name" may change).
t_failure same_name_dont_save(t_session& session, std::string& output_path, std::string& base_name);
t_failure same_name_overwrite(t_session& session, std::string& output_path, std::string& base_name);
// Appends up to most_plus_signs "+" signs until the path is free.
t_failure same_name_another(t_session& session, std::string& output_path, std::string& base_name);
// No failure when nothing is at output_path or it is older than the input.
t_failure same_name_only_newer(t_session& session, const std::string& input_path, const std::string& output_path);
t_failure apply_same_name(t_session& session, t_same_name rule, const std::string& input_path, std::string& output_path,
                          std::string& base_name);
// Whether the "only if newer" rule writes: nothing is at the output path, or
// what is there was modified before the input.
bool output_older_than_input(const std::string& input_path, const std::string& output_path);

}  // namespace kelvane
