// kv-port.ini: read from the user folder, every choice asked for, one set and the file rewritten.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_kit.h"
#include "port/choices/port_choices.h"

namespace {
const char* const KEYS[] = {"fast_enemy_turn", "enemy_battles", "campaign_start", "hd_map", "language"};
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    const std::string seeds = fuzz_seed_folder();
    setenv("GENESIS_USER_DIR", fuzz_scratch().c_str(), 1);
    if (seeds.empty())
        return 0;
    // The files the port layer writes itself.
    const char* const values[][5] = {
        {"on", "1x", "1939", "on", "en"},
        {"off", "max", "1942", "off", "de"},
        {"on", "4x", "1946", "on", "pl"},
    };
    int n = 0;
    for (const auto& v : values) {
        port_ini_reset();
        std::remove((fuzz_scratch() + "kv-port.ini").c_str());
        for (size_t k = 0; k < 5; ++k)
            port_ini_set(KEYS[k], v[k]);
        fuzz_seed(seeds, n++, fuzz_read(fuzz_scratch() + "kv-port.ini"));
    }
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_scratch() + "kv-port.ini";
    fuzz_write(path, data, size);
    port_ini_reset();
    for (const char* k : KEYS)
        if (const char* v = port_ini_get(k); v && std::strlen(v) > PORT_CHOICE_VALUE_MAX)
            __builtin_trap();
    port_ini_set("language", size ? "fr" : "en");
    // What was written reads back with the choice just made.
    port_ini_reset();
    const char* lang = port_ini_get("language");
    if (lang && std::strcmp(lang, size ? "fr" : "en") != 0)
        __builtin_trap();
    return 0;
}
