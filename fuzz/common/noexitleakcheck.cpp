// Linked into the targets whose readers use reference systems: leaks are
// checked input by input (libFuzzer's check), the check at exit is off. The
// systems are kept in the process's cache, whose PROJ contexts static
// destruction at exit leaves unreachable without their ever growing.
extern "C" const char* __lsan_default_options()
{
    return "leak_check_at_exit=0";
}
