# Writes the linker's list of what the program exports: every name the desktop module
# imports or also defines (so both keep sharing one copy of inline and template code), the
# allocation hooks and the overlay's counter. Exporting all ten thousand of the program's
# names instead would make every symbol lookup at start search a table that large.
#   cmake -DNM=nm -DMODULE=libsteelcity_desktop.so -DOUT=exports.list -P export_list.cmake
execute_process(COMMAND ${NM} -D --format=posix ${MODULE}
  OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the symbols of ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(names "")
foreach(line IN LISTS lines)
  # "name[@version] type [value size]"
  if(line MATCHES "^([^ @]+)(@[^ ]*)? ")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(count LESS 50)
  message(FATAL_ERROR "${MODULE} lists only ${count} symbols: not the desktop module?")
endif()
set(body "{\n  steelcityAllocationCount;\n  _Znw*; _Zna*; _Zdl*; _Zda*;\n")
foreach(name IN LISTS names)
  string(APPEND body "  \"${name}\";\n")
endforeach()
file(WRITE ${OUT} "${body}};\n")
