// The faults of a virus ID file and the records a load leaves out, in
// words: one line each, "FILE:LINE: what is wrong", FILE being the file's
// name without its directory, as "DEFAULT.VNL:214: notes longer than 127
// characters". Both front ends show these lines as they stand: under
// message 3333, in the warning after a run, and in a check of the file.
// Windows-1252; control characters of the file's text shown as '?'.
#pragma once

#include <string>
#include <string_view>

#include "virus_id_file.h"

// What is wrong, without file and line.
std::string virusIdFaultReason(const VirusIdFault& fault);
std::string virusIdFaultText(std::string_view dosPath, const VirusIdFault& fault);
// The count of records left out and the first of them: without, and with
// file and line.
std::string virusIdLeftOutReason(const VirusIdLeftOut& leftOut);
std::string virusIdLeftOutText(std::string_view dosPath, const VirusIdLeftOut& leftOut);
