#pragma once
// Every text the launcher shows: its boxes' and its usage.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

#include "launcher/launcher_log.h"

// The boxes' fixed texts.
inline constexpr const char* kTextFolderFailed = "The data folder could not be created.";
inline constexpr const char* kTextPatchDamaged =
    "The game folder is damaged (translation patch missing). Please download it again.";
inline constexpr const char* kTextFirstQuestion =
    "This game needs your own ROM file of the Japanese Mega Drive game\n"
    "Korvantis - Grenmarch (Japan, Rev A).\n\n"
    "It is asked for once. The English translation is applied to a copy in the game's data folder; "
    "your file is not changed.\n\n"
    "OK: select the ROM file.";
inline constexpr const char* kTextNoDialog = "The file dialog needs zenity or kdialog; neither is installed.";
inline constexpr const char* kTextHowToChoose =
    "To give the ROM file, set KV_ROM to its path, or install zenity or kdialog and start the game on a desktop.";
// Where the display went away under a box or the ROM dialog: a dialog is no help without it.
inline constexpr const char* kTextGiveRomByPath = "To give the ROM file, set KV_ROM to its path.";
inline constexpr const char* kTextNoDataFolder =
    "The data folder is not known: set KV_USER_DIR, XDG_DATA_HOME or HOME to an absolute folder path.";
inline constexpr const char* kTextNotPrepared = "The ROM could not be prepared (data folder not writable?).";
inline constexpr const char* kTextNotStarted = "The game could not be started (Korvrun missing?).";
inline constexpr const char* kTextCommandLineTooLong = "The game could not be started (command line too long).";
inline constexpr const char* kTextFileNameTooLong = "The file name is too long.\n\nOK: select another file.";
inline constexpr const char* kTextDataFolderTooLong = "The data folder path is too long.";
inline constexpr const char* kTextGameFolderTooLong = "The game folder path is too long.";

// The "not the expected ROM" text, naming the source size and CRC-32 the patch needs.
std::string launcher_not_expected_text(uint64_t source_size, uint32_t source_crc);

// The text for a translation patch (at `patch`) whose target is not the image this version runs:
// the target's size and CRC-32 and the ones it runs.
std::string launcher_wrong_patch_text(const std::string& patch, uint64_t target_size, uint32_t target_crc,
                                      uint64_t runs_size, uint32_t runs_crc);

// What the box that says the runner stopped is made of.
struct StoppedRun {
    int code = 0;       // the runner's exit code, or -signal when a signal ended it
    int wait_error = 0; // the wait for its end failed with this error: how it ended is not known
    LogTail tail;       // its last lines
    // Where the whole log is now; "" when no path leads to it, and then `log_was` is the path it
    // was made under and `log_deleted` says whether it was deleted.
    std::string log_path;
    std::string log_was;
    bool log_deleted = false;
    // The launcher's own line after the run could not be written to the log (its error): the
    // log takes no more lines.
    int log_write_error = 0;
    // Free space of the file system of the data folder, when it could be learned.
    bool free_known = false;
    uint64_t free_bytes = 0;
    // The data folder, named whole once where the lines name it by its last name.
    std::string data_folder;
};

// Below this much free space the data folder's disk counts as full: a save state does not fit.
inline constexpr uint64_t kLauncherDiskFullBelow = 1u << 20;

// The first sentence of that box: how the runner ended, in words for each exit code the runner
// documents (1, 2, 3, 4), the signal named as strsignal names it; then, where the runner said
// it, what became of the campaign's battery save (`kept`, its own sentence).
std::string launcher_stopped_headline(int code, int wait_error, const std::string& kept = {});

// The text of that box: the headline, what the log could not take (a log cut short or one that
// takes no more lines; a full disk), the runner's last lines (its reason first, where it gave
// one) and where the whole log is.
std::string launcher_stopped_text(const StoppedRun& run);

// The text of the box that says the game already runs on `data_folder`, naming the process that
// holds it when known (`holder` > 0).
std::string launcher_running_text(pid_t holder, const std::string& data_folder);

// The launcher's own usage text.
void launcher_print_usage(FILE* to, const char* program);
