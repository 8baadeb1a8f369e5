#pragma once
// The link driver's variables at the top of work RAM (reached with absolute long addresses),
// the device's port and the driver routines that call each other.
#include <cstdint>

#include "game/kit/kit.h"

namespace link {

constexpr uint32_t HINT_STUB = 0xFFFF06;
constexpr uint32_t BUSY = 0xFFFF0C;
constexpr uint32_t OP_RESULT = 0xFFFF0E;
constexpr uint32_t EVENT = 0xFFFF10;
constexpr uint32_t DATA_FLAG = 0xFFFF12;
constexpr uint32_t CONNECTED = 0xFFFF14;
constexpr uint32_t CONNECTION_SEEN = 0xFFFF16;
constexpr uint32_t STATUS_LINE = 0xFFFF18;
constexpr uint32_t POLL_STROBE = 0xFFFF1A;
constexpr uint32_t KEEP_LINE = 0xFFFF1C;
constexpr uint32_t OVERSEAS = 0xFFFF1E;
constexpr uint32_t OVERSEAS_MODE = 0xFFFF20;
constexpr uint32_t READ_SUPPRESS = 0xFFFF22;
constexpr uint32_t BUS_HOLD_SAVE = 0xFFFF24;
constexpr uint32_t HINT_POINTER = 0xFFFF2A;
constexpr uint32_t HINT_STATE = 0xFFFF2E;
constexpr uint32_t OPERATION = 0xFFFF2F;
constexpr uint32_t EVENT_ENABLE = 0xFFFF30;
constexpr uint32_t LOSS_COUNT = 0xFFFF31;
constexpr uint32_t HINT_COUNT = 0xFFFF32;
constexpr uint32_t WATCH = 0xFFFF34;
constexpr uint32_t OUTPUT_MODE = 0xFFFF35;
constexpr uint32_t DIAL_BUFFER = 0xFFFF36;
constexpr uint32_t STATUS_LINE_COUNT = 0xFFFF57;
constexpr uint32_t FRAME_DIVIDER = 0xFFFF5B;
constexpr uint32_t DIAL_LOCK = 0xFFFF5C;
constexpr uint32_t OUTPUT_SHADOW = 0xFFFF5E;
constexpr uint32_t VARIANT = 0xFFFF61;
constexpr uint32_t REGISTER_SHADOW = 0xFFFF66;

constexpr uint32_t PORT_DATA = 0xA10007;
constexpr uint32_t PORT_CONTROL = 0xA1000D;
constexpr uint32_t VERSION = 0xA10001;
constexpr uint32_t VDP_CONTROL = 0xC00004;
constexpr uint32_t HINT_SERVICE = 0x0FDEF6;

constexpr uint32_t DRIVER_CALL = 0x0FD80E;
constexpr uint32_t DRIVER_TABLE = 0x0FD7CE;
constexpr uint32_t NO_FUNCTION = 0x0FD82A;
constexpr uint32_t DRIVER_TICK = 0x0FEAEE;
constexpr uint32_t DIAL_OK = 0x0FDABC;
constexpr uint32_t DIAL_REFUSED = 0x0FDAC2;
constexpr uint32_t DIAL_EXIT = 0x0FDAC4;
constexpr uint32_t FORCE_EXIT = 0x0FDD1C;
constexpr uint32_t HINT_INSTALL = 0x0FDE80;
constexpr uint32_t DRIVER_CLEAR = 0x0FDECA;
constexpr uint32_t RESET_REGS = 0x0FEC3A;
constexpr uint32_t OUTPUTS_B1_ON = 0x0FEC72;
constexpr uint32_t OUTPUTS_B1_OFF = 0x0FECEA;
constexpr uint32_t LINE1_LOW = 0x0FED7C;
constexpr uint32_t LINE1_HIGH = 0x0FED9A;
constexpr uint32_t SENSE_HIGH = 0x0FEDFA;
constexpr uint32_t SENSE_LOW = 0x0FEE52;
constexpr uint32_t WRITE_REG = 0x0FEED6;
constexpr uint32_t READ_REG = 0x0FEF8E;
constexpr uint32_t SELECT_REG = 0x0FF004;
constexpr uint32_t DELAY_MASKED = 0x0FF0D8;
constexpr uint32_t DIAL_STRING = 0x0FF104;
constexpr uint32_t DIAL_STROBE_WAIT = 0x0FF216;
constexpr uint32_t DIAL_IDLE_WAIT = 0x0FF226;
constexpr uint32_t DIAL_WAIT = 0x0FF236;

// A driver variable: an absolute long operand (the forms that fill the routines' spans).
constexpr kit::Ea var(uint32_t address) { return kit::absl(address); }
inline kit::Ea port() { return kit::absl(PORT_DATA); }

// A line pattern on the device's data register.
inline void line(uint8_t pattern) { kit::move_b(kit::imm(pattern), port()); }

// A line that takes bit `bit` of a data register: `low` with bit 3 set when the bit is 1. With
// `word`, both branches take the word form (the register selection's; same time).
inline void line_from_bit(int reg, int bit, uint8_t low, bool word = false)
{
    kit::btst(kit::imm(static_cast<uint32_t>(bit)), kit::dn(reg));
    const uint32_t branch = word ? 4 : 2;
    const uint32_t set = kit::here() + branch + 8 + branch; // past the branch, the clear pattern, the BRA
    if (word ? kit::bcc_w(kit::NE) : kit::bcc(kit::NE)) {
        kit::at(set);
        line(static_cast<uint8_t>(low | 0x08));
    } else {
        line(low);
        if (word)
            kit::bra_w();
        else
            kit::bra();
    }
    kit::at(set + 8);
}

// The bus hold around port accesses: the $A11100 word saved and written back, the bus requested.
template <class F>
inline void bus_hold(F&& guarded)
{
    kit::move_w(kit::absl(0xA11100), var(BUS_HOLD_SAVE));
    kit::move_w(kit::imm(0x0100), kit::absl(0xA11100));
    kit::nop();
    guarded();
    kit::move_w(var(BUS_HOLD_SAVE), kit::absl(0xA11100));
}

// SR pushed and the interrupt mask raised to 7; and its restore.
inline void mask_push()
{
    kit::move_from_sr(kit::predec(7));
    kit::ori_sr(0x0700);
}
inline void mask_pop() { kit::move_to_sr(kit::postinc(7)); }

} // namespace link
