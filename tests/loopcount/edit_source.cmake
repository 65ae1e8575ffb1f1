# cmake -DIN=FILE -DOUT=FILE -DFROM=TEXT -DTO=TEXT -P edit_source.cmake
# Writes OUT as IN with every FROM replaced by TO. Fails when IN holds no FROM, so that an
# edited build cannot quietly turn into a copy of the original.
file(READ "${IN}" text)
string(FIND "${text}" "${FROM}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${IN} no longer contains \"${FROM}\": update the edit")
endif()
string(REPLACE "${FROM}" "${TO}" text "${text}")
file(WRITE "${OUT}" "${text}")
