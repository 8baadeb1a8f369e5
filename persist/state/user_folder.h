#pragma once
// The per-user data folder prefix that relative file names are resolved against.
#include <string>

// "" (files beside the runner) or a folder with a trailing '/'. Set once by the runner.
void persist_set_user_prefix(const std::string& prefix);
const std::string& persist_user_prefix();

// A path beginning with '/', '\\' or a letter and a colon is used unchanged; any other is put
// behind the prefix. False when the result would pass 511 characters (never cut).
bool persist_resolve_path(const std::string& path, std::string* out);
