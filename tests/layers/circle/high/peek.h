#pragma once

#include "twin.h"

int peek();
