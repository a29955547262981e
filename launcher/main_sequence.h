// The launcher: one straight run from the menu to the closing message.
#pragma once
#include "runtime/frame/state/module_info.h"

namespace tarnwick {

extern const ModuleInfo kLauncherModule;

// The launcher's entry; ends the program through EndProgram.
void RunLauncher();

}  // namespace tarnwick
