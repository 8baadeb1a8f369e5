#pragma once
// The per-user data folder prefix that relative file names are resolved against.
#include <string>

// "" (files beside the runner) or a folder with a trailing '/'. Set once by the runner.
void persist_set_user_prefix(const std::string& prefix);
const std::string& persist_user_prefix();

// A path beginning with '/', '\\' or a letter and a colon is used unchanged; any other is put
// behind the prefix. False when the result would pass 511 characters (never cut).
bool persist_resolve_path(const std::string& path, std::string* out);

// Whether the user folder's path still leads to the folder this process holds; the first time
// it is found moved (or replaced) and the first time deleted, that is said once on standard
// error and in the game's window. Called before this process's writes there and now and then
// from the frame loop; emulation thread.
void user_folder_watch();
// The reason a write in the user folder failed when the held folder was deleted while the game
// ran ("the user folder P was deleted while the game ran"); "" while it exists.
std::string user_folder_gone_reason();
// Forgets what was said (tests).
void user_folder_watch_reset();
