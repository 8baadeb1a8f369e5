# The launcher's desktop entry (freedesktop Desktop Entry format), so that a desktop's menu can
# start it: korv_desktop_entry(<file> <program>) writes it for the program's absolute path.
# As a script: cmake -DPROGRAM=<path> -DOUT=<file> -P KorvDesktopEntry.cmake

# The Exec key's value that runs `program`: quoted when the path holds a reserved character, "%"
# doubled (no field code), then escaped as a string value. "" when the path cannot be written
# there (an equals sign).
function(korv_desktop_exec out program)
  string(FIND "${program}" "=" equals)
  if(equals GREATER -1)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(quote FALSE)
  foreach(c " " "\t" "\r" "\n" "\"" "'" "\\" ">" "<" "~" "|" "&" "$" "*" "?" "#" "(" ")" "`")
    string(FIND "${program}" "${c}" at)
    if(at GREATER -1)
      set(quote TRUE)
    endif()
  endforeach()
  string(FIND "${program}" ";" at)
  if(at GREATER -1)
    set(quote TRUE)
  endif()
  set(v "${program}")
  if(quote)
    string(REPLACE "\\" "\\\\" v "${v}")
    string(REPLACE "\"" "\\\"" v "${v}")
    string(REPLACE "`" "\\`" v "${v}")
    string(REPLACE "$" "\\$" v "${v}")
    set(v "\"${v}\"")
  endif()
  string(REPLACE "%" "%%" v "${v}")
  # The string value's own escapes, undone before the quoting.
  string(REPLACE "\\" "\\\\" v "${v}")
  string(REPLACE "\n" "\\n" v "${v}")
  string(REPLACE "\t" "\\t" v "${v}")
  string(REPLACE "\r" "\\r" v "${v}")
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

function(korv_desktop_entry file program)
  korv_desktop_exec(exec "${program}")
  if(exec STREQUAL "")
    file(REMOVE "${file}")
    message(WARNING "no desktop entry: the launcher's path ${program} has an equals sign, which a desktop "
                    "entry cannot start")
    return()
  endif()
  set(text "[Desktop Entry]\nType=Application\nName=Korvantis\nExec=${exec}\nTerminal=false\nCategories=Game;\n")
  # Rewritten only when it changes.
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  korv_desktop_entry("${OUT}" "${PROGRAM}")
endif()
