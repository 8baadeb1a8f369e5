/*
 * Builds packed test streams in three formats: art as coded pixel runs, tile maps as short
 * commands, and bytes as LZSS. Each encoder works in local buffers and fills *out only after its
 * last check, so a failure leaves *out as it was. The first two put a bit stream from BitWriter
 * behind a byte header; LZSS uses whole bytes. The tile-map and LZSS encoders also track what a
 * decoder would hold (the incrementing word, the window and write position), and must advance it
 * in step or later commands decode wrongly.
 */
#include "game/testing/encoders.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace {

// Most significant bit first, byte after byte.
class BitWriter {
public:
    void put(uint32_t value, unsigned bits)
    {
        for (unsigned i = bits; i-- > 0;) {
            acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1));
            if (++count_ == 8) {
                bytes_.push_back(acc_);
                acc_ = 0;
                count_ = 0;
            }
        }
    }
    std::vector<uint8_t> finish()
    {
        // A partial byte is shifted up and filled with zeros: the bits 101 become $A0.
        if (count_ != 0)
            bytes_.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
        count_ = 0;
        acc_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    uint8_t acc_ = 0;
    unsigned count_ = 0;
};

// Returns false so that callers can write `return fail(...)`; a null `error` drops the message.
bool fail(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

bool encode_art(const std::vector<uint32_t>& rows, const ArtOptions& options, std::vector<uint8_t>* out,
                std::string* error)
{
    if (rows.empty() || rows.size() % 8 != 0 || rows.size() / 8 > 0x1FFF)
        return fail(error, "art: the rows must make 1 to 8,191 whole tiles");
    // Stored rows: plain, or each the XOR difference with the output row before it.
    std::vector<uint32_t> stored(rows.size());
    uint32_t previous = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The difference is with the original row, not the stored one, because a decoder XORs onto
        // the row it has just put out: rows 5, 5, 4 are stored as 5, 0, 1.
        stored[i] = options.xor_rows ? rows[i] ^ previous : rows[i];
        previous = rows[i];
    }
    // Runs of one pixel value, at most 8 long, across rows and tiles.
    std::vector<std::pair<uint8_t, uint8_t>> runs;
    for (uint32_t row : stored) {
        for (int p = 0; p < 8; ++p) {
            uint8_t v = static_cast<uint8_t>((row >> (28 - 4 * p)) & 0xF);
            // The run field has three bits, so 20 equal pixels give runs of 8, 8 and 4.
            if (!runs.empty() && runs.back().first == v && runs.back().second < 8)
                runs.back().second += 1;
            else
                runs.emplace_back(v, 1);
        }
    }
    std::vector<ArtCode> codes = options.codes;
    // Each pair is numbered once, by value and then run. At most 16 * 8 = 128 pairs exist, so the
    // codes end at $7F and none can begin like an escape.
    if (codes.empty()) {
        std::map<std::pair<uint8_t, uint8_t>, bool> used;
        for (auto r : runs)
            used[r] = true;
        uint8_t next = 0;
        for (auto& [pair, _] : used)
            codes.push_back({pair.first, pair.second, 8, next++});
    }
    std::map<std::pair<uint8_t, uint8_t>, ArtCode> by_pair;
    for (const ArtCode& c : codes) {
        if (c.length < 1 || c.length > 8 || c.run < 1 || c.run > 8 || c.value > 15 || (c.code >> c.length) != 0)
            return fail(error, "art: bad code definition");
        // Left-aligns the code in eight bits to see how it begins. $7E of length 7 becomes $FC,
        // and $FC >> 2 is $3F, the escape mark, so it is refused.
        uint32_t window = static_cast<uint32_t>(c.code) << (8 - c.length);
        if (c.length >= 6 && (window >> 2) == 0x3F)
            return fail(error, "art: a code may not begin with six 1 bits");
        // The first code given for a pair is kept; a later duplicate is still written as a
        // definition, but the pixel stream does not use it.
        by_pair.emplace(std::make_pair(c.value, c.run), c);
    }

    std::vector<uint8_t> bytes;
    uint16_t header = static_cast<uint16_t>((rows.size() / 8) | ((options.header_spare_bits & 3u) << 13) |
                                            (options.xor_rows ? 0x8000u : 0));
    bytes.push_back(static_cast<uint8_t>(header >> 8));
    bytes.push_back(static_cast<uint8_t>(header));
    // Definitions grouped by pixel value; each group opens with a pixel-value byte.
    std::map<uint8_t, std::vector<ArtCode>> groups;
    for (const ArtCode& c : codes)
        groups[c.value].push_back(c);
    for (auto& [value, list] : groups) {
        // Bit 7 marks a pixel-value byte. Definition bytes reach $78 at most and value bytes $8F,
        // which leaves $FF free to end the list.
        bytes.push_back(static_cast<uint8_t>(0x80 | value));
        for (const ArtCode& c : list) {
            bytes.push_back(static_cast<uint8_t>(((c.run - 1) << 4) | c.length));
            bytes.push_back(c.code);
        }
    }
    bytes.push_back(0xFF);
    BitWriter bits;
    for (auto [value, run] : runs) {
        auto it = by_pair.find({value, run});
        if (it != by_pair.end()) {
            bits.put(it->second.code, it->second.length);
        } else {
            // An escape takes 13 bits; eight pixels of value 1 give 111111 111 0001.
            bits.put(0x3F, 6);
            bits.put(run - 1u, 3);
            bits.put(value, 4);
        }
    }
    std::vector<uint8_t> stream = bits.finish();
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    *out = std::move(bytes);
    return true;
}

