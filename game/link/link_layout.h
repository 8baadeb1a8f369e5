#pragma once
// Offsets of the link context (from A5), its rings, and the addresses the link routines share.
#include <cstdint>

namespace link {

// LinkContext.
constexpr int16_t FLAGS = 2;
constexpr int16_t OPTIONS = 3;
constexpr int16_t STATE = 4;
constexpr int16_t TIMER = 6;
constexpr int16_t ERROR = 8;
constexpr int16_t COUNT = 9;
constexpr int16_t SEND_WORD = 10;
constexpr int16_t RESERVED = 12;
constexpr int16_t PAIR = 14;
constexpr int16_t PENDING = 18;
constexpr int16_t OWN_QUEUE = 20;
constexpr int16_t PEER_QUEUE = 90;
constexpr int16_t TX_POS = 160;
constexpr int16_t RX_POS = 161;
constexpr int16_t TX_BLOCK = 162;
constexpr int16_t RX_BLOCK = 163;
constexpr int16_t REPORTED = 164;
constexpr int16_t RX_CONTROL = 165;
constexpr int16_t IDLE = 166;
constexpr int16_t SYNC = 167;
constexpr int16_t CONTROL_REQ = 168;
constexpr int16_t END_COUNT = 169;
constexpr int16_t TX_CHECK = 170;
constexpr int16_t RX_CHECK = 172;
constexpr int16_t TX_PREV = 174;
constexpr int16_t RX_PREV = 176;
constexpr int16_t TX_CODE = 178;
constexpr int16_t RX_CODE = 179;
constexpr int16_t CORRECTED = 180;
constexpr int16_t UNCORRECTABLE = 182;
constexpr int16_t MISMATCHES = 184;
constexpr int16_t UNDERRUNS = 186;
constexpr int16_t SERIAL_FLAGS = 188;
constexpr int16_t RX_ERRORS = 190;
constexpr int16_t RX_OVERFLOWS = 191;
constexpr int16_t RX_RING = 192;
constexpr int16_t TX_RING = 196;
constexpr int16_t RX_RING_SIZE = 200;
constexpr int16_t TX_RING_SIZE = 202;
constexpr int16_t SERIAL_RX = 204;
constexpr int16_t SERIAL_TX = 274;
constexpr uint32_t CONTEXT_SIZE = 344;
constexpr uint32_t RING_SIZE = 70;

// LinkRing.
constexpr int16_t RING_CAPACITY = 0;
constexpr int16_t RING_READ = 2;
constexpr int16_t RING_WRITE = 4;
constexpr int8_t RING_DATA = 6;

// The routines the link code calls.
constexpr uint32_t SERIAL_OPEN = 0x0FFE92;
constexpr uint32_t RING_INIT = 0x0FFF88;
constexpr uint32_t RING_PUT = 0x0FFFA4;
constexpr uint32_t RING_GET = 0x0FFFC2;
constexpr uint32_t RING_ADVANCE = 0x0FFFDE;
constexpr uint32_t RING_EXIT = 0x0FFFF4;
constexpr uint32_t RING_FAIL = 0x0FFFF8;
constexpr uint32_t RX_CHECK_UPDATE = 0x0FFAE2;
constexpr uint32_t TX_CHECK_UPDATE = 0x0FFAE8;
constexpr uint32_t CHECK_UPDATE = 0x0FFAEC;
constexpr uint32_t SUM8_UPDATE = 0x0FFB10;
constexpr uint32_t CRC16_UPDATE = 0x0FFB1E;
constexpr uint32_t CRC16_TABLE = 0x0FFB32;
constexpr uint32_t SYNDROME_TABLE = 0x0FFD32;
constexpr uint32_t PAIR_ENCODE = 0x0FFD42;
constexpr uint32_t PAIR_DECODE = 0x0FFD56;
constexpr uint32_t NIBBLE_TABLE = 0x0FFD92;
constexpr uint32_t SEND_WORD_ROUTINE = 0x0FF934;
constexpr uint32_t ARM_FLUSH = 0x0FFA3C;
constexpr uint32_t TX_BYTE = 0x0FFA48;
constexpr uint32_t RX_CONTROL_ROUTINE = 0x0FF760;
constexpr uint32_t RX_STEP = 0x0FF794;
constexpr uint32_t RX_PARSE = 0x0FF7FE;
constexpr uint32_t RX_POSITIONS = 0x0FF816;
constexpr uint32_t RETURN_STUB = 0x0FF852;
constexpr uint32_t RX_POS_DATA = 0x0FF854;
constexpr uint32_t RX_POS_CHECK_LO = 0x0FF864;
constexpr uint32_t RX_POS_CHECK_HI = 0x0FF86A;
constexpr uint32_t RX_CHECK_COMPARE = 0x0FF86E;
constexpr uint32_t RX_POS_CODE = 0x0FF89C;
constexpr uint32_t RX_POS_DATA_END = 0x0FF8D0;
constexpr uint32_t EXCHANGE_DONE = 0x0FF6B4;
constexpr uint32_t PAIR_TAKE = 0x0FF6F2;

// The protocol step's tables and exits.
constexpr uint32_t DISPATCH_ROLE0 = 0x0FF360;
constexpr uint32_t STATES_ROLE0 = 0x0FF370;
constexpr uint32_t DISPATCH_ROLE1 = 0x0FF3C4;
constexpr uint32_t STATES_ROLE1 = 0x0FF3D2;
constexpr uint32_t FAIL_RING_FULL = 0x0FF394;
constexpr uint32_t FAIL_UNEXPECTED = 0x0FF39A;
constexpr uint32_t FAIL_TIMEOUT = 0x0FF3A0;
constexpr uint32_t FAIL_PEER_ABORT = 0x0FF3A6;
constexpr uint32_t FAIL = 0x0FF3AE;
constexpr uint32_t CLOSE = 0x0FF3B2;
constexpr uint32_t STAY = 0x0FF3B8;
constexpr uint32_t STATE_RETURN = 0x0FF3BA;

// Serial unit and Z80 bus.
constexpr uint32_t SERIAL_TX_DATA = 0xA1001B;
constexpr uint32_t SERIAL_RX_DATA = 0xA1001D;
constexpr uint32_t SERIAL_CONTROL = 0xA1001F;
constexpr uint32_t Z80_BUS = 0xA11100;

} // namespace link
