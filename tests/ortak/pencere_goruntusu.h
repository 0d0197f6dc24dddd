// The pixels of a top-level window on an X display without a window manager,
// found by its title (WM_NAME) among the root's mapped children and read with
// xcb_get_image, so that a test can compare what two windows show.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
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

// Null while no mapped window has that title or it cannot be read.
inline std::optional<PencereGoruntusu> PencereGoruntusuAl(const std::string& ekran, const std::string& baslik) {
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(ekran.c_str(), nullptr),
                                                                 &xcb_disconnect);
  if (xcb_connection_has_error(c.get())) return std::nullopt;
  const xcb_window_t kok = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
  auto* agac = xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), kok), nullptr);
  if (agac == nullptr) return std::nullopt;
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> agacSahibi(agac, &std::free);
  const auto* cocuklar = xcb_query_tree_children(agac);
  for (int i = 0; i < xcb_query_tree_children_length(agac); ++i) {
    const xcb_window_t p = cocuklar[i];
    auto* nit = xcb_get_window_attributes_reply(c.get(), xcb_get_window_attributes(c.get(), p), nullptr);
    const bool gorunur = nit != nullptr && nit->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(nit);
    if (!gorunur) continue;
    auto* ad = xcb_get_property_reply(
        c.get(), xcb_get_property(c.get(), 0, p, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (ad == nullptr) continue;
    const std::string adMetni(static_cast<const char*>(xcb_get_property_value(ad)),
                              static_cast<std::size_t>(xcb_get_property_value_length(ad)));
    std::free(ad);
    if (adMetni != baslik) continue;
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
  return std::nullopt;
}

}  // namespace testler
