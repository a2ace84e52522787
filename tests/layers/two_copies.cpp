// A program with two copies of the window layer's state: it loads the shared
// platform library and links the static variant's USER objects as well. It
// is never run; the one-copy check's own test expects the check to find the
// second copy in it.
#include "ansi.h"
#include "win_internal.h"

int main() { return static_cast<int>(winimpl::st().windows.size() + lstrlen("")); }
