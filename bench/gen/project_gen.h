#pragma once
// Makes a synthetic project in a work folder: <stem>.idx, <stem>.ids, <stem>/<UnitId> and
// <stem>/<FileId> node files, and the five résumé files, the way a saved project lies there.
#include <cstdint>
#include <string>

namespace tl::bench {

struct TGenSize {
  int units = 20;
  int specialties = 6;  // per unit
  int billRows = 2000;  // per specialty
};

struct TGenResult {
  std::string stem;              // the project id: the files' stem
  uint64_t sectionBytes = 0;     // sum of the section-file sizes (.ids and node files)
  std::string firstSpecialtyId;  // FileId of the first specialty
};

// Writes the project into `workDir` (created when missing; existing files replaced). The
// project password is "1". False with `error` on a write failure.
bool GenerateProject(const std::string& workDir, const TGenSize& size, TGenResult& out,
                     std::string* error);

}  // namespace tl::bench
