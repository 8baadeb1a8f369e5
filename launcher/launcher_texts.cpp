/*
 * Turns exit codes, sizes, checksums and what is known of the log into the messages the player
 * reads. The largest is launcher_stopped_text: it takes its first sentence from
 * launcher_stopped_headline, then appends paragraphs on lost log lines, the last messages and
 * where the log is, in that order. The later paragraphs depend on the earlier ones, both through
 * shared flags and through a search of the text built so far. Nothing is kept between calls; the
 * functions return new strings, except launcher_print_usage, which writes to the stream it is
 * given.
 */
#include "launcher/launcher_texts.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The README's section that lists the runner's options.
constexpr const char* kRunnerOptionsSection = "The runner's options";

// The shifts round down: 4096 gives "4 KiB" and 1535 gives "1 KiB". MiB is the largest unit.
std::string size_in_words(uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (bytes < (uint64_t{1} << 20))
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes >> 20) + " MiB";
}

} // namespace

std::string launcher_stopped_headline(int code, int wait_error, const std::string& kept)
{
    // Tested before the code, which means nothing after a failed wait: a code of -1 would
    // otherwise read as signal 1. The kept sentence is not added here.
    if (wait_error != 0)
        return std::string("The game stopped, but how it ended could not be learned (") + std::strerror(wait_error) +
               ").";
    if (code < 0) {
        const int signal = -code;
        // strsignal may return null on some systems; the number then stands alone.
        const char* name = ::strsignal(signal);
        return "The game stopped: it was ended by signal " + std::to_string(signal) +
               (name ? std::string(" (") + name + ")" : std::string()) + "." + (kept.empty() ? "" : " " + kept);
    }
    std::string text = "The game stopped with exit code " + std::to_string(code);
    // Each branch ends its own sentence with a full stop, so kept can follow as a sentence of its
    // own. A code without a case, such as 9, gives just "exit code 9."
    switch (code) {
    case 1: text += ": it could not start, or could not go on."; break;
    case 2:
        text += ": an option was refused, the game itself stopped (its crash report is in last_error.log), or "
                "a replay played back diverged.";
        break;
    case 3: text += ": a check of its input script failed (see last_error.log)."; break;
    // What was kept is the runner's to say: it holds the folder the save went to.
    case 4: text += ": the campaign's latest battery save could not be written."; break;
    default: text += "."; break;
    }
    return kept.empty() ? text : text + " " + kept;
}

std::string launcher_stopped_text(const StoppedRun& run)
{
    const LogTail& tail = run.tail;
    std::string text = launcher_stopped_headline(run.code, run.wait_error, tail.kept);
    // A failed wait is ruled out first, so a leftover negative code is not taken for a signal.
    const bool signal = run.wait_error == 0 && run.code < 0;
    if (signal && !tail.reason)
        text += " It gave no reason.";
    // free_known has to be tested too: free_bytes is 0 by default and would otherwise count as a
    // full disk.
    const bool full = run.free_known && run.free_bytes < kLauncherDiskFullBelow;
    // Starts in lower case to follow a colon. The branches that open a sentence with it drop the
    // first four characters, "the ", and write "The " instead, so this beginning must stay as it
    // is.
    const std::string disk = "the disk that holds the data folder is full (" + size_in_words(run.free_bytes) + " free)";
    // A line cut at the end of a run killed from outside is what the kill cut. A log that took no
    // more lines after the runner's lacks some of them only where the runner's last line is not
    // its closing one; one that holds none of a runner that ended with a code lacks them all.
    const bool takes_no_more = run.log_write_error != 0;
    // A cut line counts as lost text unless a signal ended the run on a disk with room. Exit code
    // 4 with a cut tail and 3 MiB free is lost; signal 9 with the same tail is not.
    const bool lost = (tail.cut && (full || !signal)) ||
                      (takes_no_more && !tail.closed && tail.lines.empty() && !signal && run.wait_error == 0);
    const bool unsure = !lost && takes_no_more && !tail.closed;
    // At most one of these paragraphs is added, the most certain first. A closed tail on a full
    // disk gets only the plain disk sentence, as the runner's last line did arrive.
    if (lost && full)
        text += "\n\nThe log could not take the game's last lines: " + disk + ".";
    else if (lost)
        text += "\n\nThe log could not take the game's last lines.";
    else if (unsure && full)
        text += "\n\nThe log could take no more lines: " + disk + "; the game's last lines may be missing from it.";
    else if (unsure)
        text += "\n\nThe log could take no more lines (" + std::string(std::strerror(run.log_write_error)) +
                "): the game's last lines may be missing from it.";
    else if (full && tail.closed)
        text += "\n\nThe " + disk.substr(4) + ".";
    else if (full)
        text += "\n\nThe " + disk.substr(4) + ": the log may lack the game's last lines.";
    // An empty tail proves the runner silent only if the log took everything, so the wording
    // follows the flags above.
    if (tail.lines.empty()) {
        text += lost || unsure ? "\n\nNone of its lines reached the log." : "\n\nIt wrote no message.";
    } else {
        text += "\n\nIts last messages:";
        for (const std::string& line : tail.lines)
            text += "\n" + line;
    }
    // The data folder is named whole once: the log by its name in it, else on a line of its own
    // where the lines above name it by its last name.
    const std::string folder(launcher_without_closing_slash(run.data_folder));
    // The slash in the prefix keeps /x/d2/run.log from counting as inside /x/d, and the size test
    // asks for at least one character after it. For /x/d/run.log the folder has 4 characters, so
    // substr(5) leaves "run.log".
    const bool log_inside = !folder.empty() && run.log_path.size() > folder.size() + 1 &&
                            run.log_path.starts_with(folder + "/");
    if (log_inside)
        return text + "\n\nThe whole log: " + run.log_path.substr(folder.size() + 1) + " in the data folder " + folder;
    const std::vector<std::string> named = {folder};
    // A known path wins even if log_deleted is set; log_was is used only when no path is left.
    if (!run.log_path.empty())
        text += "\n\nThe whole log: " + launcher_shorten_paths(run.log_path, named);
    else if (run.log_deleted)
        text += "\n\nThe whole log was " + launcher_shorten_paths(run.log_was, named) + ": it was deleted while the game ran.";
    else
        text += "\n\nThe whole log was " + launcher_shorten_paths(run.log_was, named) + ": no path leads to it now.";
    // Searches the whole text, the runner's own messages included, so it has to come after all the
    // other paragraphs. A log inside the folder has returned already, with the folder named whole.
    if (!folder.empty() && text.find(launcher_last_name_shown(folder)) != std::string::npos)
        text += "\nThe data folder: " + folder;
    return text;
}

