#pragma once
// What a killed runner's writes left in the user folder, removed at the next start.
#include <string>

// Removes the temporaries, of processes that no longer run, of every file the runner replaces in
// the user folder `data_dir` (with its closing slash) through a temporary file: the nine slots
// with their pictures and the key, korvrun.lock, the evidence files, kv-port.ini and
// kv-mapstart.bin, the replay report and a playback's states, and `screenshot_at_exit` when it
// resolves inside the folder; and of every name in the folder and its subfolders, where any input
// script writes (input_script_remove_stale_files), whatever script this start runs. Each folder is
// listed once for all of them (once for the whole start, inside the start's StaleSweepBatch). The
// battery RAM file's are removed when it is loaded (its name comes from the image).
void user_folder_remove_stale(const std::string& data_dir, const std::string& screenshot_at_exit);
