#pragma once

#include "peek.h"
