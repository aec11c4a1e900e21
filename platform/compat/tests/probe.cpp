// A library that tells which of its copies was loaded.
extern "C" __attribute__((visibility("default"))) const char* probeWhere() { return PROBE_WHERE; }
