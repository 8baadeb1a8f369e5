// Stands in for the runner in the launcher tests: records its arguments, the variables the
// launcher sets and its current folder into runner-record.txt there, writes one line to each
// output stream (then KORV_STAND_IN_STDERR as it is to standard error) and exits with the code in
// KORV_STAND_IN_EXIT ("signal": ended by SIGTERM).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

int main(int argc, char** argv)
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 90;
    FILE* f = std::fopen("runner-record.txt", "w");
    if (!f)
        return 91;
    std::fprintf(f, "cwd=%s\n", cwd);
    for (int i = 0; i < argc; ++i)
        std::fprintf(f, "arg=%s\n", argv[i]);
    for (const char* name : {"GENESIS_USER_DIR", "GENESIS_NO_LAUNCHER", "GENESIS_HD_PACK", "GENESIS_HD_MARGIN"}) {
        const char* v = std::getenv(name);
        std::fprintf(f, "env %s=%s\n", name, v ? v : "(unset)");
    }
    std::fclose(f);
    std::printf("stand-in runner: standard output\n");
    std::fprintf(stderr, "stand-in runner: standard error\n");
    if (const char* more = std::getenv("KORV_STAND_IN_STDERR"))
        std::fputs(more, stderr);
    const char* code = std::getenv("KORV_STAND_IN_EXIT");
    if (code && std::strcmp(code, "signal") == 0) {
        std::fflush(stdout);
        std::raise(SIGTERM);
    }
    return code ? std::atoi(code) : 0;
}
