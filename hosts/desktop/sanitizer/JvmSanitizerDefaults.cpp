// Sanitizer settings for a process that hosts the Java VM, compiled into glowpike and each JVM test binary
// (not into a library: the runtime finds these hooks only in the executable itself). They are
// defaults, so ASAN_OPTIONS and LSAN_OPTIONS still add to them and win where they differ.

#if defined(__SANITIZE_ADDRESS__)
#define GLOWPIKE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLOWPIKE_ASAN 1
#endif
#endif

#ifdef GLOWPIKE_ASAN

// The VM raises SIGSEGV on purpose (safepoint polls, implicit null checks) and handles it itself.
#ifdef GLOWPIKE_NO_LEAK_CHECK
// glowpike itself also loads desktop libraries (audio, fonts) whose per-thread blocks only TLS holds,
// which the scan below cannot read beside the VM; its code's leaks are checked by the test binaries,
// which run the same app without a VM.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:detect_leaks=0";
}
#else
extern "C" const char* __asan_default_options() {
    return "handle_segv=0";
}
#endif

// The leak checker's final scan faults when it reads the thread-local storage of the VM's threads;
// nothing of ours keeps heap memory only through a thread_local, so the scan skips TLS.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0:print_suppressions=0";
}

// The VM lives until exit and frees nothing before: what it and its libraries allocate is theirs.
// GLib (loaded with SDL's desktop libraries) keeps per-thread blocks that only TLS points to, which
// the scan above no longer reads.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libjava.so\n"
           "leak:libjli.so\n"
           "leak:libzip.so\n"
           "leak:libnio.so\n"
           "leak:libnet.so\n"
           "leak:libjimage.so\n";
}

#endif
