#include "app/AppInit.h"

#include "app/GameApp.h"

#include <engine/core/Log.h>

void glowpikeAppInit(JNIEnv* /*env*/) {
    engine::androidLog('D', "main", "glowpikeAppInit: creating the application");
    // The engine's application base registers the new object as the current application; it lives
    // for the rest of the process.
    new GameApp();
}
