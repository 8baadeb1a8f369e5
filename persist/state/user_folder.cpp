/*
 * Resolves relative file names against the prefix the runner set, and tells the player when the
 * user folder held by this process has moved or been deleted. A look at the folder's state leads
 * to a full line on standard error and a fitted text for the notice band. Two flags, shared by the
 * watch and its reset, keep either event from being told again.
 */
#include "persist/state/user_folder.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "persist/menu/notice_band.h"
#include "persist/writer/write_notice.h"
#include "platform/held_folder.h"

namespace {
std::string prefix;
// Kept apart from the deletion's flag because a moved folder can be deleted later, and both are
// then told.
bool told_moved = false;
bool told_deleted = false;
} // namespace

void persist_set_user_prefix(const std::string& p) { prefix = p; }
const std::string& persist_user_prefix() { return prefix; }

bool persist_resolve_path(const std::string& path, std::string* out)
{
    // An empty path is not absolute and gives the prefix alone; "C:x" is absolute even without a
    // slash after the colon.
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' ||
                                            (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                                             path[1] == ':'));
    std::string full = absolute ? path : prefix + path;
    // 511 characters pass and 512 fail; on failure `out` keeps what it held.
    if (full.size() > 511)
        return false;
    *out = std::move(full);
    return true;
}

std::string user_folder_gone_reason()
{
    if (held_folder_check() != HeldFolderState::deleted)
        return {};
    return "the user folder " + held_folder_path() + " was deleted while the game ran";
}

void user_folder_watch()
{
    const HeldFolderState state = held_folder_check();
    if (state == HeldFolderState::moved && !told_moved) {
        told_moved = true;
        // Where its mount was detached or covered no path leads there, and none is named.
        const std::string where = held_folder_location();
        // Texts and paths alternate, beginning and ending with a text: one path needs two texts,
        // and a second path needs the third text "." added below.
        std::vector<std::string> texts{"The user folder ", " was moved or replaced while the game ran. This game's "
                                                           "saves "};
        std::vector<std::string> paths{held_folder_path()};
        std::string goes;
        if (where.empty()) {
            goes = "stay in the folder it started with, which no path shows now";
            texts.back() += goes + ".";
        } else {
            // The root already ends in a slash, so "/" does not become "//".
            paths.push_back(where == "/" ? where : where + "/");
            goes = "now go to " + paths.back();
            texts.back() += "now go to ";
            texts.push_back(".");
        }
        std::fprintf(stderr, "[SAVE] the user folder %s was moved or replaced while the game ran; this game's saves %s\n",
                     held_folder_path().c_str(), goes.c_str());
        write_notice_post(notice_fit_paths(texts, paths));
    } else if (state == HeldFolderState::deleted && !told_deleted) {
        told_deleted = true;
        std::fprintf(stderr, "[SAVE] the user folder %s was deleted while the game ran; this game's saves cannot be "
                             "kept\n",
                     held_folder_path().c_str());
        write_notice_post(notice_fit_paths(
            {"The user folder ", " was deleted while the game ran: this game's saves cannot be kept."},
            {held_folder_path()}));
    }
}

void user_folder_watch_reset()
{
    told_moved = false;
    told_deleted = false;
}
