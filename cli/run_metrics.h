// A run's figures in the Prometheus text format, and the file they go into:
// node_exporter's textfile collector reads every *.prom file of its
// directory at each scrape, so the file is replaced whole, never seen half
// written.
#pragma once

#include <string>
#include <string_view>

#include "run_report.h"

// The kinds of results lines that every metrics file names (0 when there
// were none, so that an alert on them sees a value).
inline constexpr const char* kMetricsResultKinds[] = {"virus", "missing", "new", "excluded", "system-area", "change"};

// The exposition text of `record`: HELP and TYPE lines, then the samples,
// each labelled with the command.
std::string metricsText(const CliRunRecord& record);

// Writes `bytes` to the host file `path`: into a new file beside it, made
// exclusively under a name no other run takes (never through a link, never
// over another file), synced, then renamed over `path` (a link at `path`
// is replaced, not followed; a device, pipe or socket at `path` is
// refused). False with `error` set when any step fails;
// the new file is then removed.
bool replaceFileWhole(const std::string& path, std::string_view bytes, std::string& error);
