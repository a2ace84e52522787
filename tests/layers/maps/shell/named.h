// A header the map names.
#pragma once

void stillHere();
