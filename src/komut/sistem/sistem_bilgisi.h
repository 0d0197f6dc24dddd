// System information: the operating system's name, host, user, uptime and
// the root file system's fill level. Each source that cannot be read gives
// empty text, 0 or no disk figure; the command never fails. Files are read
// with a cap (an os-release over 64 KiB counts as unreadable) and the texts
// are cleaned of controls and cut to their limits (sistem_bilgisi_metni.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "protokol/mesaj.h"
#include "temel/baglam.h"

namespace komut {

// The operating system's name: PRETTY_NAME of os-release, else "Linux " and
// the kernel release, else "Linux".
std::string surumBilgisi(const std::filesystem::path& osRelease = "/etc/os-release");
// The PRETTY_NAME value of an os-release text, if it has such a line.
std::optional<std::string> prettyName(std::string_view metin);
// Seconds since boot, fraction dropped; 0 when unknown.
std::int64_t uptimeSn(const std::filesystem::path& uptime = "/proc/uptime");
// The value of an uptime text's first field, fraction dropped; 0 when unparsable.
std::int64_t uptimeMetni(std::string_view metin);

struct DiskDoluluk {
  int Yuzde = 0;
  bool Biliniyor = false;
};
// Fill level of the file system holding `kok`, counting blocks reserved for root as free.
DiskDoluluk diskYuzde(const std::filesystem::path& kok = "/");
// (toplam - bos) / toplam in percent, fraction dropped; unknown when toplam is 0.
DiskDoluluk doluYuzde(std::uint64_t toplam, std::uint64_t bos);

// The login name of the process's user; USER when the user database has no
// entry and both USER and HOME are set; otherwise empty.
std::string kullaniciAdi();
// The kernel's host name, or empty text.
std::string hostAdi();

// What the command reports, gathered from the machine.
struct SistemBilgileri {
  std::string Surum;
  std::string Host;
  std::string Kullanici;
  std::int64_t UptimeSn = 0;
  DiskDoluluk Disk;
};

// Where the sources are read from; the defaults are the machine's own.
struct SistemKaynaklari {
  std::filesystem::path OsRelease = "/etc/os-release";
  std::filesystem::path Uptime = "/proc/uptime";
  std::filesystem::path Kok = "/";
  // Called on the worker with the command's context before each source is
  // read; empty in the agent (tests hold the work there, as a hung mount would).
  std::function<void(const temel::BaglamPtr&)> OkumadanOnce{};
};

// Reads every source (blocking: files, statfs, the user database). With
// `baglam`, it stops at the first source after the context ended: the
// values not read stay empty.
SistemBilgileri sistemBilgileriTopla(const SistemKaynaklari& kaynaklar = {}, const temel::BaglamPtr& baglam = nullptr);
// The successful result for `komut` with these findings, its texts cleaned.
protokol::Sonuc sistemSonucu(const protokol::Komut& komut, const SistemBilgileri& bilgiler);

// `sistem_bilgisi` under the command's context `baglam`: the sources read on
// a thread of their own, so a stuck file never holds the caller's executor;
// the command ends the moment its context does, and the thread reads no
// further source after that.
boost::asio::awaitable<protokol::Sonuc> sistemBilgisiCalistir(temel::BaglamPtr baglam, const protokol::Komut& komut,
                                                              SistemKaynaklari kaynaklar = {});

}  // namespace komut