namespace {

struct TilemapWriter {
    const TilemapOptions& o;
    BitWriter bits;
    std::string error;

    // The flip bits and the n-bit value that make `word`; false when none does.
    bool put_value(uint16_t word)
    {
        bool v_allowed = o.flags & 2, h_allowed = o.flags & 1;
        // Tries no flip, horizontal, vertical, then both, and takes the first that leaves an n-bit
        // value. With base $2000, flags 1 and n = 4, $2803 leaves $803 unflipped, which is too
        // big, but 3 from $2800, so the bits are 1 0011.
        for (int vflip = 0; vflip <= (v_allowed ? 1 : 0); ++vflip) {
            for (int hflip = 0; hflip <= (h_allowed ? 1 : 0); ++hflip) {
                uint16_t start = static_cast<uint16_t>(o.base | (vflip ? 0x1000 : 0) | (hflip ? 0x0800 : 0));
                uint32_t value = static_cast<uint16_t>(word - start);
                int n = o.value_bits;
                if (n < 0 || n > 16 || (n < 16 && value >= (1u << n)))
                    continue;
                // An allowed flip bit is written even when 0, because a reader knows only from the
                // flags whether to take one.
                if (v_allowed)
                    bits.put(static_cast<uint32_t>(vflip), 1);
                if (h_allowed)
                    bits.put(static_cast<uint32_t>(hflip), 1);
                bits.put(value, static_cast<unsigned>(n));
                return true;
            }
        }
        char line[80];
        std::snprintf(line, sizeof line, "tile map: word $%04X cannot be formed", word);
        error = line;
        return false;
    }
};

// Length of the run at i where each word is the one before plus `step` (at most 16).
size_t run_length(const std::vector<uint16_t>& w, size_t i, int step)
{
    // Counts w[i] itself, so i must be inside w and the result is at least 1. The cast lets a run
    // pass from $FFFF to 0.
    size_t n = 1;
    while (i + n < w.size() && n < 16 && w[i + n] == static_cast<uint16_t>(w[i + n - 1] + step))
        ++n;
    return n;
}

} // namespace

