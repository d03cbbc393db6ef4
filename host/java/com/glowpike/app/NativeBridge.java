package com.glowpike.app;

/**
 * The way back from the host into the native process that embeds it. The shell registers these
 * natives when it starts the VM; without them (the classes loaded by some other program) every
 * report is dropped quietly, so a host method never fails because nobody listens.
 */
final class NativeBridge {
    private NativeBridge() {}

    private static native void nativeTrace(String text);

    private static native void nativeLog(String text);

    private static native void nativeDeviceChanged(boolean torchOn, long vibrations);

    /** One trace line "host <text>". */
    static void trace(String text) {
        try {
            nativeTrace(text);
        } catch (Throwable ignored) {
            // No native side to tell.
        }
    }

    /** One line in the engine's log. */
    static void log(String text) {
        try {
            nativeLog(text);
        } catch (Throwable ignored) {
            System.err.println(text);
        }
    }

    /** The torch state and the number of vibrations so far, after either changed. */
    static void deviceChanged(boolean torchOn, long vibrations) {
        try {
            nativeDeviceChanged(torchOn, vibrations);
        } catch (Throwable ignored) {
            // No window to show it.
        }
    }
}
