#pragma once
// Test support: the host pointers of the coroutine record other than its saved stack pointer,
// found from the record's own layout.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/fiber/coroutine.h"

struct CoroutinePointerField {
    const char* name;
    size_t at; // offset in Coroutine
};

inline constexpr CoroutinePointerField coroutine_pointer_fields[] = {
    {"back", offsetof(Coroutine, back)},
    {"function", offsetof(Coroutine, function)},
    {"user_data", offsetof(Coroutine, user_data)},
    {"prev", offsetof(Coroutine, prev)},
    {"stack_base", offsetof(Coroutine, stack_base)},
    {"stack_limit", offsetof(Coroutine, stack_limit)},
    {"allocation_base", offsetof(Coroutine, allocation_base)},
};

// While it lives, those pointers of a suspended coroutine's record hold 0xA5 bytes, so that a
// byte of one that reaches a saved form shows, high half included; the record is put back after.
class CoroutinePointersFilled {
public:
    explicit CoroutinePointersFilled(Coroutine& co) : co_(co)
    {
        std::memcpy(&kept_, &co, sizeof co);
        auto* bytes = reinterpret_cast<uint8_t*>(&co);
        for (const CoroutinePointerField& p : coroutine_pointer_fields)
            std::memset(bytes + p.at, 0xA5, sizeof(void*));
    }
    ~CoroutinePointersFilled() { std::memcpy(&co_, &kept_, sizeof co_); }
    CoroutinePointersFilled(const CoroutinePointersFilled&) = delete;
    CoroutinePointersFilled& operator=(const CoroutinePointersFilled&) = delete;

private:
    Coroutine& co_;
    Coroutine kept_;
};
