// Run-time settings of the sanitizer build, read by the sanitizers at start-up.

extern "C" {

// Leaks inside libraries we do not build, each made once per process whatever
// our code does: x265's encoder set-up (a fixture encoder), D-Bus's
// connection to the session bus (Qt's platform integration in a real window)
// and Mesa's software Vulkan driver opening its device (HDR tone-mapping).
const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n"
           "leak:libdbus-1.so\n"
           "leak:libvulkan_lvp.so\n";
}

// Beyond the defaults: a stack frame used after its return, and statics read
// before their initialisation in another file.
const char* __asan_default_options()
{
    return "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
}

const char* __ubsan_default_options() { return "print_stacktrace=1"; }

}
