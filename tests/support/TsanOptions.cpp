// Linked into every program of a ThreadSanitizer build, so each test and each program a test
// starts applies the suppressions without anyone setting TSAN_OPTIONS.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() {
    return "suppressions=" VXO_TSAN_SUPPRESSIONS " halt_on_error=0 second_deadlock_stack=1";
}
#endif
