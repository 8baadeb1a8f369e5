/*
 * Checks, against real entries on disk, which paths count as inside a folder and what a reader is
 * told when a file will not open. Each test builds its scene in a fresh temporary folder that goes
 * away with the test. The larger tests then run a table of cases through one loop, so a new case
 * is mostly a new row plus the entry it names. Failures are compared by kind, error number and
 * text together, because callers decide by the first two and people read the third.
 */
#include "platform/file_open.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A temporary folder that lives as long as the object. `path` stays empty when the folder could
// not be made, so a test asserts on it before building anything: joined to an empty path, "sub"
// would name an entry of the working folder.
struct Scratch {
    fs::path path;
    Scratch()
    {
        // mkdtemp needs the six trailing X and writes the chosen name over them, hence a string of
        // its own that can be changed.
        std::string tmpl = (fs::temp_directory_path() / "korv-inside-XXXXXX").string();
        if (char* made = ::mkdtemp(tmpl.data()))
            path = made;
    }
    ~Scratch() { fs::remove_all(path); }
    // The name is joined as written: ".." and trailing slashes are not tidied away, so the
    // function under test gets them.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Paths not made yet are judged by the nearest folder that exists, however many components
// are missing and however the path ends.
TEST(PathResolvesInside, MissingComponentsAreJudgedByTheNearestExistingFolder)
{
    Scratch in, out;
    ASSERT_FALSE(in.path.empty());
    ASSERT_FALSE(out.path.empty());
    fs::create_directory(in.path / "sub");
    // A link whose own name is inside while its target is the other scratch folder: "away/new.bin"
    // reads as inside but resolves to outside.
    ASSERT_EQ(::symlink(out.path.c_str(), (in.path / "away").c_str()), 0);
    // "gone" is never made. The target would itself lie inside, so the refusal of this link comes
    // from its dangling, not from where it points.
    ASSERT_EQ(::symlink((in.path / "gone").c_str(), (in.path / "dangling").c_str()), 0);
    const std::string folder = in.path.string();
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {in / "new.bin", true},
        {in / "sub/new.bin", true},
        {in / "a/b/c/new.bin", true},
        {in / "newdir///", true},
        {in / "sub", true},
        {folder, true},
        {in / "../new.bin", false},
        {in / "sub/../../x/y", false},
        {out / "new.bin", false},
        {in / "away/new.bin", false},     // through a link that leads out
        {in / "dangling", false},         // a write would create the link's target
        {"/korv-no-such-top-folder/new.bin", false}, // up to the root
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_resolves_inside(c.path, folder), c.inside) << c.path;
}

// A bare name has no folder part to resolve, so the same name is inside "." and outside the
// scratch folder. An empty path or an empty folder is refused, not read as the working folder.
TEST(PathResolvesInside, ABareNameIsJudgedByTheWorkingFolderAndTheRootHoldsEverything)
{
    Scratch in;
    ASSERT_FALSE(in.path.empty());
    EXPECT_TRUE(path_resolves_inside("korv-no-such-name.bin", "."));
    EXPECT_FALSE(path_resolves_inside("korv-no-such-name.bin", in.path.string()));
    EXPECT_TRUE(path_resolves_inside("/korv-no-such-top-folder/new.bin", "/"));
    EXPECT_FALSE(path_resolves_inside("", "."));
    EXPECT_FALSE(path_resolves_inside("x", ""));
}

