// The run's state, alive for the whole process.
#include "launcher/state.h"

LauncherState launcherState;

void ResetLauncherState()
{
    launcherState = LauncherState{};
}
