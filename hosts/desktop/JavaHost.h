#pragma once

#include <jni.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Starts the Java VM that runs the desktop host (bin/glowpike-host.jar), registers the host's way back
/// into the process (trace lines, log lines, torch and vibration), and hands the VM to the engine's
/// JNI lookup. The VM is loaded at run time: where none is installed, start() says so once and the
/// device bridge stays silent.
///
///     JavaHost::Options options;
///     options.dataDir = dataDir;
///     JNIEnv* env = JavaHost::start(options);   // null without a VM; the app runs all the same
///     JavaHost::setDeviceListener([&](const JavaHost::DeviceState& s) { window.showDevice(s); });
///
/// A process can create one VM only, so start() acts once; later calls return the calling thread's
/// environment of that VM, or null if the first start failed.
class JavaHost {
public:
    JavaHost() = delete;

    struct Options {
        /// The VM's class path; empty: glowpike-host.jar in the folder of the running executable.
        std::string classPath;
        /// The data folder the host writes analytics.jsonl into; empty: the host writes nothing.
        std::string dataDir;
        /// Further VM options, e.g. "-Xcheck:jni".
        std::vector<std::string> vmOptions;
        /// The libjvm.so to load; empty: $JAVA_HOME/lib/server/libjvm.so, else the one found at build time.
        std::string jvmLibrary;
    };

    /// What the host's devices are doing, as the window shows it.
    struct DeviceState {
        bool torchOn = false;
        /// Vibrations since start (or the last reset); each new one is a short shake.
        std::uint64_t vibrations = 0;
    };
    using DeviceListener = std::function<void(const DeviceState&)>;

    /// Creates the VM and returns the calling thread's environment, or null when no VM could be had.
    static JNIEnv* start(const Options& options);
    /// start() for a thread of its own, so that the VM starts alongside other work: the thread is
    /// detached from the VM when done, and the lines start() would log are added to `heldLog` for
    /// the launching thread to log where a start in place would have.
    static void startDetached(const Options& options, std::vector<std::string>& heldLog);
    static bool isRunning();
    /// Ends the VM at the end of the process: the engine's JNI lookup first lets go of it, so that
    /// anything still calling the bridge finds it silent. No VM can be started afterwards.
    static void shutdown();

    /// The current torch state and vibration count, as last reported by the host.
    static DeviceState deviceState();
    /// Called on the reporting thread, inside the host call, each time the state changes.
    static void setDeviceListener(DeviceListener listener);

    /// Puts the host's recorded state back to its start (torch off, no vibration, no game name), so
    /// that tests sharing one VM start alike.
    static void resetForTests();

    /// glowpike-host.jar in the folder of the running executable.
    static std::string defaultClassPath();
};
