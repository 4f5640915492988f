// Redirects fd 2 into a temporary file for the lifetime of the object, so a
// test can read the log lines an operation wrote.  Colour is off and the log
// level at least `at_least` (it is never lowered).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/log.hpp"

namespace kestrune::test_support {

class StderrCapture {
 public:
  explicit StderrCapture(log::Level at_least = log::Level::Error) {
    log::setup_from(nullptr, "1");
    log::raise_level(at_least);
    std::fflush(stderr);
    saved_ = ::dup(2);
    file_ = std::tmpfile();
    ::dup2(::fileno(file_), 2);
  }
  ~StderrCapture() {
    restore();
    if (file_) std::fclose(file_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string finish() {
    restore();
    std::string out;
    std::rewind(file_);
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }

  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace kestrune::test_support
