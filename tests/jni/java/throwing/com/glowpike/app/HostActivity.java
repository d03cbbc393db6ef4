package com.glowpike.app;

/**
 * A host activity whose methods fail the way a careless host might: each traces the call it got and
 * then lets an exception escape. Put before glowpike-host.jar on the class path, it stands in for the
 * real one, so the bridge meets the exceptions through the class path it uses in the app.
 */
public final class HostActivity {
    private HostActivity() {}

    public static void SetFlashLightOn(boolean on) {
        NativeBridge.trace("SetFlashLightOn " + on);
        throw new IllegalStateException("the camera is in use");
    }

    public static void Vibrate() {
        NativeBridge.trace("Vibrate");
        throw new UnsupportedOperationException("no vibrator");
    }

    public static void resetForTests() {
        throw new IllegalStateException("nothing to reset");
    }
}
