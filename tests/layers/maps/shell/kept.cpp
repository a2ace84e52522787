// A source file the map does not name.
void unnamed() {}
