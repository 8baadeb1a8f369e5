#pragma once
// Layout recording for tests. While a LayoutRecorder is attached, every kit instruction notes
// its encoded length and how control leaves it, calls note their site and return address, and
// the labels a routine marks with kit::at() are placed or checked; the recorder lays the
// executed instructions out from the routine's entry, so a test can check them against the
// addresses the routine's description gives. Detached (shipped runs), the only cost is the one
// byte that charge() already tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// Why charge() leaves its straight path: a fused block gathers, a layout recorder listens.
enum : uint8_t { DETOUR_FUSED = 1, DETOUR_LAYOUT = 2 };
inline uint8_t charge_detour = 0;

// How control leaves an instruction.
enum class Flow : uint8_t {
    next,     // to the following instruction
    branch_s, // a taken branch with a byte displacement (Bcc.S, BRA.S)
    branch_w, // a taken branch with a word displacement (Bcc.W, BRA.W, DBcc)
    jump,     // JMP, RTS, RTR, RTE: the target comes from a label, a tail or a return
};

// A call instruction's form: its length, its time and the reach of its displacement.
struct CallForm {
    uint8_t length;
    uint8_t cycles;
    Flow reach; // branch_s or branch_w for BSR; jump for JSR
    bool absolute_short = false; // JSR abs.W: the word is sign-extended ($8000 up reaches $FF8000 up)
};

struct LayoutStep {
    uint32_t address;
    uint8_t length;
    bool fell_in = false; // reached straight from the instruction before it (no label, call or return)
};
struct LayoutCall {
    uint32_t site;
    uint32_t target;
    uint32_t return_address;
};

class LayoutRecorder {
public:
    // Attaches the recorder; the next instruction is expected at `entry`.
    explicit LayoutRecorder(uint32_t entry);
    ~LayoutRecorder();
    LayoutRecorder(const LayoutRecorder&) = delete;
    LayoutRecorder& operator=(const LayoutRecorder&) = delete;

    // The next call under test enters at `entry`.
    void restart(uint32_t entry) { returned(entry); }
    // Where the next instruction goes (meaningful while the position is known).
    uint32_t pc() const { return pc_; }

    // Every executed instruction in order, and the calls made.
    const std::vector<LayoutStep>& steps() const { return steps_; }
    const std::vector<LayoutCall>& calls() const { return calls_; }
    // Faults found on the way (a label reached at another address, a branch that does not
    // reach its target in its form, an instruction placed after a jump with no label), one a
    // line; empty when the layout held.
    std::string errors() const;
    // Empty when the distinct instructions executed inside [from, to) together with the given
    // data ranges ([begin, end) each) fill the range exactly, without gap or overlap: the
    // routine's every instruction ran and its lengths sum to the next routine's entry. An
    // instruction at `to` that the routine ran on into (no label, call or tail) is a fault too:
    // it would sit on the next routine's first instruction.
    std::string tiles(uint32_t from, uint32_t to, std::vector<std::pair<uint32_t, uint32_t>> data = {}) const;
    // tiles(), and no path runs an instruction at `to` at all, a branch there included: for a
    // routine that never goes on into the next one by a branch.
    std::string fills(uint32_t from, uint32_t to, std::vector<std::pair<uint32_t, uint32_t>> data = {}) const;
    // The calls made from sites inside [from, to), in the order made.
    std::vector<LayoutCall> calls_from(uint32_t from, uint32_t to) const;

    // ---- Notes from the kit.
    void instruction(int length, Flow flow);
    void label(uint32_t address);
    void call(uint32_t site, const CallForm& form, uint32_t target);
    void returned(uint32_t address);
    void tail(uint32_t target);

private:
    enum class Pos : uint8_t { known, after_branch, after_jump, lost };
    void fault(const std::string& what);
    bool reaches(uint32_t site, Flow form, uint32_t target);

    uint32_t pc_;
    Pos pos_ = Pos::known;
    bool fell_ = false; // the last note was an instruction that goes on to the next one
    uint32_t branch_site_ = 0;
    Flow branch_form_ = Flow::next;
    std::vector<LayoutStep> steps_;
    std::vector<LayoutCall> calls_;
    std::vector<std::string> errors_;
    LayoutRecorder* outer_;
};

inline LayoutRecorder* layout_recorder = nullptr;

inline bool layout_recording() { return (charge_detour & DETOUR_LAYOUT) != 0; }

// A label: the address of the next instruction, as the routine's layout gives it. Routines mark
// every branch target and entry point they reach by C++ control flow.
inline void at(uint32_t address)
{
    if (layout_recording()) [[unlikely]]
        layout_recorder->label(address);
}
// The address of the next instruction as the layout so far gives it (0 when no recorder is
// attached): a loop takes it before its first pass and marks its head with at(head), so the
// branch back is checked without the head's address written out.
inline uint32_t here() { return layout_recording() ? layout_recorder->pc() : 0; }
inline void note_call(uint32_t site, const CallForm& form, uint32_t target)
{
    if (layout_recording()) [[unlikely]]
        layout_recorder->call(site, form, target);
}
inline void note_returned(uint32_t address)
{
    if (layout_recording()) [[unlikely]]
        layout_recorder->returned(address);
}
inline void note_tail(uint32_t target)
{
    if (layout_recording()) [[unlikely]]
        layout_recorder->tail(target);
}
// An instruction performed outside the kit's helpers (RTS, RTR through the call kit).
inline void note_instruction(int length, Flow flow)
{
    if (layout_recording()) [[unlikely]]
        layout_recorder->instruction(length, flow);
}

} // namespace kit