bool encode_tilemap(const std::vector<uint16_t>& words, const TilemapOptions& options, std::vector<uint8_t>* out,
                    std::string* error)
{
    TilemapWriter wr{options, {}, {}};
    // The word the incrementing command puts out next. Only that command may advance it, even
    // where other commands cover the same words.
    uint16_t increment = static_cast<uint16_t>(options.increment + options.base);
    const uint16_t constant = static_cast<uint16_t>(options.constant + options.base);
    size_t i = 0;
    while (i < words.size()) {
        if (!options.inline_only) {
            // Runs of the incrementing or the constant word.
            size_t inc = 0;
            while (i + inc < words.size() && inc < 16 && words[i + inc] == static_cast<uint16_t>(increment + inc))
                ++inc;
            size_t con = 0;
            while (i + con < words.size() && con < 16 && words[i + con] == constant)
                ++con;
            size_t same = run_length(words, i, 0), up = run_length(words, i, 1), down = run_length(words, i, -1);
            size_t best = std::max({same, up, down});
            // At equal length this command wins, as it takes 6 bits where a run takes 7 and a
            // value.
            if (inc >= 1 && inc >= best) {
                wr.bits.put(0x00, 2);
                wr.bits.put(static_cast<uint32_t>(inc - 1), 4);
                increment = static_cast<uint16_t>(increment + inc);
                i += inc;
                continue;
            }
            if (con >= 1 && con >= best) {
                wr.bits.put(0x01, 2);
                wr.bits.put(static_cast<uint32_t>(con - 1), 4);
                i += con;
                continue;
            }
            if (best >= 2) {
                unsigned command = same == best ? 4 : up == best ? 5 : 6;
                wr.bits.put(command, 3);
                wr.bits.put(static_cast<uint32_t>(best - 1), 4);
                // Only the first word of a run is stored and must be formable; a reader derives
                // the rest.
                if (!wr.put_value(words[i]))
                    return fail(error, wr.error);
                i += best;
                continue;
            }
        }
        // An inline list up to the next run worth a command of its own (at most 15 values).
        size_t n = 1;
        // The first word needs no test: with runs allowed, it gets here only when no other command
        // took it. The limit is 15 because command 7 with a length field of 15 is the end mark.
        while (i + n < words.size() && n < 15 &&
               (options.inline_only || (run_length(words, i + n, 0) < 2 && run_length(words, i + n, 1) < 2 &&
                                        run_length(words, i + n, -1) < 2 && words[i + n] != constant &&
                                        words[i + n] != increment)))
            ++n;
        wr.bits.put(7, 3);
        wr.bits.put(static_cast<uint32_t>(n - 1), 4);
        for (size_t k = 0; k < n; ++k)
            if (!wr.put_value(words[i + k]))
                return fail(error, wr.error);
        i += n;
    }
    wr.bits.put(0x7F, 7); // end
    // Increment and constant go out without the base, which the reader adds.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(options.value_bits), options.flags,
                               static_cast<uint8_t>(options.increment >> 8), static_cast<uint8_t>(options.increment),
                               static_cast<uint8_t>(options.constant >> 8), static_cast<uint8_t>(options.constant)};
    std::vector<uint8_t> stream = wr.bits.finish();
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    *out = std::move(bytes);
    return true;
}

bool encode_lzss(const std::vector<uint8_t>& data, const LzssOptions& options, std::vector<uint8_t>* out,
                 std::string* error)
{
    constexpr uint32_t WINDOW = 0x1000, START = 0xFEE;
    if (data.empty())
        return fail(error, "lzss: no stream holds zero bytes");
    // Starts zeroed like the decoder's window, so leading zero bytes can be matched before
    // anything is written.
    std::vector<uint8_t> window(WINDOW, 0);
    uint32_t write = START;
    std::vector<uint8_t> body;
    size_t flag_at = 0;
    int items = 8;
    size_t i = 0;
    while (i < data.size()) {
        if (items == 8) {
            flag_at = body.size();
            body.push_back(0);
            items = 0;
        }
        // Longest match of 3-18 bytes whose source does not run into the bytes it writes.
        uint32_t best_len = 0, best_pos = 0;
        if (options.references) {
            for (uint32_t pos = 0; pos < WINDOW; ++pos) {
                uint32_t len = 0;
                while (len < 18 && i + len < data.size()) {
                    uint32_t src = (pos + len) % WINDOW;
                    // Limits a match to bytes already in the window. From 3 bytes back at most 3
                    // match: the fourth source is the write position, ahead is 0 and the search
                    // stops. WINDOW divides 2^32, so the unsigned wrap keeps the remainder right.
                    uint32_t ahead = (src - write) % WINDOW; // distance from the write position
                    if (ahead <= len)
                        break; // would read a byte this reference writes
                    if (window[src] != data[i + len])
                        break;
                    ++len;
                }
                if (len > best_len) {
                    best_len = len;
                    best_pos = pos;
                }
            }
        }
        // A reference takes two bytes, and its four length bits hold 3 to 18 as 0 to 15, so
        // shorter matches go out as literals.
        if (best_len >= 3) {
            uint16_t ref = static_cast<uint16_t>((best_pos << 4) | (best_len - 3));
            body.push_back(static_cast<uint8_t>(ref >> 8));
            body.push_back(static_cast<uint8_t>(ref));
            for (uint32_t k = 0; k < best_len; ++k) {
                window[write] = data[i + k];
                write = (write + 1) % WINDOW;
            }
            i += best_len;
        } else {
            // A set bit means a literal, with the first item in bit 7; a reference leaves its bit
            // 0.
            body[flag_at] = static_cast<uint8_t>(body[flag_at] | (0x80 >> items));
            body.push_back(data[i]);
            window[write] = data[i];
            write = (write + 1) % WINDOW;
            i += 1;
        }
        items += 1;
    }
    if (body.size() > 0x10000)
        return fail(error, "lzss: stream longer than 65,536 bytes");
    // Holds the body size less one, flag bytes included, so that 65,536 still fits in 16 bits.
    uint16_t count = static_cast<uint16_t>(body.size() - 1);
    out->assign({static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)});
    out->insert(out->end(), body.begin(), body.end());
    return true;
}
