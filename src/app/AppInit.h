#pragma once

// The JNI environment type, named without pulling the JNI headers into the core.
struct JNIEnv_;
typedef JNIEnv_ JNIEnv;

/// The app-init hook the host calls once at library load: one debug line in the Android log under
/// the tag "main", then the one GameApp.
void glowpikeAppInit(JNIEnv* env);