std::string launcher_running_text(pid_t holder, const std::string& data_folder)
{
    std::string text = "The game is already running";
    if (holder > 0)
        text += " (process " + std::to_string(static_cast<long>(holder)) + ")";
    return text + ".\nData folder " + data_folder + ": only one game may run on it at a time.";
}

std::string launcher_not_expected_text(uint64_t source_size, uint32_t source_crc)
{
    // The fixed wording and the widest numbers %u and %08X can print stay well under 400
    // characters.
    char text[400];
    std::snprintf(text, sizeof text,
                  "This is not the expected ROM.\n\nNeeded: Korvantis - Grenmarch (Japan, Rev A),\n"
                  "%u bytes, CRC32 %08X (plain .md/.bin dump, not zipped).\n\nOK: select another file.",
                  static_cast<unsigned>(source_size), static_cast<unsigned>(source_crc));
    return text;
}

std::string launcher_wrong_patch_text(const std::string& patch, uint64_t target_size, uint32_t target_crc,
                                      uint64_t runs_size, uint32_t runs_crc)
{
    // Only the numbers go through this fixed buffer. The path is joined to them as a string, so a
    // long one cannot push them out.
    char numbers[160];
    std::snprintf(numbers, sizeof numbers,
                  " makes an image of %llu bytes with CRC32 %08X, but this version of the game runs only the image "
                  "of %llu bytes with CRC32 %08X.",
                  static_cast<unsigned long long>(target_size), static_cast<unsigned>(target_crc),
                  static_cast<unsigned long long>(runs_size), static_cast<unsigned>(runs_crc));
    return "The translation patch " + patch + numbers +
           "\n\nThe game folder is damaged or mixed up. Please download it again.";
}

// The program name fills the first %s and kRunnerOptionsSection the second. The usage test looks
// up a README heading by that quoted name, so renaming the section means changing both.
void launcher_print_usage(FILE* to, const char* program)
{
    std::fprintf(to,
                 "Usage: %s [runner options]\n"
                 "Starts the game: makes the translated image kv-tr.md once from your own ROM file (asked for in a\n"
                 "file dialog, or taken from KV_ROM), keeps it in the data folder and runs Korvrun with it.\n"
                 "  KV_ROM       the path of your ROM file (no dialog, no message boxes)\n"
                 "  KV_USER_DIR  the data folder (an absolute path; default $XDG_DATA_HOME/Korvantis or\n"
                 "               ~/.local/share/Korvantis)\n"
                 "Every other argument is an option of the runner and is passed on to it (each is listed in\n"
                 "README.md, section \"%s\"); the image is always the translated one, so a ROM path is not\n"
                 "taken here.\n",
                 program, kRunnerOptionsSection);
}
