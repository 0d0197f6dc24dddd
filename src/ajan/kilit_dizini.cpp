// Where the lock, the wake-up socket and the running-version file live.
// XDG_RUNTIME_DIR names it only when the directory is this user's alone:
// in a directory another user owns or may write to, that user could plant a
// symlink at the lock file (and have us truncate a file of ours), hold the
// lock and answer on the socket (so our agent never runs), or forge the
// running-version file (and put their text in our notice).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "ajan/tek_ornek.h"
#include "anahtar/dosya.h"

namespace ajan {

namespace {

const char* calismaDizini() {
  const char* d = std::getenv("XDG_RUNTIME_DIR");
  return d != nullptr && *d != '\0' ? d : nullptr;
}

// Why the entry `ad` of `dizin` is not fit; empty when it is missing or fit.
std::string girdiReddi(const std::string& dizin, std::string_view ad, bool soket) {
  const std::string yol = anahtar::YolBirlestir(dizin, ad);
  struct stat d {};
  if (::lstat(yol.c_str(), &d) != 0) return errno == ENOENT ? std::string() : fmt::format("{}: {}", yol, std::strerror(errno));
  if (S_ISLNK(d.st_mode)) return fmt::format("{}: sembolik bağ", yol);
  if (d.st_uid != ::geteuid()) return fmt::format("{}: başka kullanıcının ({})", yol, d.st_uid);
  if (soket ? !S_ISSOCK(d.st_mode) : !S_ISREG(d.st_mode)) return fmt::format("{}: beklenen türde değil", yol);
  return {};
}

}  // namespace

std::string calismaDiziniReddi() {
  const char* dizin = calismaDizini();
  if (dizin == nullptr) return {};
  struct stat d {};
  if (::lstat(dizin, &d) != 0) {
    // Made by the lock with 0700, and checked again at every later use.
    if (errno == ENOENT) return {};
    return fmt::format("{}: {}", dizin, std::strerror(errno));
  }
  if (S_ISLNK(d.st_mode)) return fmt::format("{}: sembolik bağ", dizin);
  if (!S_ISDIR(d.st_mode)) return fmt::format("{}: dizin değil", dizin);
  if (d.st_uid != ::geteuid()) return fmt::format("{}: başka kullanıcının ({})", dizin, d.st_uid);
  if ((d.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fmt::format("{}: başkaları yazabilir ({:o})", dizin, d.st_mode & 07777);
  for (auto [ad, soket] : {std::pair{kKilitDosyasi, false}, std::pair{kUyandirmaSoketi, true},
                           std::pair{kCalisanSurumDosyasi, false}}) {
    if (auto neden = girdiReddi(dizin, ad, soket); !neden.empty()) return neden;
  }
  return {};
}

std::string kilitDizini(const std::string& anahtarDizini) {
  const char* dizin = calismaDizini();
  if (dizin != nullptr && calismaDiziniReddi().empty()) return dizin;
  return anahtarDizini;
}

}  // namespace ajan
