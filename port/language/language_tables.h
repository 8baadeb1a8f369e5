#pragma once
// Language tables carried by the cartridge image: language 0 is the unpatched image, every other
// language a list of byte patches. The runner's image copy is patched in place, and names the
// game has already copied into work RAM are replaced.
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t LANGUAGE_TABLE_POINTER = 0x101FF8;
constexpr uint32_t LANGUAGE_DATA_START = 0x102000;
constexpr uint32_t LANGUAGE_DATA_END = 0x200000; // exclusive
constexpr int LANGUAGE_MAX = 8;

struct LanguagePatch {
    uint32_t target = 0;
    uint16_t length = 0;
    uint16_t kind = 0;                // 1 or 2: an 8-byte name the game copies into RAM
    uint32_t new_bytes_address = 0;   // inside the image
    std::vector<uint8_t> new_bytes;   // taken when the table is read
    std::vector<uint8_t> original;    // the image's unpatched bytes at the target
};

struct Language {
    char code[3] = {};
    uint32_t name_text = 0;
    std::vector<LanguagePatch> patches;
};

struct LanguageTables {
    bool table_read = false;
    bool present = false;
    int count = 0;
    int current = 0;
    uint32_t item_text = 0;
    Language languages[LANGUAGE_MAX];
};
extern LanguageTables language_tables;

// The system's preferred locale language codes, in order (replaceable for tests).
extern std::vector<std::string> (*language_preferred_locales)();

void language_init();
// Parses one patch list into `language`; the address after its terminating long, or 0 when refused.
uint32_t language_parse_patch_list(Language& language, uint32_t address);
int language_index_of(const char* code);
void language_apply(int index);
void language_repoint_ram();

// Seam rows read by the port game hook.
int language_count();
int language_current();
uint32_t language_item_text();
uint32_t language_name_text(int index);
const char* language_code(int index);

// Forgets the table (tests); does not restore the image.
void language_reset();
