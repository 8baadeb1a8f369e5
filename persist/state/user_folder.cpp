#include "persist/state/user_folder.h"

#include <cctype>

namespace {
std::string prefix;
}

void persist_set_user_prefix(const std::string& p) { prefix = p; }
const std::string& persist_user_prefix() { return prefix; }

bool persist_resolve_path(const std::string& path, std::string* out)
{
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' ||
                                            (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                                             path[1] == ':'));
    std::string full = absolute ? path : prefix + path;
    if (full.size() > 511)
        return false;
    *out = std::move(full);
    return true;
}
