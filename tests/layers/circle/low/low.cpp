/*
 * low() takes its result from peek(), defined in the high directory.
 */
#include "low.h"

#include "peek.h"

int low() { return peek(); }
