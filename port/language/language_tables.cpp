/*
 * Switches the game's language by overwriting bytes of the image in place. language_init validates
 * the table once, parses every patch list together with the bytes it will replace, then picks a
 * language from the environment, the stored choice or the system. language_apply puts back the
 * original bytes, lays the chosen language's patches over them and has language_repoint_ram
 * exchange names already sitting in work RAM. All of them share language_tables, and until it is
 * marked present the switching functions do nothing.
 */
#include "port/language/language_tables.h"
#include "port/guest_memory.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/env.h"
#include "port/choices/port_choices.h"
#include "runtime/cpu/m68k.h"

LanguageTables language_tables;

namespace {
// Image reads: callers keep addresses below LANGUAGE_DATA_END; the readers guard the array.
using port_mem::image16;
using port_mem::image32;
using port_mem::image8;


std::vector<std::string> sdl_preferred_locales()
{
    std::vector<std::string> codes;
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (!locales)
        return codes;
    // The list ends with an entry whose language is null, and one SDL_free releases all of it.
    for (SDL_Locale* l = locales; l->language; ++l)
        codes.emplace_back(l->language);
    SDL_free(locales);
    return codes;
}

bool in_data(uint32_t address) { return address >= LANGUAGE_DATA_START && address < LANGUAGE_DATA_END; }

struct RamRange {
    uint32_t start, size;
};
// Offsets into work_ram: 0xC800 to 0xC9FF and 0xCC00 to 0xCCFF.
constexpr RamRange NAME_RANGES[] = {{0xC800, 0x200}, {0xCC00, 0x100}};

void log_language(int index)
{
    std::fprintf(stderr, "[KVS] Language: %s\n", language_tables.languages[index].code);
}

} // namespace

std::vector<std::string> (*language_preferred_locales)() = sdl_preferred_locales;

// The language's patches are replaced only once the whole list has passed, so a refusal leaves
// them as they were. An empty list is valid and returns the address after its zero long.
uint32_t language_parse_patch_list(Language& language, uint32_t address)
{
    // First pass: validate and count; second pass: fill.
    std::vector<LanguagePatch> patches;
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t at = address;
        size_t count = 0;
        for (;;) {
            if (at + 4 > LANGUAGE_DATA_END)
                return 0;
            uint32_t target = image32(at);
            if (target == 0) {
                at += 4;
                break;
            }
            if (at + 8 > LANGUAGE_DATA_END)
                return 0;
            uint16_t length = image16(at + 4);
            uint16_t kind = image16(at + 6);
            uint32_t data = at + 8;
            // The sums are 64-bit because a target of 0xFFFFFFFF with length 8 would wrap to 7 in
            // 32 bits and pass the check.
            if (uint64_t(target) + length > LANGUAGE_DATA_END || uint64_t(data) + length > LANGUAGE_DATA_END)
                return 0;
            // language_repoint_ram compares and copies 8 bytes of these kinds without looking at
            // the length.
            if ((kind == 1 || kind == 2) && length != 8)
                return 0;
            if (pass == 1) {
                LanguagePatch& p = patches[count];
                p.target = target;
                p.length = length;
                p.kind = kind;
                p.new_bytes_address = data;
                p.new_bytes.assign(rom_image + data, rom_image + data + length);
                // These bytes come from the image as it is now, so parsing has to happen before
                // any patch is applied.
                p.original.assign(rom_image + target, rom_image + target + length);
            }
            count += 1;
            // Odd data is followed by a pad byte: length 3 takes 8 + 3 + 1 = 12 bytes.
            at = data + length + (length & 1);
        }
        if (pass == 0)
            patches.resize(count);
        else {
            language.patches = std::move(patches);
            return at;
        }
    }
    return 0;
}

