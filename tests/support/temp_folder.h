/*
 * Gives each test an empty folder of its own under the test framework's temporary directory,
 * deleted with everything in it at TearDown, plus helpers that write or read a whole file byte for
 * byte.
 */
#pragma once
// A fresh folder per test, removed afterwards, and small file helpers.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace kalvora::callbacks::testing {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id, suite name and test name keep the folders of concurrently running test
    // programs and of different tests apart.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("kalvora_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    // A folder left behind by an earlier run that stopped before TearDown is cleared before it is
    // made again.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kalvora::callbacks::testing
