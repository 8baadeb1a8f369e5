#pragma once
// The launcher's only ways of talking to the player: message boxes and the open-file dialog.
#include <cstddef>
#include <string>

// The text as a box shows it: each line longer than `width` characters (UTF-8 sequences count
// as one) is broken at its last blank within the width, a word longer than the width is cut.
std::string launcher_box_text(const std::string& text, size_t width);

// The character set of the locale the box is drawn in: the environment's (LC_ALL, LC_CTYPE, LANG,
// as the box sets it), the "C" locale's (ASCII) when that locale cannot be made.
std::string launcher_box_codeset();

// `text` (UTF-8) with each character that `codeset` cannot hold replaced, so that the box drawn in
// a locale of that character set shows every line whole: "…" by "...", curly quotes and dashes
// by their ASCII forms, any other (or a bad sequence) by "?". Characters the codeset holds stay as
// they are, in UTF-8. For a UTF-8 codeset the text is returned as it is.
std::string launcher_box_letters(const std::string& text, const std::string& codeset);

// How a box was answered.
enum class BoxAnswer {
    kOk,
    kCancelled, // Cancel pressed, or the box closed by its window
    kNotShown,  // no box could be shown: no display, or none that answers
    kDisplayGone, // the box showed, and its display went away before it was answered
};

// Writes "[launcher] <text>" to standard error, then shows a "Korvantis" box with OK (or OK and
// Cancel when `ask`), its letters as launcher_box_letters gives them for launcher_box_codeset(),
// its lines wrapped at kLauncherBoxLineMax, and returns how it was answered. Shows nothing (the
// answer is kNotShown) when KV_ROM is defined (even empty), no display is available, none of
// those named (DISPLAY, WAYLAND_DISPLAY) can be opened, or SDL could not show its box. A box that
// ended without OK while its display went away (none named opens after it) is kDisplayGone, and
// a "[launcher]" line says so. With KORV_TEST_BOX_RECORD set (tests) the box's text (as the box
// would be given it) is appended to that file instead, led by a "=== box ===" line, and the
// answer is kCancelled.
BoxAnswer launcher_message(const std::string& text, bool ask);

// From now on a fork of the launcher (SDL's box under X11 is one) takes the end signals as a
// process of its own, and one made while a box shows ends with the launcher. Once, at the start.
void launcher_forks_follow_the_launcher();

// True when launcher_message tries to show its box: KV_ROM is not defined and a display is named.
bool launcher_boxes_shown();
// True when zenity or kdialog is in PATH.
bool launcher_file_dialog_installed();

enum class DialogResult {
    kChosen,
    kCancelled,    // cancelled, failed, or an empty name
    kUnavailable,  // neither zenity nor kdialog is installed
    kTooLong,      // the chosen name does not fit kLauncherPathMax
    kDisplayGone,  // it ended without a name while its display went away
};

// Asks for the untranslated image with zenity or kdialog (found in PATH, started with an argument
// vector, no shell). A dialog that ends without a name while a display is named and none named
// opens any more is kDisplayGone, and a "[launcher]" line says so.
DialogResult launcher_open_file_dialog(std::string* chosen);
