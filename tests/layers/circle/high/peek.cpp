/*
 * high() returns low() and low() returns peek(), so both give 1.
 */
#include "peek.h"

#include "low.h"

int peek() { return 1; }
int high() { return low(); }
