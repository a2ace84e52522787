// What the archive tests share: a scratch tree whose GAMES\DOOM.EXE is the
// EICAR file, packers run in that tree (they write the archive to its
// parent), and names in the scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli_process.h"
#include "eicar_test_file.h"

class ArchiveFixture : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    eicar = eicarTestFile();
    ASSERT_EQ(eicar.size(), 68u);
  }

  // Runs `command` in the source tree (the packers write to its parent).
  int pack(const std::string& command) { return std::system(("cd " + shellQuoted(tree) + " && " + command).c_str()); }
  std::string path(const std::string& name) const { return root + "/" + name; }

  std::string eicar;
};
