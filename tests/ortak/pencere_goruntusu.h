// The pixels of a top-level window on an X display without a window manager,
// found by its title (WM_NAME) among the root's mapped children and read with
// xcb_get_image, so that a test can compare what two windows show.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testler {

struct PencereGoruntusu {
  std::uint16_t Genislik = 0, Yukseklik = 0;
  std::vector<std::uint8_t> Benekler;
  bool operator==(const PencereGoruntusu&) const = default;
};

using XBaglantisi = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// The mapped top-level window titled `baslik`, or none (0).
inline xcb_window_t PencereBul(xcb_connection_t* c, const std::string& baslik) {
  const xcb_window_t kok = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  auto* agac = xcb_query_tree_reply(c, xcb_query_tree(c, kok), nullptr);
  if (agac == nullptr) return 0;
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> agacSahibi(agac, &std::free);
  const auto* cocuklar = xcb_query_tree_children(agac);
  for (int i = 0; i < xcb_query_tree_children_length(agac); ++i) {
    const xcb_window_t p = cocuklar[i];
    auto* nit = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, p), nullptr);
    const bool gorunur = nit != nullptr && nit->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(nit);
    if (!gorunur) continue;
    auto* ad = xcb_get_property_reply(
        c, xcb_get_property(c, 0, p, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (ad == nullptr) continue;
    const std::string adMetni(static_cast<const char*>(xcb_get_property_value(ad)),
                              static_cast<std::size_t>(xcb_get_property_value_length(ad)));
    std::free(ad);
    if (adMetni == baslik) return p;
  }
  return 0;
}

// Null while no mapped window has that title or it cannot be read.
inline std::optional<PencereGoruntusu> PencereGoruntusuAl(const std::string& ekran, const std::string& baslik) {
  XBaglantisi c(xcb_connect(ekran.c_str(), nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(c.get())) return std::nullopt;
  const xcb_window_t p = PencereBul(c.get(), baslik);
  if (p == 0) return std::nullopt;
  {
    auto* geo = xcb_get_geometry_reply(c.get(), xcb_get_geometry(c.get(), p), nullptr);
    if (geo == nullptr) return std::nullopt;
    PencereGoruntusu g{geo->width, geo->height, {}};
    std::free(geo);
    auto* resim = xcb_get_image_reply(
        c.get(), xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, p, 0, 0, g.Genislik, g.Yukseklik, ~0U), nullptr);
    if (resim == nullptr) return std::nullopt;
    const auto* veri = xcb_get_image_data(resim);
    g.Benekler.assign(veri, veri + xcb_get_image_data_length(resim));
    std::free(resim);
    return g;
  }
}

// Asks the window titled `baslik` to close, as a window manager's close
// button does (WM_DELETE_WINDOW); false when no such window is mapped.
inline bool PencereyiKapat(const std::string& ekran, const std::string& baslik) {
  XBaglantisi c(xcb_connect(ekran.c_str(), nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(c.get())) return false;
  const xcb_window_t p = PencereBul(c.get(), baslik);
  if (p == 0) return false;
  auto atom = [&](const char* ad) {
    const auto uzunluk = static_cast<std::uint16_t>(std::strlen(ad));
    auto* y = xcb_intern_atom_reply(c.get(), xcb_intern_atom(c.get(), 0, uzunluk, ad), nullptr);
    const xcb_atom_t a = y != nullptr ? y->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(y);
    return a;
  };
  xcb_client_message_event_t olay{};
  olay.response_type = XCB_CLIENT_MESSAGE;
  olay.format = 32;
  olay.window = p;
  olay.type = atom("WM_PROTOCOLS");
  olay.data.data32[0] = atom("WM_DELETE_WINDOW");
  olay.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c.get(), 0, p, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&olay));
  // A round trip: the message has reached the server when its reply comes.
  auto* yanit = xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr);
  const bool ulasti = yanit != nullptr;
  std::free(yanit);
  return ulasti;
}

}  // namespace testler
