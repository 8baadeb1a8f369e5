#include "persist/writer/write_notice.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "persist/menu/notice_band.h"
#include "platform/held_folder.h"

namespace {

std::mutex notice_mutex;
bool failing[WRITE_KIND_COUNT] = {};
std::deque<std::string> pending;

// The kinds whose writes are retried without the player: told once per streak.
bool told_once_per_streak(WriteKind kind) { return kind == WriteKind::battery_ram; }

// Queued unless the same text waits already (a save asked for again before its band was shown).
void post(std::string text)
{
    if (std::find(pending.begin(), pending.end(), text) == pending.end())
        pending.push_back(std::move(text));
}

// `lead` + `path` + ": " + `reason` + ".", fitted to the band: the path and each path in the
// reason (a word that starts with '/', the user folder's path taken whole) are shortened, the
// rest is kept. A file named as in the folder no path shows keeps that phrase whole.
std::string fitted(const std::string& lead, const std::string& path, const std::string& reason)
{
    std::vector<std::string> texts{lead}, paths;
    const std::string unshown = std::string(" in ") + HELD_FOLDER_UNSHOWN;
    std::string after_path;
    if (path == HELD_FOLDER_UNSHOWN) {
        texts.back() += path;
    } else {
        std::string p = path;
        if (p.size() > unshown.size() && p.compare(p.size() - unshown.size(), unshown.size(), unshown) == 0) {
            p.resize(p.size() - unshown.size());
            after_path = unshown;
        }
        paths.push_back(p);
        texts.push_back(after_path);
    }
    texts.back() += ": ";
    const std::string& folder = held_folder_path();
    size_t done = 0;
    for (size_t i = 0; i < reason.size(); ++i) {
        if (reason[i] != '/' || (i > 0 && reason[i - 1] != ' '))
            continue;
        size_t end = i;
        if (!folder.empty() && reason.compare(i, folder.size(), folder) == 0)
            end = i + folder.size();
        end = std::min(reason.find(' ', end), reason.size());
        texts.back() += reason.substr(done, i - done);
        paths.push_back(reason.substr(i, end - i));
        texts.emplace_back();
        done = end;
        i = end;
    }
    texts.back() += reason.substr(done) + ".";
    return notice_fit_paths(texts, paths);
}

} // namespace

std::string write_notice_text(WriteKind kind, const std::string& path, const std::string& reason)
{
    const char* what = kind == WriteKind::battery_ram  ? "The campaign save (battery RAM) could not be written"
                       : kind == WriteKind::save_state ? "The save state could not be written"
                                                       : "The save slot's picture could not be written";
    return fitted(std::string(what) + " to ", path, reason);
}

void write_notice_failed(WriteKind kind, const std::string& path, const std::string& reason)
{
    const int k = static_cast<int>(kind);
    if (k < 0 || k >= WRITE_KIND_COUNT)
        return;
    std::string text = write_notice_text(kind, path, reason);
    std::lock_guard lock(notice_mutex);
    if (failing[k] && told_once_per_streak(kind))
        return;
    failing[k] = true;
    post(std::move(text));
}

void write_notice_succeeded(WriteKind kind)
{
    const int k = static_cast<int>(kind);
    if (k < 0 || k >= WRITE_KIND_COUNT)
        return;
    std::lock_guard lock(notice_mutex);
    failing[k] = false;
}

void write_notice_load_refused(int slot, const std::string& path, const std::string& reason)
{
    std::string text = fitted("The save state of slot " + std::to_string(slot) + " could not be loaded from ", path,
                              reason);
    std::lock_guard lock(notice_mutex);
    post(std::move(text));
}

void write_notice_post(const std::string& text)
{
    std::lock_guard lock(notice_mutex);
    post(text);
}

bool write_notice_take(std::string* text)
{
    std::lock_guard lock(notice_mutex);
    if (pending.empty())
        return false;
    *text = std::move(pending.front());
    pending.pop_front();
    return true;
}

void write_notice_reset()
{
    std::lock_guard lock(notice_mutex);
    for (bool& f : failing)
        f = false;
    pending.clear();
}
