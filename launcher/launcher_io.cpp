/*
 * Turns a source file and a BPS patch into a patched output file, entirely in memory until the
 * final write. The source is read whole under a size cap, then compared with the size and CRC32 in
 * the patch header, and only a match is patched and written. Failures come back as a result code
 * or an empty optional, with the reason in a string the caller may omit by passing null.
 */
#include "launcher/launcher_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/bps.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"

// The limit is inclusive: with a limit of 100, a file of 100 bytes is read and one of 101 is
// refused. The problem string is written only on refusal.
std::optional<std::vector<uint8_t>> launcher_read_file(const std::string& path, uint64_t limit, std::string* problem)
{
    auto refuse = [&](std::string text) -> std::optional<std::vector<uint8_t>> {
        if (problem)
            *problem = std::move(text);
        return std::nullopt;
    };
    // Never waits on a FIFO in the file's place; only a regular file is read.
    struct stat st {};
    std::string why;
    OpenFailure failure;
    const int fd = open_regular_fd(path, &why, &failure, &st);
    if (fd < 0)
        return refuse(failure.not_a_file() ? "not a regular file" : why);
    // The sign test must come first, since a negative size cast to uint64_t would become a huge
    // number.
    if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return refuse(st.st_size <= 0 ? "the file is empty" : "larger than " + std::to_string(limit) + " bytes");
    }
    std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // A read may return fewer bytes than asked, so the loop continues from the current offset. If
    // the file shrinks meanwhile, read returns 0 and the count check below refuses the partial
    // data.
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != data.size())
        return refuse("read error");
    return data;
}

bool launcher_write_file_atomic(const std::string& path, const void* data, size_t size)
{
    return file_replace_in_place(path, data, size, "[launcher]");
}

// Unreadable source, bad patch header and mismatched source all give kPrepareWrongSource;
// kPrepareFailed means applying or writing failed after the source had matched.
PrepareResult launcher_prepare_rom(const std::string& source_path, const uint8_t* patch, size_t patch_size,
                                   const std::string& output_path, std::string* why)
{
    auto fail = [&](PrepareResult r, const std::string& text) {
        if (why)
            *why = text;
        return r;
    };
    std::string problem;
    std::optional<std::vector<uint8_t>> source = launcher_read_file(source_path, kBpsMaxImageSize, &problem);
    if (!source)
        return fail(kPrepareWrongSource, source_path + " cannot be read: " + problem);
    BpsPatch header;
    if (!bps_parse_header(&header, patch, patch_size))
        return fail(kPrepareWrongSource, "the translation patch is damaged");
    char text[200];
    // Comparing sizes first spares a checksum over the whole file and gives a more specific
    // message.
    if (source->size() != header.source_size) {
        std::snprintf(text, sizeof text, "the file has %zu bytes; needed: %llu bytes, CRC32 %08X", source->size(),
                      static_cast<unsigned long long>(header.source_size), static_cast<unsigned>(header.source_crc));
        return fail(kPrepareWrongSource, text);
    }
    const uint32_t crc = launcher_crc32(source->data(), source->size());
    if (crc != header.source_crc) {
        std::snprintf(text, sizeof text, "its CRC32 is %08X; needed: CRC32 %08X (%llu bytes, a plain dump)",
                      static_cast<unsigned>(crc), static_cast<unsigned>(header.source_crc),
                      static_cast<unsigned long long>(header.source_size));
        return fail(kPrepareWrongSource, text);
    }
    std::optional<std::vector<uint8_t>> target = bps_apply(&header, source->data(), source->size());
    if (!target)
        return fail(kPrepareFailed, "the translation patch does not apply to this file");
    // Cleared so that an error left by an earlier call is not reported as the cause of a failed
    // write.
    errno = 0;
    if (!launcher_write_file_atomic(output_path, target->data(), target->size()))
        return fail(kPrepareFailed, "cannot write " + output_path + (errno ? std::string(": ") + std::strerror(errno) : ""));
    return kPrepareWritten;
}

// Both "roms" and "roms/" with "a.bin" give "roms/a.bin". An empty folder gives "/a.bin", a path
// at the root.
std::string launcher_path_join(const std::string& folder, const char* name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}
