#pragma once
// What every benchmark program needs around its measurements: stopping with a reason when its
// world cannot be made, sizes read from the environment, and a wall-clock timer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace tl::bench {

// Prints "<bench>: <why>" and ends the program: a benchmark whose data cannot be made has
// nothing to measure.
[[noreturn]] inline void Die(const char* bench, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", bench, why.c_str());
  std::exit(1);
}

// The environment variable as a whole number; `def` when it is unset or empty.
inline int EnvInt(const char* name, int def) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : def;
}

// Wall-clock seconds `f` takes.
inline double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace tl::bench