// A file that is not opened says what kept it, as its kind and (from the system) its error number,
// beside the reason's text (a socket, which no open takes, is not a regular file either); the
// stream and the descriptor are opened alike, and a link at the path's last name is followed
// unless it is refused.
TEST(OpenRegularFile, AFailureIsToldByItsKind)
{
    Scratch in;
    ASSERT_FALSE(in.path.empty());
    { std::ofstream(in / "plain") << "x"; }
    { std::ofstream(in / "private") << "x"; }
    ASSERT_EQ(::chmod((in / "private").c_str(), 0600), 0);
    // Set outright because the umask shapes the mode of a new file, and one case expects "0644" in
    // its text.
    ASSERT_EQ(::chmod((in / "plain").c_str(), 0644), 0);
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo((in / "fifo").c_str(), 0600), 0);
    // A socket bound at a name: open() refuses it with ENXIO.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = in / "socket";
    // sun_path is a fixed array; strictly less leaves room for the terminating null that the copy
    // below includes.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
    // Binding is what makes the socket's name appear in the folder; nothing has to listen, since
    // the cases only try to open it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    // With no access for others, the private case can only be refused for not being a regular
    // file, not for its mode.
    ASSERT_EQ(::chmod(sock_path.c_str(), 0600), 0);
    fs::create_directory(in.path / "folder");
    fs::create_symlink(in / "private", in.path / "link");
    fs::create_symlink(in / "fifo", in.path / "link-to-fifo");
    fs::create_symlink(sock_path, in.path / "link-to-socket");
    using K = OpenFailure::Kind;
    enum How { stream, fd, fd_no_link, private_stream };
    // `error` is 0 for every kind but os_error. Rows with kind none expect an open to succeed.
    const struct {
        const char* what;
        std::string path;
        How how;
        K kind;
        int error;
        std::string why;
    } cases[] = {
        {"nothing there", in / "none", stream, K::os_error, ENOENT, "No such file or directory"},
        {"a path through a file", in / "plain/x", stream, K::os_error, ENOTDIR, "Not a directory"},
        {"a folder", in / "folder", stream, K::directory, 0, "is a directory"},
        {"a FIFO", in / "fifo", stream, K::not_regular, 0, "is not a regular file"},
        {"a file", in / "plain", stream, K::none, 0, ""},
        {"a file through a link", in / "link", stream, K::none, 0, ""},
        {"a descriptor: nothing there", in / "none", fd, K::os_error, ENOENT, "No such file or directory"},
        {"a descriptor: a folder", in / "folder", fd, K::directory, 0, "is a directory"},
        {"a descriptor: a FIFO through a link", in / "link-to-fifo", fd, K::not_regular, 0, "is not a regular file"},
        {"a descriptor: a file through a link", in / "link", fd, K::none, 0, ""},
        {"a descriptor, links refused: a link", in / "link", fd_no_link, K::os_error, ELOOP,
         "Too many levels of symbolic links"},
        {"a descriptor, links refused: a file", in / "plain", fd_no_link, K::none, 0, ""},
        {"a descriptor, links refused: a link above the last name", in / "link-dir/plain", fd_no_link, K::none, 0, ""},
        {"a private file through a link", in / "link", private_stream, K::not_private, 0, "is a symbolic link"},
        {"a private file open to others", in / "plain", private_stream, K::not_private, 0,
         "is open to other users (mode 0644)"},
        {"a private file missing", in / "none", private_stream, K::os_error, ENOENT, "No such file or directory"},
        {"a private file", in / "private", private_stream, K::none, 0, ""},
        {"a socket", in / "socket", stream, K::not_regular, 0, "is not a regular file"},
        {"a descriptor: a socket through a link", in / "link-to-socket", fd, K::not_regular, 0,
         "is not a regular file"},
        {"a descriptor, links refused: a socket", in / "socket", fd_no_link, K::not_regular, 0,
         "is not a regular file"},
        {"a descriptor, links refused: a link to a socket", in / "link-to-socket", fd_no_link, K::os_error, ELOOP,
         "Too many levels of symbolic links"},
        {"a private file that is a socket", in / "socket", private_stream, K::not_regular, 0,
         "is not a regular file"},
    };
    // Points back at the scratch folder, so "link-dir/plain" is "plain" reached through a link.
    // Refusing links concerns the last name only, so that case opens. The table holds just path
    // strings; the link has to exist only before the loop.
    fs::create_directory_symlink(in.path, in.path / "link-dir");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        // Starts with values no case expects, so a call that fails without filling it in is
        // caught: a folder must turn this into directory and 0.
        OpenFailure failure{K::os_error, -1};
        if (c.how == fd || c.how == fd_no_link) {
            struct stat st {};
            const int d = open_regular_fd(c.path, &why, &failure, &st,
                                          c.how == fd ? FinalLink::followed : FinalLink::refused);
            EXPECT_EQ(d >= 0, c.kind == K::none);
            if (d >= 0) {
                EXPECT_TRUE(S_ISREG(st.st_mode));
                // Both regular files hold the single byte "x"; the stat of the link itself would
                // give the length of its target's path instead.
                EXPECT_EQ(st.st_size, 1) << "the stat is the file's";
                EXPECT_EQ(::fcntl(d, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
                EXPECT_EQ(::fcntl(d, F_GETFL) & O_NONBLOCK, 0) << "reads of it block as any file's";
                ::close(d);
                // An opened file has no reason to compare. When an open that should succeed fails,
                // the checks below still run and show its kind and text.
                continue;
            }
        } else {
            std::FILE* f = c.how == private_stream ? open_private_file(c.path, &why, &failure)
                                                   : open_regular_file(c.path, &why, &failure);
            EXPECT_EQ(f != nullptr, c.kind == K::none);
            if (f) {
                std::fclose(f);
                continue;
            }
        }
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.error, c.error);
        EXPECT_EQ(why, c.why);
        // Only ENOENT counts as missing: "plain/x" fails with ENOTDIR, so it is neither missing
        // nor "not a file".
        EXPECT_EQ(failure.missing(), c.kind == K::os_error && c.error == ENOENT);
        EXPECT_EQ(failure.not_a_file(), c.kind == K::directory || c.kind == K::not_regular);
    }
    ::close(sock);
}

} // namespace
