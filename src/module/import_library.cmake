# Writes the DLL's import library again from the export list that the
# linker wrote (-Wl,--output-def) while --kill-at stripped the stdcall
# decorations: "Name = Name@N" becomes "Name@N", and dlltool -k keeps that
# symbol in the library while importing the plain export name.
# Arguments: DLLTOOL, DEF, DLL (the file name), IMPORT_LIBRARY.
file(STRINGS ${DEF} lines)
set(decorated "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^([ \t]*)([A-Za-z_][A-Za-z0-9_]*) = ([A-Za-z_][A-Za-z0-9_]*@[0-9]+)(.*)$"
         "\\1\\3\\4" rewritten "${line}")
  string(APPEND decorated "${rewritten}\n")
endforeach()
set(rewrittenDef ${DEF}.decorated)
file(WRITE ${rewrittenDef} "${decorated}")
execute_process(COMMAND ${DLLTOOL} -k -d ${rewrittenDef} -D ${DLL} -l ${IMPORT_LIBRARY}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dlltool could not write ${IMPORT_LIBRARY}")
endif()
