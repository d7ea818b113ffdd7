# Turns a text file into a C++ source that defines it as a NUL-terminated
# CHAR8 array, byte for byte (run as `cmake -DIN=... -DOUT=... -DNAME=...
# -P embed-text.cmake`). A byte list, not a string literal, so no character
# of the text needs escaping and no length limit of literals applies.
file(READ ${IN} HEX HEX)
# Sixteen bytes (32 hex digits) a line.
string(LENGTH "${HEX}" DIGITS)
set(BYTES "")
set(AT 0)
while(AT LESS DIGITS)
  string(SUBSTRING "${HEX}" ${AT} 32 LINE)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," LINE "${LINE}")
  string(APPEND BYTES "  ${LINE}\n")
  math(EXPR AT "${AT} + 32")
endwhile()
get_filename_component(SOURCE_NAME ${IN} NAME)
file(WRITE ${OUT}.tmp
  "// Generated at build time from ${SOURCE_NAME}; edit that file instead.\n"
  "#include \"sim/sim.h\"\n\n"
  "extern const CHAR8 ${NAME}[] = {\n${BYTES}  '\\0'};\n")
# Rewritten only when the text changed, so nothing rebuilds without need.
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
