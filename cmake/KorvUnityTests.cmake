# How the test targets are compiled, set once every folder has added its sources (korv_add_test
# records the targets in KORV_TEST_TARGETS):
# - each reuses the precompiled header of korv_test_pch (KORV_TEST_PCH), unless it is built with
#   a sanitizer, which a precompiled header must match;
# - the sources listed below are compiled as unity translation units (korv_unity_sources in
#   KorvTesting.cmake); a source not listed, such as a new one, is compiled alone.
#
# The lists are fixed: a new source never joins a group by itself. Each group is checked at
# configure time, and a clash is reported (a warning naming the sources and the name). On the
# lines that begin in the first column (this code's file-scope declarations) the names each
# source defines are found: functions, variables, types, aliases and macros. A source fits after
# the sources before it in its group when
# - it defines at file scope no name they define (no clash, and no overload of theirs that a call
#   of its own could pick up), and it defines no macro they use;
# - it has every `using namespace` of theirs (it sees no namespace it would not see alone);
# - it defines no macro before its last #include (the headers are already in).

function(_korv_unity_facts path)
  file(READ "${path}" text)
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${text}")
  list(REMOVE_DUPLICATES words)
  file(STRINGS "${path}" lines REGEX "^[A-Za-z_#]")
  set(names "")
  set(macros "")
  set(usings "")
  set(alone OFF)
  set(defined OFF)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "//.*" "" line "${line}")
    if(line MATCHES "^#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND macros ${CMAKE_MATCH_1})
      set(defined ON)
    elseif(line MATCHES "^#[ \t]*include")
      if(defined)
        set(alone ON)
      endif()
    elseif(line MATCHES "^using namespace ([A-Za-z0-9_:]+)")
      list(APPEND usings ${CMAKE_MATCH_1})
    elseif(line MATCHES "^namespace ([A-Za-z_][A-Za-z0-9_]*) *= *([A-Za-z0-9_:]+) *;")
      # An alias or a using-declaration may be repeated; two that differ do not compile.
    elseif(line MATCHES "^using ([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^using ([A-Za-z0-9_:]*::[A-Za-z_][A-Za-z0-9_]*) *;")
    elseif(line MATCHES "^(#|namespace|template|extern \"C\"|static_assert|public:|private:|protected:|[A-Z][A-Z0-9_]*\\()")
    elseif(line MATCHES "^(struct|class|union|enum)( class| struct)? ([A-Za-z_][A-Za-z0-9_]*)( *[^ ;]|$)")
      list(APPEND names ${CMAKE_MATCH_3})
    else()
      # A declaration: the name is the last word before its first ( = { [ or ;, template
      # arguments left out; a qualified name (a member defined out of its class) is not new.
      set(prev "")
      while(NOT prev STREQUAL line)
        set(prev "${line}")
        string(REGEX REPLACE "<[^<>]*>" "" line "${line}")
      endwhile()
      if(line MATCHES "^([^(={[;]*)[(={[;]")
        set(head "${CMAKE_MATCH_1}")
        if(NOT head MATCHES "operator" AND head MATCHES "(^|[^:A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*)[ \t*&]*$")
          list(APPEND names ${CMAKE_MATCH_2})
        endif()
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(_names "${names}" PARENT_SCOPE)
  set(_macros "${macros}" PARENT_SCOPE)
  set(_usings "${usings}" PARENT_SCOPE)
  set(_words "${words}" PARENT_SCOPE)
  set(_alone ${alone} PARENT_SCOPE)
endfunction()

# Reports each listed source that does not fit after the sources before it in its group.
function(_korv_unity_check group)
  get_property(paths GLOBAL PROPERTY KORV_UNITY_GROUP_${group})
  set(names "")
  set(words "")
  set(usings "")
  set(before "")
  foreach(path IN LISTS paths)
    _korv_unity_facts("${path}")
    cmake_path(GET path FILENAME file)
    set(why "")
    if(_alone)
      set(why "it defines a macro before its last #include")
    else()
      foreach(n IN LISTS _names _macros)
        if(n IN_LIST names)
          set(why "it defines `${n}` at file scope, as an earlier source of the group does")
          break()
        endif()
      endforeach()
      if(why STREQUAL "")
        foreach(m IN LISTS _macros)
          if(m IN_LIST words)
            set(why "it defines the macro `${m}`, which an earlier source of the group uses")
            break()
          endif()
        endforeach()
      endif()
      if(why STREQUAL "")
        foreach(u IN LISTS usings)
          if(NOT u IN_LIST _usings)
            set(why "it lacks `using namespace ${u}` of an earlier source of the group")
            break()
          endif()
        endforeach()
      endif()
    endif()
    if(NOT why STREQUAL "")
      message(WARNING "unity group ${group}: ${file} does not fit after ${before}: ${why}. "
                      "Move the name into the target's support header, or take ${file} out of its "
                      "list in cmake/KorvUnityTests.cmake.")
    endif()
    list(APPEND names ${_names} ${_macros})
    list(APPEND words ${_words})
    list(APPEND usings ${_usings})
    list(APPEND before ${file})
  endforeach()
endfunction()

# The groups: one call a unity source.
korv_unity_sources(runner_test FOLDER host/main SOURCES frame_control_test.cpp frame_tick_test.cpp)
korv_unity_sources(battle_test FOLDER game/battle SOURCES battle_test.cpp captions_test.cpp diff_test.cpp)
korv_unity_sources(battle_anim_test FOLDER game/battle_anim SOURCES diff_test.cpp shots_test.cpp
  effects_test.cpp figures_test.cpp layout_test.cpp)
korv_unity_sources(combat_test FOLDER game/combat SOURCES weapons_test.cpp sides_test.cpp fire_test.cpp
  scatter_test.cpp removal_test.cpp rearm_test.cpp diff_test.cpp resolve_test.cpp layout_test.cpp)
korv_unity_sources(combat_sequence_test FOLDER game/combat SOURCES sequence_test.cpp sequence_diff_test.cpp)
korv_unity_sources(combat_merge_test FOLDER game/combat SOURCES merge_test.cpp merge_menu_test.cpp
  merge_diff_test.cpp)
korv_unity_sources(drawing_test FOLDER game/drawing SOURCES diff_test.cpp pure_test.cpp map_bitmap_test.cpp
  overview_test.cpp scene_test.cpp conversion_test.cpp)
korv_unity_sources(map_loop_test FOLDER game/map_loop SOURCES date_weather_test.cpp end_of_day_test.cpp
  rotation_test.cpp map_loop_test.cpp command_loop_test.cpp layout_test.cpp diff_test.cpp upkeep_test.cpp)
korv_unity_sources(map_screen_test FOLDER game/map_screen SOURCES view_test.cpp scroll_test.cpp
  production_test.cpp window_test.cpp panel_test.cpp screen_test.cpp layout_test.cpp diff_test.cpp
  exit_contract_test.cpp)
korv_unity_sources(map_view_test FOLDER game/map_view SOURCES hex_grid_test.cpp reach_test.cpp fog_test.cpp
  frame_step_test.cpp screens_test.cpp view_test.cpp layout_test.cpp diff_test.cpp layers_diff_test.cpp
  exit_contract_test.cpp)
korv_unity_sources(orders_commands_test FOLDER game/orders SOURCES orders_scenarios.cpp layout_test.cpp
  diff_test.cpp cursor_states_test.cpp command_menu_test.cpp move_test.cpp construction_test.cpp
  order_menu_test.cpp exit_contract_test.cpp)
korv_unity_sources(orders_attack_test FOLDER game/orders SOURCES attack_layout_test.cpp attack_orders_test.cpp
  strike_test.cpp capture_test.cpp map_end_notice_test.cpp capture_restart_test.cpp attack_diff_test.cpp)
korv_unity_sources(sysprog_test FOLDER game/sysprog SOURCES probe_test.cpp tilemap_decomp_test.cpp
  tilemap_diff_test.cpp boot_test.cpp objects_test.cpp vint_test.cpp loops_diff_test.cpp text_diff_test.cpp
  editor_test.cpp art_decomp_test.cpp menu_test.cpp main_screen_test.cpp helpers_test.cpp
  cursor_diff_test.cpp menu_diff_test.cpp)
korv_unity_sources(system_test FOLDER game/system SOURCES boot_test.cpp vint_test.cpp pads_test.cpp
  utilities_test.cpp screen_clears_test.cpp fades_test.cpp seq_dma_test.cpp art_decomp_test.cpp
  tilemap_decomp_test.cpp sprites_test.cpp objects_test.cpp seq_steps_test.cpp seq_effects_test.cpp
  seq_vint_test.cpp layout_test.cpp)
korv_unity_sources(vblank_modes_test FOLDER game/system SOURCES sprites_diff_test.cpp decomp_diff_test.cpp
  fades_diff_test.cpp vint_map_test.cpp vint_modes_1_3_test.cpp vram_queue_test.cpp vint_modes_4_5_test.cpp
  vblank_interp_test.cpp)
korv_unity_sources(title_test FOLDER game/title SOURCES scenario_test.cpp title_flow_test.cpp setup_test.cpp
  starts_test.cpp text_print_test.cpp big_glyphs_test.cpp numbers_test.cpp screen_helpers_test.cpp
  sound_buttons_test.cpp lzss_test.cpp menu_test.cpp exit_contract_test.cpp diff_test.cpp layout_test.cpp
  scenario_layout_test.cpp scenario_diff_test.cpp)
korv_unity_sources(title_menu_test FOLDER game/title SOURCES menu_layout_test.cpp menu_diff_test.cpp
  menu_exit_contract_test.cpp flow_diff_test.cpp)
korv_unity_sources(unit_actions_test FOLDER game/unit_actions SOURCES unit_context_test.cpp messages_test.cpp
  panel_lines_test.cpp layout_test.cpp placing_finish_test.cpp cargo_test.cpp cell_order_test.cpp
  diff_test.cpp type_pages_test.cpp exit_contract_test.cpp)
korv_unity_sources(unit_menus_test FOLDER game/unit_menus SOURCES menu_screen_test.cpp unit_creation_test.cpp
  list_screen_test.cpp unit_lists_test.cpp unit_rows_test.cpp values_panel_test.cpp
  production_screen_test.cpp type_window_test.cpp exit_contract_test.cpp menu_flows_test.cpp
  type_list_screen_test.cpp site_list_test.cpp command_menu_test.cpp layout_test.cpp diff_test.cpp)
korv_unity_sources(host_hd_test FOLDER host/hd SOURCES hd_pack_test.cpp hd_gpu_validate_test.cpp
  hd_frame_loop_test.cpp)
korv_unity_sources(host_input_test FOLDER host/input SOURCES input_test.cpp gamepad_sdl_test.cpp)
korv_unity_sources(host_options_test FOLDER host/options SOURCES options_test.cpp environment_test.cpp
  debug_ini_test.cpp)
korv_unity_sources(feedback_replay_test FOLDER persist/replay SOURCES replay_hash_test.cpp
  replay_record_test.cpp replay_playback_test.cpp)
korv_unity_sources(rewind_test FOLDER persist/rewind SOURCES snapshot_ring_test.cpp rewind_test.cpp)
korv_unity_sources(snapshot_test FOLDER persist/snapshot SOURCES rb_state_test.cpp sections_test.cpp)
korv_unity_sources(bus_test FOLDER runtime/bus SOURCES bus_test.cpp z80_test.cpp)
korv_unity_sources(cpu_test FOLDER runtime/cpu SOURCES m68k_state_test.cpp bus_access_test.cpp)
korv_unity_sources(hd_job_test FOLDER runtime/hd SOURCES hd_job_test.cpp hd_frame_test.cpp)
korv_unity_sources(interp_test FOLDER runtime/interp SOURCES interp_vectors_test.cpp interp_run_test.cpp
  interp_asm_test.cpp json_lite_test.cpp)
korv_unity_sources(machine_test FOLDER runtime/machine SOURCES state_hash_test.cpp machine_block_test.cpp)
korv_unity_sources(platform_test FOLDER platform SOURCES file_dialog_test.cpp file_replace_test.cpp
  pacer_test.cpp paths_test.cpp process_test.cpp file_open_test.cpp)
korv_unity_sources(host_audio_test FOLDER host/audio SOURCES audio_bridge_test.cpp wav_capture_test.cpp
  audio_output_test.cpp audio_block_test.cpp)
korv_unity_sources(cpu_turn_test FOLDER game/cpu_turn SOURCES accessors_test.cpp destination_test.cpp
  attack_test.cpp paths_test.cpp layout_test.cpp executor_test.cpp scans_test.cpp diff_test.cpp
  exit_contract_test.cpp)
korv_unity_sources(cpu_turn_construction_test FOLDER game/cpu_turn SOURCES construction_test.cpp
  supply_test.cpp construction_layout_test.cpp construction_diff_test.cpp)
korv_unity_sources(link_test FOLDER game/link SOURCES dial_diff_test.cpp measure_diff_test.cpp
  tick_diff_test.cpp rings_test.cpp code_test.cpp line_test.cpp protocol_test.cpp driver_test.cpp
  receiver_test.cpp diff_test.cpp states_test.cpp)
korv_unity_sources(production_test FOLDER game/production SOURCES scans_test.cpp purchase_types_test.cpp
  placement_test.cpp purchase_test.cpp options_test.cpp layout_test.cpp exit_contract_test.cpp diff_test.cpp)
korv_unity_sources(reports_test FOLDER game/reports SOURCES layout_test.cpp save_load_test.cpp
  report_test.cpp menus_test.cpp screens_test.cpp restart_test.cpp exit_contract_test.cpp menu_pads_test.cpp
  diff_test.cpp)
korv_unity_sources(sequences_test FOLDER game/sequences SOURCES diff_test.cpp opening_diff_test.cpp
  ending_diff_test.cpp opening_test.cpp layout_test.cpp sequences_test.cpp)
korv_unity_sources(sysprog_link_test FOLDER game/sysprog SOURCES link_diff_test.cpp wait_diff_test.cpp
  link_service_test.cpp transfer_test.cpp exchange_test.cpp calls_test.cpp two_consoles_test.cpp
  link_layout_test.cpp substates_test.cpp)
korv_unity_sources(guest_bench_test FOLDER game/testing SOURCES guest_bench_test.cpp image_records_test.cpp
  kit_cycles_test.cpp encoders_test.cpp ram_builders_test.cpp diff_harness_test.cpp)
korv_unity_sources(launcher_test FOLDER launcher SOURCES bps_test.cpp launcher_io_test.cpp
  launcher_flow_test.cpp launcher_texts_test.cpp)
korv_unity_sources(cpu_turn_removal_test FOLDER game/cpu_turn SOURCES removal_test.cpp removal_diff_test.cpp
  removal_layout_test.cpp)
korv_unity_sources(combat_loadout_test FOLDER game/combat SOURCES loadout_test.cpp service_menus_test.cpp
  service_diff_test.cpp)
korv_unity_sources(kit_cycles_test FOLDER game/kit SOURCES ../../runtime/interp/json_lite_test.cpp
  kit_cycles_test.cpp)
korv_unity_sources(cpu_turn_transport_test FOLDER game/cpu_turn SOURCES transport_test.cpp
  transport_diff_test.cpp)
korv_unity_sources(combat_supply_test FOLDER game/combat SOURCES supply_test.cpp replenish_test.cpp)

get_property(_korv_unity_groups GLOBAL PROPERTY KORV_UNITY_GROUPS)
foreach(_g IN LISTS _korv_unity_groups)
  _korv_unity_check(${_g})
endforeach()

get_property(_korv_test_targets GLOBAL PROPERTY KORV_TEST_TARGETS)
foreach(_t IN LISTS _korv_test_targets)
  if(TARGET korv_test_pch)
    get_target_property(_opts ${_t} COMPILE_OPTIONS)
    if(NOT "${_opts}" MATCHES "-fsanitize")
      target_precompile_headers(${_t} REUSE_FROM korv_test_pch)
    endif()
  endif()
endforeach()
