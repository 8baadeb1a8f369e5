/*
 * Reads the link /proc/self/exe and cuts the path after its last slash, giving an empty string on
 * failure.
 */
#include "platform/paths.h"

#include <limits.h>
#include <unistd.h>

std::string platform_executable_dir()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminator and cuts silently, so a completely filled buffer counts as a
    // failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf - 1)
        return {}; // failed, or possibly cut short
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
