package com.glowpike.app;

/**
 * The desktop stand-in for the app's activity: it owns the torch and the vibration motor. Neither
 * exists on a desktop, so both are state reported to the native window, which draws a torch
 * indicator and shakes briefly on each vibration. Every call is traced as "host Method args".
 * No exception leaves a method: one that did would only be logged and cleared by the native caller.
 */
public final class HostActivity {
    private static boolean torchOn;
    private static long vibrations;

    private HostActivity() {}

    /** The torch is on after true and off after false; a repeated value changes nothing. */
    public static void SetFlashLightOn(boolean on) {
        try {
            NativeBridge.trace("SetFlashLightOn " + on);
            if (torchOn != on) {
                torchOn = on;
                NativeBridge.deviceChanged(torchOn, vibrations);
            }
        } catch (Throwable ignored) {
            // A torch that cannot be switched stays as it is.
        }
    }

    /** The phone vibrates once; the window shows it as a short shake. */
    public static void Vibrate() {
        try {
            NativeBridge.trace("Vibrate");
            vibrations++;
            NativeBridge.deviceChanged(torchOn, vibrations);
        } catch (Throwable ignored) {
            // A missed vibration is not worth a failure.
        }
    }

    public static boolean isFlashLightOn() {
        return torchOn;
    }

    public static long vibrationCount() {
        return vibrations;
    }

    /** Back to the start-up state (torch off, no vibration), for tests that share one VM. */
    public static void resetForTests() {
        torchOn = false;
        vibrations = 0;
        NativeBridge.deviceChanged(torchOn, vibrations);
    }
}
