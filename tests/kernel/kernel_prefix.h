// A fresh prefix for each test (drive C: is PREFIX/drive_c, with WINDOWS and
// ZEKWIN in it), removed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dos.h"
#include "dos_test_prefix.h"

class KernelPrefix : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dos_.ok()) << dos_.error(); }

  // Starts the DOS again on the same prefix (it reads the prefix at start).
  void restartDos() {
    dosShutdown();
    std::string error;
    ASSERT_TRUE(dosStartup(dos_.dir(), {}, &error)) << error;
  }

  std::filesystem::path prefix() const { return dos_.dir(); }
  std::filesystem::path driveC() const { return dos_.driveC(); }
  std::filesystem::path windowsDir() const { return driveC() / "WINDOWS"; }

  void writeHostFile(const std::filesystem::path& path, const std::string& bytes) {
    dos_.writeFile(path.string(), bytes);
  }
  static std::string readHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  DosTestPrefix dos_;
};
