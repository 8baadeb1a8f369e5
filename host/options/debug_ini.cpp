/*
 * Turns debug.ini text into a DebugIni record. The path version reads the file into memory under a
 * size limit and hands the text to the stream version, so both share one parser. Lines without
 * "=", with an unknown key or over the length limit are skipped and reading goes on, and a
 * repeated key keeps its last value.
 */
#include "host/options/debug_ini.h"

#include <sstream>

#include "host/options/numbers.h"
#include "platform/file_open.h"

namespace {

std::string trim_both(const std::string& text, const char* leading, const char* trailing)
{
    size_t b = text.find_first_not_of(leading);
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(trailing);
    // A value of just "\r" gets past the first search, since CR is no leading blank, but ends here
    // with npos.
    if (e == std::string::npos || e < b)
        return {};
    return text.substr(b, e - b + 1);
}

} // namespace

DebugIni debug_ini_read(std::istream& in)
{
    DebugIni ini;
    ini.exists = true;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Checked before the split, so a refused line leaves an earlier value of its key standing.
        if (line.size() > DEBUG_INI_LINE_MAX) {
            ini.warnings.push_back("[debug.ini] line " + std::to_string(number) + " is longer than " +
                                   std::to_string(DEBUG_INI_LINE_MAX) + " bytes; ignored\n");
            continue;
        }
        // The first "=" splits: "pacing = a=b" has the value "a=b".
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = trim_both(line.substr(0, eq), " \t", " \t");
        std::string value = trim_both(line.substr(eq + 1), " \t", " \t\r\n");
        if (key == "port") {
            ini.port = lenient_int(value);
        } else if (key == "target_fps") {
            ini.target_fps = lenient_double(value);
        } else if (key == "pacing") {
            ini.pacing_given = true;
            ini.pacing = value;
        } else if (key == "interlace_display") {
            ini.interlace_display_given = true;
            ini.interlace_display = value;
        }
    }
    return ini;
}

DebugIni debug_ini_load(const std::string& path)
{
    // Never waits on a FIFO or a device in the file's place.
    std::string text;
    std::string why;
    OpenFailure failure;
    if (!read_regular_file(path, text, &why, &failure, DEBUG_INI_FILE_MAX)) {
        DebugIni none;
        // Other failures, such as a missing file, stay silent.
        if (failure.kind == OpenFailure::too_large)
            none.warnings.push_back("[debug.ini] " + path + " " + why + "; ignored\n");
        return none;
    }
    std::istringstream in(text);
    return debug_ini_read(in);
}
