#include "host/main/user_folder_sweep.h"

#include "persist/replay/feedback_replay.h"
#include "persist/script/input_script.h"
#include "persist/state/state_file.h"
#include "persist/state/user_folder.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/user_folder_lock.h"
#include "port/choices/port_choices.h"
#include "port/mapstart/map_start.h"
#include "runtime/evidence/evidence.h"

void user_folder_remove_stale(const std::string& data_dir, const std::string& screenshot_at_exit)
{
    // One reading of each folder for every name.
    StaleSweepBatch batch;
    state_files_remove_stale();
    file_replace_remove_stale(data_dir + FOLDER_LOCK_FILE);
    evidence_remove_stale(data_dir);
    port_ini_remove_stale();
    map_start_file_remove_stale();
    // The replay takes the folder without its closing slash.
    std::string folder = data_dir;
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    replay_remove_stale(folder);
    // What any script wrote, before this start's script is loaded.
    input_script_remove_stale_files();
    // A screenshot named outside the folder is the player's own business.
    std::string shot;
    if (!screenshot_at_exit.empty() && persist_resolve_path(screenshot_at_exit, &shot) &&
        path_resolves_inside(shot, data_dir))
        file_replace_remove_stale(shot);
    batch.finish();
}