void language_init()
{
    LanguageTables& t = language_tables;
    if (t.table_read)
        return;
    // Set before validation, so a refused table is not read again until language_reset.
    t.table_read = true;
    uint32_t table = image32(LANGUAGE_TABLE_POINTER);
    if (!in_data(table) || table + 8 > LANGUAGE_DATA_END)
        return;
    int n = image16(table);
    if (n < 2 || n > LANGUAGE_MAX)
        return;
    uint32_t item = image32(table + 4);
    // With the table at 0x102000 and three languages, entries start at 0x102008 and the first
    // patch list at 0x102020.
    if (!in_data(item) || table + 8 + 8u * uint32_t(n) > LANGUAGE_DATA_END)
        return;
    // Parsing into a local array keeps a half-read table out of language_tables.
    Language parsed[LANGUAGE_MAX];
    for (int i = 0; i < n; ++i) {
        uint32_t entry = table + 8 + 8u * uint32_t(i);
        parsed[i].code[0] = static_cast<char>(image8(entry));
        parsed[i].code[1] = static_cast<char>(image8(entry + 1));
        parsed[i].name_text = image32(entry + 4);
        if (!in_data(parsed[i].name_text))
            return;
    }
    uint32_t list = table + 8 + 8u * uint32_t(n);
    // Language 0 has no list. The others lie back to back, each starting where the previous one
    // ended.
    for (int i = 1; i < n; ++i) {
        list = language_parse_patch_list(parsed[i], list);
        if (list == 0)
            return;
    }
    for (int i = 0; i < n; ++i)
        t.languages[i] = std::move(parsed[i]);
    t.item_text = item;
    t.count = n;
    t.present = true;

    int index = 0;
    std::optional<std::string> env = platform_getenv("KV_LANG");
    const char* stored = port_ini_get("language");
    // An empty variable counts as unset. An unknown code in the variable or the stored choice
    // selects language 0 and does not fall through to the next source.
    if (env && !env->empty()) {
        index = language_index_of(env->c_str());
    } else if (stored) {
        index = language_index_of(stored);
    } else {
        for (const std::string& locale : language_preferred_locales()) {
            std::string code = locale == "ja" ? "jp" : locale;
            int found = language_index_of(code.c_str());
            // A result of 0 means either language 0 or unknown, so the code is compared as well.
            // With "fr", "de" the unknown first entry is passed over; with "en", "de" the search
            // stops at language 0.
            if (found > 0 || code == t.languages[0].code) {
                index = found;
                break;
            }
        }
        std::fprintf(stderr, "[KVS] Language from the system: %s\n", t.languages[index].code);
    }
    if (index != 0)
        language_apply(index);
}

int language_index_of(const char* code)
{
    for (int i = 0; i < language_tables.count; ++i)
        if (std::strcmp(language_tables.languages[i].code, code) == 0)
            return i;
    return 0;
}

void language_apply(int index)
{
    LanguageTables& t = language_tables;
    if (!t.present || index < 0 || index >= t.count)
        return;
    // Restoring every language's targets first makes the result independent of which language was
    // active before.
    for (int i = 1; i < t.count; ++i)
        for (const LanguagePatch& p : t.languages[i].patches)
            std::memcpy(rom_image + p.target, p.original.data(), p.length);
    for (const LanguagePatch& p : t.languages[index].patches)
        std::memcpy(rom_image + p.target, p.new_bytes.data(), p.length);
    t.current = index;
    // Needs the new current index, which selects the replacement names.
    language_repoint_ram();
    log_language(index);
}

void language_repoint_ram()
{
    LanguageTables& t = language_tables;
    if (!t.present)
        return;
    for (const RamRange& range : NAME_RANGES) {
        uint32_t offset = 0;
        // The window moves one byte at a time because names may start at any offset; after a match
        // it skips the whole name.
        while (offset + 8 <= range.size) {
            uint8_t* ram = work_ram + range.start + offset;
            const LanguagePatch* match = nullptr;
            for (int i = 1; i < t.count && !match; ++i)
                for (const LanguagePatch& p : t.languages[i].patches) {
                    if (p.kind != 1 && p.kind != 2)
                        continue;
                    // RAM may hold a name from any language, so both the patched and the original
                    // bytes are tried; the first match wins.
                    if (std::memcmp(ram, p.new_bytes.data(), 8) == 0 || std::memcmp(ram, p.original.data(), 8) == 0) {
                        match = &p;
                        break;
                    }
                }
            if (!match) {
                offset += 1;
                continue;
            }
            // The original name stays the replacement for language 0 and for a language that has
            // no patch at this target.
            const uint8_t* replacement = match->original.data();
            for (const LanguagePatch& p : t.languages[t.current].patches)
                if (t.current != 0 && p.target == match->target && p.length == 8) {
                    replacement = p.new_bytes.data();
                    break;
                }
            if (std::memcmp(ram, replacement, 8) != 0)
                std::memcpy(ram, replacement, 8);
            offset += 8;
        }
    }
}

int language_count() { return language_tables.present ? language_tables.count : 0; }
int language_current() { return language_tables.current; }
uint32_t language_item_text() { return language_tables.item_text; }
uint32_t language_name_text(int index)
{
    return language_tables.present && index >= 0 && index < language_tables.count ? language_tables.languages[index].name_text : 0;
}
const char* language_code(int index)
{
    return language_tables.present && index >= 0 && index < language_tables.count ? language_tables.languages[index].code : "";
}

void language_reset() { language_tables = LanguageTables{}; }
