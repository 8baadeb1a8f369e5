#pragma once
// End-to-end test support: runs the Korvrun binary headless (SDL's dummy drivers, the
// interpreter-driven mode unless the caller says otherwise) with extra environment variables,
// and captures its exit code, standard output and standard error.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/process.h"

struct KorvrunRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::string read_whole_file(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Korvrun started in the background; finish_korvrun waits for it and reads what it printed.
struct KorvrunProcess {
    pid_t pid = -1;
    std::filesystem::path out, err;
};

// `env` overrides the defaults; the captured output goes through files in `capture_dir`.
inline KorvrunProcess start_korvrun(const std::string& binary, std::vector<std::string> args,
                                    const std::map<std::string, std::string>& env,
                                    const std::filesystem::path& capture_dir)
{
    std::map<std::string, std::string> all = {{"SDL_VIDEODRIVER", "dummy"},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"SDL_RENDER_DRIVER", "software"},
                                              {"GENESIS_FORCE_INTERP", "1"}};
    for (const auto& [k, v] : env)
        all[k] = v;
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> unset_after;
    for (const auto& [k, v] : all) {
        if (const char* old = std::getenv(k.c_str()))
            saved.emplace_back(k, old);
        else
            unset_after.push_back(k);
        setenv(k.c_str(), v.c_str(), 1);
    }
    KorvrunProcess p;
    p.out = capture_dir / "stdout.txt";
    p.err = capture_dir / "stderr.txt";
    const int out_fd = open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), binary);
    pid_t pid = 0;
    if (out_fd >= 0 && err_fd >= 0 && platform_spawn(args, {{out_fd, 1}, {err_fd, 2}}, &pid) == 0)
        p.pid = pid;
    if (out_fd >= 0)
        close(out_fd);
    if (err_fd >= 0)
        close(err_fd);
    for (const auto& [k, v] : saved)
        setenv(k.c_str(), v.c_str(), 1);
    for (const std::string& k : unset_after)
        unsetenv(k.c_str());
    return p;
}

inline KorvrunRun finish_korvrun(const KorvrunProcess& p)
{
    KorvrunRun r;
    if (p.pid > 0)
        r.exit_code = platform_wait_exit(p.pid);
    r.out = read_whole_file(p.out);
    r.err = read_whole_file(p.err);
    return r;
}

inline KorvrunRun run_korvrun(const std::string& binary, std::vector<std::string> args,
                              const std::map<std::string, std::string>& env,
                              const std::filesystem::path& capture_dir)
{
    return finish_korvrun(start_korvrun(binary, std::move(args), env, capture_dir));
}
