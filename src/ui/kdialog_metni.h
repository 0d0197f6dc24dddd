// A text as kdialog must be given it to show it literally. kdialog reads a
// text as rich text (tags, entities, links, images loaded from local files)
// when its first line holds a tag, and turns "\n" into a line break and "\\"
// into "\" in any text. So every text goes the one way that shows nothing
// but its characters: backslashes doubled, & < > " as entities, the whole in
// a paragraph that keeps its spaces and line breaks.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// `metin` (already laid out by DiyalogMetni) in kdialog's literal form.
std::string KdialogMetni(std::string_view metin);

}  // namespace ui
