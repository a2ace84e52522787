// The upper layer's header; including the lower layer's is in order.
#pragma once
#include "fixture_dos.h"
int fixtureWindowCall();
