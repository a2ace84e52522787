// The style and flag names that resource scripts may use without defining
// them (WS_, DS_, BS_, ES_, SS_, LBS_), with their Windows values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

std::optional<std::uint32_t> lookupStyleName(std::string_view name);
