// A mount namespace for the calling thread alone in which the system's root
// certificates live only where Fedora keeps them: OpenSSL's own directory
// and /etc are covered by empty tmpfs mounts, and /etc/pki/tls/certs/
// ca-bundle.crt holds the given bundle. Other threads keep the real view;
// the namespace ends with the thread. Needs CAP_SYS_ADMIN (the tests run as
// root).
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <openssl/x509.h>

namespace testler {

// Empty on success, else what failed.
inline std::string YalnizPkiKokleri(const std::filesystem::path& demet) {
  namespace fs = std::filesystem;
  const auto hata = [](const std::string& ne) { return ne + ": " + std::strerror(errno); };
  if (::unshare(CLONE_NEWNS) != 0) return hata("unshare");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return hata("mount private");
  const std::string openssl = X509_get_default_cert_area();
  for (const std::string& yer : {openssl, std::string("/etc")}) {
    std::error_code ec;
    if (!fs::is_directory(yer, ec)) continue;
    if (::mount("tmpfs", yer.c_str(), "tmpfs", 0, "size=4m") != 0) return hata("mount " + yer);
  }
  std::error_code ec;
  fs::create_directories("/etc/pki/tls/certs", ec);
  if (ec) return "mkdir /etc/pki/tls/certs: " + ec.message();
  fs::copy_file(demet, "/etc/pki/tls/certs/ca-bundle.crt", ec);
  if (ec) return "copy: " + ec.message();
  return {};
}

}  // namespace testler
