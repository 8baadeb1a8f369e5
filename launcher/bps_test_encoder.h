/*
 * Turns a source and a target buffer into a patch that rebuilds the target from the source, either
 * by hand through Writer or automatically through encode. Writer puts the header down in its
 * constructor, then each action call appends to the same byte buffer, so calls must come in target
 * order. finish adds the three checksums to a copy of that buffer. encode drives a Writer itself,
 * tracking the copy cursors that turn absolute match positions into the relative offsets Writer
 * expects.
 */
#pragma once
// A BPS writer for tests, independent of the launcher's reader: its own varint coder and a
// bitwise CRC-32.
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace bps_test {

inline uint32_t crc32_bitwise(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The subtraction makes a mask: all ones when the low bit is set, zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}
inline uint32_t crc32_bitwise(const std::vector<uint8_t>& v) { return crc32_bitwise(v.data(), v.size()); }

inline void put_varint(std::vector<uint8_t>& out, uint64_t v)
{
    for (;;) {
        uint8_t x = v & 0x7F;
        v >>= 7;
        if (v == 0) {
            out.push_back(0x80 | x);
            return;
        }
        out.push_back(x);
        // Each continuation takes one off the rest, so no value has two encodings: 127 is FF, and
        // 128 is 00 80 rather than 00 81.
        --v;
    }
}

inline void put_le32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Builds a patch action by action.
struct Writer {
    std::vector<uint8_t> bytes;
    // Actions written so far, indexed by action number: 0 SourceRead, 1 TargetRead, 2 SourceCopy,
    // 3 TargetCopy.
    int counts[4] = {0, 0, 0, 0};

    Writer(uint64_t source_size, uint64_t target_size, const std::string& metadata = {})
    {
        bytes = {'B', 'P', 'S', '1'};
        put_varint(bytes, source_size);
        put_varint(bytes, target_size);
        put_varint(bytes, metadata.size());
        bytes.insert(bytes.end(), metadata.begin(), metadata.end());
    }
    // The length must be at least 1, since 0 would wrap in the subtraction, and the action must be
    // 0 to 3. A TargetCopy of 5 gives (4 << 2) | 3 = 19, stored as the byte 93 hex.
    void word(unsigned action, uint64_t length)
    {
        put_varint(bytes, ((length - 1) << 2) | action);
        ++counts[action];
    }
    // The sign goes in the lowest bit and the magnitude above it: 3 becomes 6, -3 becomes 7.
    static uint64_t offset(int64_t delta)
    {
        return delta < 0 ? (static_cast<uint64_t>(-delta) << 1) | 1 : static_cast<uint64_t>(delta) << 1;
    }
    void source_read(uint64_t n) { word(0, n); }
    void target_read(const uint8_t* p, size_t n)
    {
        word(1, n);
        bytes.insert(bytes.end(), p, p + n);
    }
    void target_read(const std::string& s) { target_read(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
    void source_copy(uint64_t n, int64_t delta)
    {
        word(2, n);
        put_varint(bytes, offset(delta));
    }
    void target_copy(uint64_t n, int64_t delta)
    {
        word(3, n);
        put_varint(bytes, offset(delta));
    }
    // Appends the footer; the patch CRC covers everything before it.
    std::vector<uint8_t> finish(uint32_t source_crc, uint32_t target_crc) const
    {
        std::vector<uint8_t> out = bytes;
        put_le32(out, source_crc);
        put_le32(out, target_crc);
        put_le32(out, crc32_bitwise(out));
        return out;
    }
};

// Re-seals a patch whose body was edited: recomputes the trailing patch CRC.
inline void reseal(std::vector<uint8_t>& patch)
{
    if (patch.size() < 4)
        return;
    // The source and target CRCs just before the last four bytes are covered but not recomputed.
    uint32_t c = crc32_bitwise(patch.data(), patch.size() - 4);
    for (int k = 0; k < 4; ++k)
        patch[patch.size() - 4 + static_cast<size_t>(k)] = static_cast<uint8_t>(c >> (8 * k));
}

// Greedy encoder: per position the longest of a SourceRead run, a SourceCopy or a TargetCopy
// match (found through 4-byte keys), else a literal.
struct Encoded {
    std::vector<uint8_t> patch;
    int counts[4];
};

inline Encoded encode(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target)
{
    Writer w(source.size(), target.size(), "{\"made by\":\"test encoder\"}");
    // The caller must ensure that four bytes remain at i; memcpy allows any alignment.
    auto key = [](const std::vector<uint8_t>& v, size_t i) {
        uint32_t k;
        std::memcpy(&k, v.data() + i, 4);
        return k;
    };
    std::unordered_map<uint32_t, std::vector<size_t>> in_source;
    // Keeps only the first 16 positions of each key, which bounds the search on repetitive data.
    for (size_t i = 0; i + 4 <= source.size(); ++i)
        if (auto& list = in_source[key(source, i)]; list.size() < 16)
            list.push_back(i);
    std::unordered_map<uint32_t, std::vector<size_t>> in_target;

    std::vector<uint8_t> literal;
    auto flush = [&] {
        if (!literal.empty())
            w.target_read(literal.data(), literal.size());
        literal.clear();
    };
    auto match = [&](const std::vector<uint8_t>& from, size_t at, size_t limit_end, size_t pos) {
        size_t n = 0;
        while (pos + n < target.size() && at + n < limit_end && from[at + n] == target[pos + n])
            ++n;
        return n;
    };
    int64_t source_cursor = 0;
    int64_t target_cursor = 0;
    size_t pos = 0;
    while (pos < target.size()) {
        size_t best = 0;
        int kind = -1;
        size_t from = 0;
        // SourceRead can only read the source at the current target position, so it has a single
        // candidate.
        if (pos < source.size()) {
            best = match(source, pos, source.size(), pos);
            kind = 0;
        }
        if (pos + 4 <= target.size()) {
            uint32_t k = key(target, pos);
            if (auto it = in_source.find(k); it != in_source.end())
                for (size_t cand : it->second) {
                    size_t n = match(source, cand, source.size(), pos);
                    // A copy also stores an offset, so it must beat the best so far by at least
                    // two bytes.
                    if (n > best + 1) {
                        best = n;
                        kind = 2;
                        from = cand;
                    }
                }
            if (auto it = in_target.find(k); it != in_target.end())
                for (size_t cand : it->second) {
                    // With the target "aaaaaaaa" and an empty source, position 1 matches candidate
                    // 0 for 7 bytes: one literal, then a copy that reads bytes it has itself
                    // produced.
                    size_t n = match(target, cand, target.size(), pos); // may overlap pos
                    if (n > best + 1) {
                        best = n;
                        kind = 3;
                        from = cand;
                    }
                }
        }
        size_t step = 1;
        if (best >= 4) {
            // Pending literals precede this match in the target, so they must be written first.
            flush();
            if (kind == 0) {
                w.source_read(best);
            } else if (kind == 2) {
                w.source_copy(best, static_cast<int64_t>(from) - source_cursor);
                // The next offset counts from the end of this copy; SourceRead leaves this cursor
                // alone.
                source_cursor = static_cast<int64_t>(from + best);
            } else {
                w.target_copy(best, static_cast<int64_t>(from) - target_cursor);
                target_cursor = static_cast<int64_t>(from + best);
            }
            step = best;
        } else {
            literal.push_back(target[pos]);
        }
        // Indexes the positions just covered only after the search, so every target candidate lies
        // before pos.
        for (size_t i = pos; i < pos + step; ++i)
            if (i + 4 <= target.size()) {
                auto& list = in_target[key(target, i)];
                if (list.size() < 16)
                    list.push_back(i);
            }
        pos += step;
    }
    // Writes the literals left when the target ends without a match.
    flush();
    Encoded e;
    e.patch = w.finish(crc32_bitwise(source), crc32_bitwise(target));
    std::memcpy(e.counts, w.counts, sizeof e.counts);
    return e;
}

} // namespace bps_test
