// The window program around the results window in its tests: the services
// of program_services.h defined by the test (program_stand_in.cpp), with an
// engine that the test chooses. Messages show nothing, progress goes on.
#pragma once

#include <cstdint>
#include <functional>

using StandInEngine =
    std::function<std::uint16_t(std::uint16_t command, const char* controlPath, const char* path, const void* fourth)>;

struct ProgramStandIn {
  StandInEngine changeEngine;                   // empty: every call answers 0
  const char* controlFile = "C:\\DEFAULT.ZEK";  // the run's and the options' control file
};

extern ProgramStandIn programStandIn;
