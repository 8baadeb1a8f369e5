#pragma once
// The computer army's production: the dispatcher and its situation scans, placement marking,
// the common buying steps, the purchase tests and the option routines.
#include "runtime/dispatch/dispatch.h"

// ---- Dispatcher and situation scans.
void army_production();                   // $0207EE
void production_mode_pick();              // $022B36
void enemy_kind_counts_build();           // $022784
void enemy_count_units_of_kind();         // $0227F0
void other_army_count_units_of_kind();    // $022890
void base_threat_level_check();           // $022A3C
void base_threat_army_scan();             // $022AA8
void enemy_base_reach_check();            // $022BD2

// ---- Placement marking.
void mark_occupied_cells();               // $0226D4
void placement_mark_class2();             // $022358
void placement_mark_class1();             // $0224A8
void placement_mark_class34();            // $02253C
void placement_mark_reach_class1();       // $0223EC
void placement_mark_class34_reach();      // $02260A

// ---- Common buying steps.
void army_free_unit_slot();               // $022330
void production_affordable();             // $0227B6
void placement_random_cell();             // $022684
void production_create_unit();            // $022BBA
void army_count_units_of_kind();          // $0229BC

// ---- Count-threshold tests.
void prod_test_kind37();                  // $0216F2
void prod_test_kind09();                  // $0217E2
void prod_test_kind39();                  // $021A9C
void prod_test_kind20();                  // $021B0C
void prod_test_kind06();                  // $021B28
void prod_test_kind04();                  // $021B5A
void prod_test_kind01();                  // $021B8C
void prod_test_kind11();                  // $021BBE
void prod_test_kind19();                  // $021C56
void prod_test_kind13();                  // $02204C
void prod_test_kind14();                  // $02207C

// ---- Threat and army-size tests.
void home_threat_sum();                   // $0228BE
void home_threat_army_sum();              // $022964
void prod_test_kind02();                  // $021AD2
void prod_test_kind18();                  // $021C86
void prod_test_kind29();                  // $021CCE
void prod_test_kind41();                  // $021E34
void prod_test_kind16();                  // $021F60
void prod_test_kind17();                  // $021FA4

// ---- Reach and terrain tests.
void prod_test_kind10();                  // $02180A
void prod_test_kind34();                  // $021992
void prod_test_kind38();                  // $0218EC
void prod_test_kind28();                  // $0220AC
void prod_site_test_kind28();             // $0220F2

// ---- Tests on unit-type attributes.
void army_count_flag0_units();            // $022714
void army_count_capacity_units();         // $022746
void army_count_kind_terrain_filtered();  // $0229F4
void prod_slots_13_20_none();             // $022B72
void prod_test_kind26();                  // $0222CA
void prod_test_kind27();                  // $021FE8
void prod_test_kind36();                  // $02227A
void prod_test_kind40();                  // $021DDA

// ---- Tests of the options over several slots.
void prod_test_kinds_21_22();             // $021C02
void prod_test_kind07();                  // $021D16
void prod_test_kinds_24_25();             // $021D5E
void prod_test_kind03();                  // $021E86
void prod_test_kinds_14_15();             // $021F20

// ---- Option routines.
void prod_option_kind37();                // $0208FA
void prod_option_kind09();                // $020960
void prod_option_kind10();                // $0209C6
void prod_option_kind38();                // $020A2C
void prod_option_kind34();                // $020A92
void prod_option_kind39();                // $020AF8
void prod_option_kind02();                // $020B52
void prod_option_kind20();                // $020BB8
void prod_option_kind06();                // $020C1E
void prod_option_kind04();                // $020C84
void prod_option_kind01();                // $020CEA
void prod_option_kind11();                // $020D50
void prod_option_kinds_22_23();           // $020DB4
void prod_option_kinds_21_30_31();        // $020E6A
void prod_option_kind19();                // $020F32
void prod_option_kind18();                // $020F98
void prod_option_kind29();                // $020FFC
void prod_option_kinds_07_08();           // $021060
void prod_option_kind24();                // $0210EE
void prod_option_kinds_25_32();           // $021150
void prod_option_kind40();                // $0211C6
void prod_option_kind41();                // $02122A
void prod_option_kinds_00_03();           // $02128E
void prod_option_kinds_14_15();           // $02131C
void prod_option_kind16();                // $0213DE
void prod_option_kind17();                // $021444
void prod_option_kind13();                // $0214AA
void prod_option_kind14();                // $02150E
void prod_option_kind27();                // $021572
void prod_option_kind28();                // $0215CC
void prod_option_kind26();                // $021632
void prod_option_kind36();                // $02168E

void register_production_routines(DispatchTableBuilder& builder);
