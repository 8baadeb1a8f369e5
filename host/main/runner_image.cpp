/*
 * Loads the game image into the shared rom_image and decides whether the start may go on with it.
 * The path comes from the options or, when they give none, from the file dialog; the file is then
 * read and its size and CRC-32 are checked. The check looks at rom_image itself, so it must follow
 * a successful read and come before the game patches the ROM.
 */
#include "host/main/runner_image.h"

#include <cstdio>
#include <zlib.h>

#include "platform/file_dialog.h"
#include "platform/file_open.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr uint32_t IMAGE_CRC = TRANSLATED_IMAGE_CRC;
constexpr long IMAGE_SIZE_MAX = 8L * 1024 * 1024;
constexpr size_t DIALOG_PATH_MAX = 511;

} // namespace

bool read_image(const std::string& path, size_t& image_size, int& code)
{
    // Set first so that every early return leaves a failure code, which load_image returns as the
    // exit code.
    code = 1;
    // Only a regular file, never waited on (a FIFO given as the image does not hang the start).
    std::string why;
    OpenFailure failure;
    FILE* f = open_regular_file(path, &why, &failure);
    if (!f) {
        if (failure.kind == OpenFailure::directory)
            std::fprintf(stderr, "The ROM image %s is a directory; give the path of the image file\n", path.c_str());
        else
            std::fprintf(stderr, "Cannot open the ROM image %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    // Stays -1 when the seek fails, so the range check below refuses the file.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size < 1 || size > IMAGE_SIZE_MAX) {
        std::fprintf(stderr, "ROM size out of range: %ld bytes\n", size);
        std::fclose(f);
        return false;
    }
    image_size = static_cast<size_t>(size);
    std::rewind(f);
    // The size test comes first to keep fread inside rom_image; an oversized file still returns
    // true, with nothing read.
    const bool whole = image_size > ROM_IMAGE_SIZE || std::fread(rom_image, 1, image_size, f) == image_size;
    std::fclose(f);
    if (!whole) {
        std::fputs("ROM read error\n", stderr);
        return false;
    }
    code = 0;
    return true;
}

bool image_identity_ok(size_t image_size, uint32_t& crc)
{
    // The CRC covers just IMAGE_SIZE bytes, so extra bytes at the end would go unnoticed without
    // this test.
    if (image_size != IMAGE_SIZE) {
        std::fprintf(stderr,
                     "ROM identity mismatch for %s: size=%u, expected=%u. Refusing to execute address-specific "
                     "recompiled code.\n",
                     GAME_TITLE, static_cast<unsigned>(image_size), IMAGE_SIZE);
        return false;
    }
    crc = static_cast<uint32_t>(::crc32(0, rom_image, IMAGE_SIZE));
    if (crc != IMAGE_CRC) {
        std::fprintf(stderr,
                     "ROM identity mismatch for %s: CRC32=%08X, expected=%08X. Refusing to execute address-specific "
                     "recompiled code.\n",
                     GAME_TITLE, crc, IMAGE_CRC);
        return false;
    }
    return true;
}

std::string image_from_dialog()
{
    FileDialogRequest request;
    char title[96];
    std::snprintf(title, sizeof title, "Select %s ROM", GAME_TITLE);
    request.title = title;
    request.filters = {{"Genesis/Mega Drive ROM", {"*.bin", "*.md", "*.gen", "*.smd"}}, {"All Files", {"*"}}};
    request.path_max = DIALOG_PATH_MAX;
    std::string chosen;
    const FileDialogResult result = platform_open_file_dialog(request, &chosen);
    if (result == FileDialogResult::too_long)
        std::fprintf(stderr, "the chosen file name is longer than %zu bytes\n", DIALOG_PATH_MAX);
    // A cancelled dialog and a too long path both give an empty string, on which load_image prints
    // the usage and stops.
    return result == FileDialogResult::chosen ? chosen : std::string();
}
