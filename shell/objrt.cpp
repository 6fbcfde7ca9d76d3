// Helpers that compiled code inside the operator object may call and that no
// binding table lists. Built into every object.

// zlib's stack-protected code reports a smashed stack here; stop at once.
extern "C" __attribute__((visibility("hidden"), noreturn)) void __stack_chk_fail_local(void) {
    __builtin_trap();
}
