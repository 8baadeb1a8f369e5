#pragma once
// The system program over the link: the V-blank link service and its exchanges, the connection
// and device control, the block transfer, the call, the identification, the open line, the
// saved-game exchange and the states 8 and 12.
#include "runtime/dispatch/dispatch.h"

// The link service in the V-blank and the exchanges.
void sysprog_vint_link_service();    // $0FACA4
void link_exchange_entry_pads();     // $0FACEC, $0FACF0
void link_exchange_entry_byte();     // $0FACF4
void link_exchange_entry_close();    // $0FACF8
void link_exchange_pads();           // $0FACFC
void link_pad_record_update();       // $0FAD56
void link_exchange_retry();          // $0FAD62
void link_exchange_byte();           // $0FAD6C
void link_exchange_close();          // $0FADC0
void link_exchange_stop();           // $0FADEA
void link_exchange_error();          // $0FADF4
void link_give_up();                 // $0FAE18

// Connection and device control.
void link_wait_and_reconnect();      // $0FAE2A
void link_reconnect_long();          // $0FAE42
void link_reconnect_short();         // $0FAE54
void link_wait_connect();            // $0FAE66
void link_request_close();           // $0FAEB0
void link_frame_check();             // $0FAEC2
void sysprog_link_await_result();    // $0FAF2E
void link_device_line_setup();       // $0FAF7C
void link_device_mode_by_pad();      // $0FAF94

// The block transfer.
void link_block_transfer();          // $0FB00C
void link_transfer_init_flags();     // $0FB0BC
void link_transfer_receive_step();   // $0FB0CE
void link_transfer_receive_fail();   // $0FB0EE
void link_transfer_sync();           // $0FB0F8
void link_transfer_store_byte();     // $0FB102
void link_transfer_receive_header(); // $0FB124
void link_header_receive_entry_0();  // $0FB14E
void link_header_receive_entry_1();  // $0FB152
void link_header_receive_entry_2();  // $0FB156
void link_header_receive_entry_3();  // $0FB15A
void link_header_receive_entry_4();  // $0FB15E
void link_header_receive_zero();     // $0FB162
void link_header_receive_start_hi(); // $0FB168
void link_header_receive_start_lo(); // $0FB16E
void link_header_receive_end_hi();   // $0FB174
void link_header_receive_end_lo();   // $0FB17A
void link_transfer_send_step();      // $0FB184
void link_header_send_entry_0();     // $0FB1D6
void link_header_send_entry_1();     // $0FB1DA
void link_header_send_entry_2();     // $0FB1DE
void link_header_send_entry_3();     // $0FB1E2
void link_header_send_entry_4();     // $0FB1E6
void link_header_send_zero();        // $0FB1EA
void link_header_send_start_hi();    // $0FB1EE
void link_header_send_start_lo();    // $0FB1F4
void link_header_send_end_hi();      // $0FB1FA
void link_header_send_end_lo();      // $0FB200
void link_build_ident_block();       // $0FB20A

// The call, the identification and the open line (sub-states of state 4).
void sysprog_sub_dial();             // $0FB380
void sysprog_start_link();           // $0FB3F0
void sysprog_sub_identify();         // $0FB42C
void sysprog_identify_ok();          // $0FB442
void sysprog_identify_failed();      // $0FB462
void sysprog_resume_identify();      // $0FB47C
void sysprog_sub_answer();           // $0FB490
void sysprog_sub_originate();        // $0FB4A4
void sysprog_set_sub_link_failed();  // $0FB4C0
void sysprog_restart_main();         // $0FB4DA
void sysprog_sub_link_failed();      // $0FB542
void sysprog_resume_line_open();     // $0FB68A
void sysprog_sub_line_open();        // $0FB698
void sysprog_sub_choose_direction(); // $0FB6FE
void sysprog_sub_receive_slot();     // $0FB756
void sysprog_sub_send_slot();        // $0FB798
void sysprog_draw_footer();          // $0FB83A
void sysprog_sub_transfer_failed();  // $0FB850
void sysprog_line_open_monitor();    // $0FB886
void sysprog_direct_transfer();      // $0FB8B4

// The saved-game exchange and the states 8 and 12.
void sysprog_state_link_error();     // $0FBE14
void sysprog_state_transfer_save();  // $0FBE98
void sysprog_resume_transfer();      // $0FBF74
void sysprog_set_transfer_mode();    // $0FBF88
void sysprog_setup_slot_transfer();  // $0FBF9C
void sysprog_saved_game_exchange();  // $0FBFB4
void sysprog_setup_choice_exchange(); // $0FC004
void sysprog_load_send_slot();       // $0FC040
void sysprog_draw_message_96();      // $0FC062

void register_sysprog_link_routines(DispatchTableBuilder& builder);
