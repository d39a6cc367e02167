// The run's state, alive for the whole process.
#include "core/state.h"

LauncherState launcherState;

void ResetLauncherState()
{
    launcherState = LauncherState{};
}
