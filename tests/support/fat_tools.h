// FAT images for the tests, made and filled by Debian's own tools
// (dosfstools' mkfs.fat and mtools' mcopy), so that the layer is checked
// against images it did not make itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_shell_run.h"  // shellQuoted

// Runs a command of dosfstools or mtools, quietly; its exit status.
inline int fatTool(const std::string& command) {
  return std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1").c_str());
}

// A 1.44 MB floppy image made by mkfs.fat, holding `files` (DOS names and
// contents) put in by mcopy.
inline void makeFloppy(const std::string& image, const std::vector<std::pair<std::string, std::string>>& files) {
  ASSERT_EQ(fatTool("mkfs.fat -C " + shellQuoted(image) + " 1440"), 0);
  for (const auto& [name, content] : files) {
    const std::string host = image + ".put";
    std::ofstream(host, std::ios::binary) << content;
    ASSERT_EQ(fatTool("mcopy -i " + shellQuoted(image) + " " + shellQuoted(host) + " ::/" + name), 0);
    std::filesystem::remove(host);
  }
}
