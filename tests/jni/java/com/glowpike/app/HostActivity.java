package com.glowpike.app;

/**
 * A host activity as an older or stripped host might ship it: the torch but no "Vibrate". Put before
 * glowpike-host.jar on the class path, it stands in for the real one, so the bridge meets a host
 * that lacks a method through the class path it uses in the app.
 */
public final class HostActivity {
    private static boolean torchOn;

    private HostActivity() {}

    public static void SetFlashLightOn(boolean on) {
        try {
            NativeBridge.trace("SetFlashLightOn " + on);
            if (torchOn != on) {
                torchOn = on;
                NativeBridge.deviceChanged(torchOn, 0);
            }
        } catch (Throwable ignored) {
            // As the real host: nothing escapes.
        }
    }

    public static void resetForTests() {
        torchOn = false;
        NativeBridge.deviceChanged(false, 0);
    }
}
