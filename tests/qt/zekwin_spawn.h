// Starts the real program zekwin on the offscreen display in a prefix of
// the test's, with the test's environment otherwise.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// `extra` holds further NAME=value settings; `stderrFd`, when not -1, becomes
// the program's standard error stream. Answers the process id, or 0.
inline pid_t spawnZekwin(const std::string& prefix, const std::vector<std::string>& extra = {}, int stderrFd = -1) {
  std::vector<std::string> settings = {"ZEKWIN_PREFIX=" + prefix, "QT_QPA_PLATFORM=offscreen"};
  settings.insert(settings.end(), extra.begin(), extra.end());
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "ZEKWIN_", 7) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) settings.push_back(*e);
  std::vector<char*> env;
  for (std::string& s : settings) env.push_back(s.data());
  env.push_back(nullptr);
  char binary[] = ZEKWIN_BINARY;
  char* args[] = {binary, nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
  const bool spawned = posix_spawn(&pid, binary, &actions, nullptr, args, env.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return spawned ? pid : 0;
}
