package com.glowpike.app;

/**
 * An analytics helper whose methods trace the call they got and then let an exception escape, for
 * the bridge's handling of a host that throws.
 */
public final class GameAnalyticsHelper {
    private GameAnalyticsHelper() {}

    public static void AnalyticsInit(String game, String gameKey, String secretKey) {
        NativeBridge.trace("AnalyticsInit " + game + " <redacted> <redacted>");
        throw new IllegalArgumentException("the service refused the keys");
    }

    public static void AnalyticsAddDesignEvent(String eventId) {
        NativeBridge.trace("AnalyticsAddDesignEvent " + eventId);
        throw new RuntimeException("queue full");
    }

    public static void resetForTests() {}
}
