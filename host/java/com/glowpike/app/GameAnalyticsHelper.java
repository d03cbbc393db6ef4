package com.glowpike.app;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.time.Instant;

/**
 * The desktop analytics service: each call becomes one JSON line appended to analytics.jsonl in the
 * data folder (the system property glowpike.dataDir). The access keys are never written, traced or
 * logged: "<redacted>" stands in their place. A folder that cannot be written is reported once and
 * costs the events, never the caller; no exception leaves a method.
 */
public final class GameAnalyticsHelper {
    static final String DATA_DIR_PROPERTY = "glowpike.dataDir";
    static final String LOG_FILE = "analytics.jsonl";
    static final String REDACTED = "<redacted>";

    private static String gameName = "";
    private static boolean reportedNoFolder;
    private static boolean reportedWriteFailure;

    private GameAnalyticsHelper() {}

    /** Readies the service for events; the keys only prove the deployment's access. */
    public static void AnalyticsInit(String game, String gameKey, String secretKey) {
        try {
            NativeBridge.trace("AnalyticsInit " + game + " " + REDACTED + " " + REDACTED);
            gameName = game == null ? "" : game;
            append("{\"time\":" + quote(Instant.now().toString()) + ",\"type\":\"init\",\"game\":" + quote(gameName)
                    + ",\"gameKey\":" + quote(REDACTED) + ",\"secretKey\":" + quote(REDACTED) + "}");
        } catch (Throwable ignored) {
            // Analytics never stops the app.
        }
    }

    /**
     * Loads what the first event needs (the clock's text form, paths, the file API) and writes
     * nothing, so that the app's first call costs no class loading. The native side calls it right
     * after the VM starts, while the launch's pictures are still being decoded.
     */
    public static void prepare() {
        try {
            quote(Instant.now().toString());
            String folder = System.getProperty(DATA_DIR_PROPERTY);
            if (folder != null && !folder.isEmpty()) {
                Files.isDirectory(Paths.get(folder).resolve(LOG_FILE).getParent());
            }
            "\n".getBytes(StandardCharsets.UTF_8);
            StandardOpenOption.values();
        } catch (Throwable ignored) {
            // Only a head start: the calls themselves do the same again.
        }
    }

    /** Records one design event with the text as it is. */
    public static void AnalyticsAddDesignEvent(String eventId) {
        try {
            NativeBridge.trace("AnalyticsAddDesignEvent " + eventId);
            append("{\"time\":" + quote(Instant.now().toString()) + ",\"type\":\"design\",\"game\":" + quote(gameName)
                    + ",\"event\":" + quote(eventId == null ? "" : eventId) + "}");
        } catch (Throwable ignored) {
            // Analytics never stops the app.
        }
    }

    /** Forgets the game name and the reports already made, for tests that share one VM. */
    public static void resetForTests() {
        gameName = "";
        reportedNoFolder = false;
        reportedWriteFailure = false;
    }

    private static void append(String line) {
        String folder = System.getProperty(DATA_DIR_PROPERTY);
        if (folder == null || folder.isEmpty()) {
            if (!reportedNoFolder) {
                reportedNoFolder = true;
                NativeBridge.log("GameAnalyticsHelper : no data folder given (" + DATA_DIR_PROPERTY
                        + "); analytics events are not written");
            }
            return;
        }
        Path file = null;
        try {
            Path dir = Paths.get(folder);
            file = dir.resolve(LOG_FILE);
            Files.createDirectories(dir);
            // One write of a whole line to a file opened for appending: a line is never torn.
            Files.write(file, (line + "\n").getBytes(StandardCharsets.UTF_8), StandardOpenOption.CREATE,
                    StandardOpenOption.WRITE, StandardOpenOption.APPEND);
        } catch (IOException | InvalidPathException | SecurityException e) {
            if (!reportedWriteFailure) {
                reportedWriteFailure = true;
                NativeBridge.log("GameAnalyticsHelper : cannot write " + (file != null ? file : folder) + " ("
                        + reason(e) + "); analytics events are not written");
            }
        }
    }

    private static String reason(Exception e) {
        if (e instanceof FileSystemException && ((FileSystemException) e).getReason() != null) {
            return ((FileSystemException) e).getReason();
        }
        return e.getClass().getSimpleName();
    }

    /** A JSON string literal: quotes, backslashes and control characters escaped. */
    static String quote(String text) {
        StringBuilder out = new StringBuilder(text.length() + 2);
        out.append('"');
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            switch (c) {
                case '"': out.append("\\\""); break;
                case '\\': out.append("\\\\"); break;
                case '\b': out.append("\\b"); break;
                case '\f': out.append("\\f"); break;
                case '\n': out.append("\\n"); break;
                case '\r': out.append("\\r"); break;
                case '\t': out.append("\\t"); break;
                default:
                    if (c < 0x20 || c == 0x2028 || c == 0x2029) {
                        String hex = Integer.toHexString(c);
                        out.append("\\u").append("0000", hex.length(), 4).append(hex);
                    } else {
                        out.append(c);
                    }
            }
        }
        return out.append('"').toString();
    }
}
