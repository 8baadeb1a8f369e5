#pragma once
// The expansion-port link: the byte rings and the serial unit, the link context and the calls
// of the system program, the block check and the pair code, the transmitter and the receiver,
// the protocol step with its two handshakes, and the driver of the link device.
#include "runtime/dispatch/dispatch.h"

// Rings and serial unit.
void link_serial_open();   // $0FFE92
void link_serial_poll();   // $0FFF0C
void link_ring_init();     // $0FFF88
void link_ring_put();      // $0FFFA4
void link_ring_get();      // $0FFFC2
void link_ring_advance();  // $0FFFDE
void link_ring_exit();     // $0FFFF4
void link_ring_fail();     // $0FFFF8

// Link context and the calls of the system program.
void link_open();          // $0FF25E
void link_get_word();      // $0FF2E4
void link_get_long();      // $0FF2EA
void link_put_word();      // $0FF2F0
void link_status();        // $0FF306

// Block check and pair code.
void link_rx_check_update(); // $0FFAE2
void link_tx_check_update(); // $0FFAE8
void link_check_update();    // $0FFAEC
void link_sum8_update();     // $0FFB10
void link_crc16_update();    // $0FFB1E
void link_pair_encode();     // $0FFD42
void link_pair_decode();     // $0FFD56

// Transmitter.
void link_send_word();     // $0FF934
void link_arm_flush();     // $0FFA3C
void link_tx_byte();       // $0FFA48

// Receiver.
void link_rx_control();        // $0FF760
void link_rx_step();           // $0FF794
void link_rx_parse();          // $0FF7FE
void link_rx_pos_data();       // $0FF854
void link_rx_pos_check_lo();   // $0FF864
void link_rx_pos_check_hi();   // $0FF86A
void link_rx_check_compare();  // $0FF86E
void link_rx_pos_code();       // $0FF89C
void link_rx_pos_data_end();   // $0FF8D0

// Protocol step, dispatchers, common exits and states.
void link_step();              // $0FF326
void link_dispatch_role0();    // $0FF360
void link_dispatch_role1();    // $0FF3C4
void link_fail_ring_full();    // $0FF394
void link_fail_unexpected();   // $0FF39A
void link_fail_timeout();      // $0FF3A0
void link_fail_peer_abort();   // $0FF3A6
void link_fail();              // $0FF3AE
void link_close();             // $0FF3B2
void link_stay();              // $0FF3B8
void link_state_return();      // $0FF3BA
void link_a_start();           // $0FF3F6
void link_a_listen();          // $0FF410
void link_a_options();         // $0FF434
void link_a_turnaround();      // $0FF480
void link_a_sync();            // $0FF4D0
void link_st_lead_in();        // $0FF502
void link_st_exchange();       // $0FF51C
void link_st_close();          // $0FF578
void link_st_abort();          // $0FF590
void link_b_start();           // $0FF5A8
void link_b_drain();           // $0FF5C8
void link_b_probe();           // $0FF5EE
void link_b_options();         // $0FF61E
void link_b_sync();            // $0FF682
void link_exchange_done();     // $0FF6B4
void link_pair_take();         // $0FF6F2

// Driver entry, functions, tick and device access.
void link_driver_call();         // $0FD80E
void link_driver_no_function();  // $0FD82A
void link_driver_entry_tick();   // $0FD82E
void link_driver_init();         // $0FD848
void link_driver_op1();          // $0FD9C6
void link_driver_op2();          // $0FDA04
void link_driver_dial();         // $0FDA42
void link_driver_dial_ok();      // $0FDABC
void link_driver_dial_refused(); // $0FDAC2
void link_driver_dial_exit();    // $0FDAC4
void link_driver_event_enable(); // $0FDACA
void link_driver_set_outputs();  // $0FDB0C
void link_driver_reset();        // $0FDB8A
void link_driver_output_b2();    // $0FDC18
void link_driver_line1_high();   // $0FDCB4
void link_driver_regs_default(); // $0FDCBA
void link_driver_force_off();    // $0FDCF4
void link_driver_force_exit();   // $0FDD1C
void link_driver_force_on();     // $0FDD22
void link_driver_op6();          // $0FDD50
void link_driver_measure_pulse();// $0FDD82
void link_driver_hint_install(); // $0FDE80
void link_driver_clear();        // $0FDECA
void link_driver_tick();         // $0FEAEE
void link_dev_reset_regs();      // $0FEC3A
void link_dev_outputs_b1_on();   // $0FEC72
void link_dev_outputs_b1_off();  // $0FECEA
void link_dev_line1_low();       // $0FED7C
void link_dev_line1_high();      // $0FED9A
void link_dev_sense_line7_high();// $0FEDFA
void link_dev_sense_line7_low(); // $0FEE52
void link_dev_write_reg();       // $0FEED6
void link_dev_read_reg();        // $0FEF8E
void link_dev_select_reg();      // $0FF004
void link_delay_masked();        // $0FF0D8
void link_dial_string();         // $0FF104
void link_dial_strobe_wait();    // $0FF216
void link_dial_idle_wait();      // $0FF226
void link_dial_wait();           // $0FF236

// The jump entries of the receiver's position table ($0FF816 + 4n), of the two state tables
// ($0FF370 and $0FF3D2 + 4n; the shared states 5 to 8 in both) and of the driver's function
// table ($0FD7CE + 4n).
void link_rx_position_0();
void link_rx_position_1();
void link_rx_position_2();
void link_rx_position_3();
void link_rx_position_4();
void link_rx_position_5();
void link_rx_position_6();
void link_rx_position_7();
void link_rx_position_8();
void link_rx_position_9();
void link_rx_position_10();
void link_rx_position_11();
void link_rx_position_12();
void link_rx_position_13();
void link_state_a0();
void link_state_a1();
void link_state_a2();
void link_state_a3();
void link_state_a4();
void link_state_b0();
void link_state_b1();
void link_state_b2();
void link_state_b3();
void link_state_b4();
void link_state_shared5();
void link_state_shared6();
void link_state_shared7();
void link_state_shared8();
void link_driver_function_0();
void link_driver_function_1();
void link_driver_function_2();
void link_driver_function_3();
void link_driver_function_4();
void link_driver_function_5();
void link_driver_function_6();
void link_driver_function_7();
void link_driver_function_8();
void link_driver_function_9();
void link_driver_function_10();
void link_driver_function_11();
void link_driver_function_12();
void link_driver_function_13();
void link_driver_function_14();
void link_driver_function_15();

void register_link_routines(DispatchTableBuilder& builder);
