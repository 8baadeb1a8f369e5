/*
 * Maps, guards and unmaps stack blocks directly with mmap, mprotect and munmap, and tells from
 * /proc whether user shadow stacks are on. No block is recorded here, so the caller must keep each
 * base and size for the guard and the free. The shadow-stack query only reads the status text and
 * leaves the decision to a parser that needs no system call.
 */
#include "platform/fiber_stack.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include "platform/file_open.h"

uint64_t platform_page_size()
{
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

void* platform_stack_block_alloc(uint64_t size)
{
    if (size == 0)
        return nullptr;
    // MAP_NORESERVE is deliberately absent: the whole block is committed up front.
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "[fiber] cannot map a stack block of %llu bytes: %s\n",
                     static_cast<unsigned long long>(size), std::strerror(errno));
        return nullptr;
    }
    return p;
}

void* platform_stack_block_alloc_at(void* address, uint64_t size)
{
    if (size == 0 || !address)
        return nullptr;
    void* p = mmap(address, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    const char* reason = p == MAP_FAILED ? std::strerror(errno) : nullptr;
    // A kernel without MAP_FIXED_NOREPLACE takes the address as a hint only.
    if (p != MAP_FAILED && p != address) {
        // The mapping landed elsewhere, so it is given back before failing; otherwise those bytes
        // would stay mapped with no pointer to them.
        munmap(p, size);
        reason = "the address is in use";
    }
    if (reason) {
        std::fprintf(stderr, "[fiber] cannot map a stack block of %llu bytes at %p: %s\n",
                     static_cast<unsigned long long>(size), address, reason);
        return nullptr;
    }
    return p;
}

bool platform_stack_guard(void* address, uint64_t size) { return mprotect(address, size, PROT_NONE) == 0; }

void platform_stack_block_free(void* base, uint64_t size)
{
    if (base)
        munmap(base, size);
}

int platform_shadow_stack_state_from_status(const char* status_text)
{
    if (!status_text)
        return -1;
    const char* line = std::strstr(status_text, "x86_Thread_features:");
    if (!line)
        return -1;
    const char* end = std::strchr(line, '\n');
    // Cut at the line end, so that a "shstk" on a later line of the status text cannot count.
    std::string text(line + std::strlen("x86_Thread_features:"), end ? end : line + std::strlen(line));
    // The line lists enabled features by name, e.g. "shstk wrss".
    size_t at = 0;
    // Only a whole word counts. In " shstk wrss" the match at 1 has a blank on both sides and
    // gives 1; in "user_shstk" the match at 5 follows '_', so the search moves on to 10 and ends
    // with 0.
    while ((at = text.find("shstk", at)) != std::string::npos) {
        bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t';
        bool ends = at + 5 == text.size() || text[at + 5] == ' ' || text[at + 5] == '\t';
        if (starts && ends)
            return 1;
        at += 5;
    }
    return 0;
}

int platform_user_shadow_stack_state()
{
    std::string text;
    if (!read_regular_file("/proc/self/status", text))
        return -1;
    return platform_shadow_stack_state_from_status(text.c_str());
}
