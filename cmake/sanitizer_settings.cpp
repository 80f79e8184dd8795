// Run-time settings of the sanitizer build, read by the sanitizers at start-up.

extern "C" {

// Leaks inside libraries we do not build, each made once per process whatever
// our code does: x265's encoder set-up (a fixture encoder) and D-Bus's
// connection to the session bus (Qt's platform integration in a real window).
const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n"
           "leak:libdbus-1.so\n";
}

const char* __ubsan_default_options() { return "print_stacktrace=1"; }

}
