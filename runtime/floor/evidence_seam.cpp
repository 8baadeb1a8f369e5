// Seam: in-memory evidence sets until the persistence layer provides the real ones.
#include <set>
#include <string>

#include "runtime/floor/evidence.h"

namespace {
std::set<uint32_t> sets[4];
bool session = false;
uint32_t dirty_mask = 0;
} // namespace

void evidence_session_begin() { session = true; }

int evidence_record_address(int set, uint32_t address, uint32_t, const char*)
{
    if (set < 0 || set > 3)
        return 0;
    if (!sets[set].insert(address & 0xFFFFFF).second)
        return 0;
    dirty_mask |= 1u << set;
    return 1;
}

int evidence_set_find(int set, uint32_t address)
{
    if (set < 0 || set > 3)
        return 0;
    return sets[set].count(address & 0xFFFFFF) ? 1 : 0;
}

void evidence_mark_dirty(int set)
{
    if (set >= 0 && set <= 3 && session)
        dirty_mask |= 1u << set;
}

int evidence_recording_on() { return session ? 1 : 0; }
