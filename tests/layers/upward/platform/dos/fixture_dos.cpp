// The lower layer reaching up: the include the check must find.
#include "fixture_dos.h"
#include "fixture_window.h"

int fixtureDosCall() { return fixtureWindowCall(); }
