#pragma once
// A test bench whose stand-ins note their names in the order they ran.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/testing/guest_bench.h"

struct TracedBench : ::testing::Test {
    GuestBench bench;
    std::vector<std::string> trace; // the stand-ins' names in the order they ran

    // A stand-in that notes `name` and then runs `body`.
    void note(uint32_t address, std::string name, std::function<void()> body = nullptr)
    {
        bench.stand_in(address, [this, name = std::move(name), body = std::move(body)] {
            trace.push_back(name);
            if (body)
                body();
        });
    }
    // The names noted, joined by blanks.
    std::string joined() const
    {
        std::string out;
        for (const std::string& t : trace)
            out += (out.empty() ? "" : " ") + t;
        return out;
    }
    // How often `name` was noted.
    int count(const std::string& name) const
    {
        int n = 0;
        for (const std::string& t : trace)
            n += t == name;
        return n;
    }
};
