#include "ui/kdialog_metni.h"

namespace ui {

std::string KdialogMetni(std::string_view metin) {
  std::string sonuc = "<qt><p style=\"white-space:pre-wrap\">";
  for (const char c : metin) {
    switch (c) {
      case '\\':
        sonuc += "\\\\";
        break;
      case '&':
        sonuc += "&amp;";
        break;
      case '<':
        sonuc += "&lt;";
        break;
      case '>':
        sonuc += "&gt;";
        break;
      case '"':
        sonuc += "&quot;";
        break;
      default:
        sonuc += c;
    }
  }
  sonuc += "</p></qt>";
  return sonuc;
}

}  // namespace ui
