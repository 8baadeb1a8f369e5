/*
 * Checks the exact argument vectors built for zenity and kdialog from one shared request, without
 * starting either tool.
 */
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

namespace {

// Two filters, the first with four patterns, exercise both the joining of patterns and that of
// filters; the 511 plays no part in the vectors.
const FileDialogRequest request = {"Select Korvantis (English) ROM",
                                   {{"Genesis/Mega Drive ROM", {"*.bin", "*.md", "*.gen", "*.smd"}},
                                    {"All Files", {"*"}}},
                                   511};

TEST(FileDialog, ArgumentVectorsOfBothTools)
{
    EXPECT_EQ(file_dialog_zenity_argv("/usr/bin/zenity", request),
              (std::vector<std::string>{"/usr/bin/zenity", "--file-selection", "--title=Select Korvantis (English) ROM",
                                        "--file-filter=Genesis/Mega Drive ROM | *.bin *.md *.gen *.smd",
                                        "--file-filter=All Files | *"}));
    // Both filters must arrive as a single last argument, split by a newline, where zenity gets
    // one option per filter.
    EXPECT_EQ(file_dialog_kdialog_argv("/usr/bin/kdialog", request),
              (std::vector<std::string>{"/usr/bin/kdialog", "--title", "Select Korvantis (English) ROM",
                                        "--getopenfilename", ".",
                                        "*.bin *.md *.gen *.smd|Genesis/Mega Drive ROM\n*|All Files"}));
}

} // namespace
