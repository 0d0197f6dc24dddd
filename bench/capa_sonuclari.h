// What the screenshot benches share: the anchor kit's figures from its
// results.tsv, and the median of a run's figures.
#pragma once

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// Medians of TOTAL from the anchor kit's results.tsv: impl -> input -> ms.
inline std::map<std::string, std::map<std::string, double>> capalar(const std::string& dizin) {
  std::map<std::string, std::map<std::string, double>> m;
  std::ifstream f(dizin + "/results.tsv");
  std::string satir;
  while (std::getline(f, satir)) {
    std::vector<std::string> a;
    std::stringstream ss(satir);
    std::string alan;
    while (std::getline(ss, alan, '\t')) a.push_back(alan);
    if (a.size() > 12 && a[0] == "RESULT") m[a[1]][a[2]] = std::stod(a[12]);
  }
  return m;
}

inline double medyan(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace bench
