# Writes a C++ source that holds the bytes of a file as a std::string_view,
# so the one-file agent carries its menu entry and icon. Run as a script:
#   cmake -DGIRDI=<file> -DCIKTI=<source> -DAD=<name> -P gomulu_dosya.cmake
# (GCC 12 has no #embed; a generated literal also builds with clang.)
file(READ "${GIRDI}" onaltilik HEX)
string(LENGTH "${onaltilik}" uzunluk)
math(EXPR bayt "${uzunluk} / 2")
# 32 bytes to a line, each byte a \x escape.
set(kacisli "")
set(bas 0)
while(bas LESS uzunluk)
  string(SUBSTRING "${onaltilik}" ${bas} 64 parca)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" parca "${parca}")
  string(APPEND kacisli "    \"${parca}\"\n")
  math(EXPR bas "${bas} + 64")
endwhile()
get_filename_component(kaynak "${GIRDI}" NAME)
file(WRITE "${CIKTI}.yeni"
"// Made from data/${kaynak} by cmake/gomulu_dosya.cmake; not to be edited.
#include <string_view>

namespace ajan::gomulu {

extern const std::string_view ${AD};
const std::string_view ${AD}{
${kacisli}    , ${bayt}};

}  // namespace ajan::gomulu
")
file(COPY_FILE "${CIKTI}.yeni" "${CIKTI}" ONLY_IF_DIFFERENT)
file(REMOVE "${CIKTI}.yeni")
