# Writes a C++ source holding the console's static files as byte arrays:
#   cmake -DCIKTI=out.cpp -DDOSYALAR="a.html;b.js" -P konsol_gom.cmake
set(govde "")
set(tablo "")
set(i 0)
foreach(yol IN LISTS DOSYALAR)
  get_filename_component(ad "${yol}" NAME)
  get_filename_component(uzanti "${yol}" LAST_EXT)
  if(uzanti STREQUAL ".html")
    set(tur "text/html; charset=utf-8")
  elseif(uzanti STREQUAL ".css")
    set(tur "text/css; charset=utf-8")
  elseif(uzanti STREQUAL ".js")
    set(tur "text/javascript; charset=utf-8")
  elseif(uzanti STREQUAL ".svg")
    set(tur "image/svg+xml")
  elseif(uzanti STREQUAL ".png")
    set(tur "image/png")
  else()
    message(FATAL_ERROR "konsol: türü bilinmeyen dosya: ${yol}")
  endif()
  file(READ "${yol}" hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR boy "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," baytlar "${hex}")
  string(APPEND govde "const unsigned char d${i}[] = {${baytlar}0};\n")
  string(APPEND tablo "    {\"${ad}\", \"${tur}\", {reinterpret_cast<const char*>(d${i}), ${boy}}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${CIKTI}.yeni" "// Made by konsol_gom.cmake from tools/gelistirme_relay/konsol/sayfa; do not edit.
#include \"gelistirme_relay/konsol/konsol_dosyalari.h\"

namespace gelistirme {
namespace {
${govde}
const GomuluDosya kDosyalar[] = {
${tablo}};
}  // namespace

std::span<const GomuluDosya> KonsolDosyalari() { return kDosyalar; }

}  // namespace gelistirme
")
file(COPY_FILE "${CIKTI}.yeni" "${CIKTI}" ONLY_IF_DIFFERENT)
file(REMOVE "${CIKTI}.yeni")
