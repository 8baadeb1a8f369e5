#include "launcher/launcher_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/bps.h"
#include "platform/file_replace.h"

std::optional<std::vector<uint8_t>> launcher_read_file(const std::string& path, uint64_t limit)
{
    // Never waits on a FIFO in the file's place; only a regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
    size_t got = 0;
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
        return std::nullopt;
    return data;
}

bool launcher_write_file_atomic(const std::string& path, const void* data, size_t size)
{
    return file_replace_atomic(path, data, size);
}

PrepareResult launcher_prepare_rom(const std::string& source_path, const uint8_t* patch, size_t patch_size,
                                   const std::string& output_path)
{
    std::optional<std::vector<uint8_t>> source = launcher_read_file(source_path, kBpsMaxImageSize);
    if (!source)
        return kPrepareWrongSource;
    BpsPatch header;
    if (!bps_parse_header(&header, patch, patch_size))
        return kPrepareWrongSource;
    if (source->size() != header.source_size ||
        launcher_crc32(source->data(), source->size()) != header.source_crc)
        return kPrepareWrongSource;
    std::optional<std::vector<uint8_t>> target = bps_apply(&header, source->data(), source->size());
    if (!target)
        return kPrepareFailed;
    if (!launcher_write_file_atomic(output_path, target->data(), target->size()))
        return kPrepareFailed;
    return kPrepareWritten;
}
