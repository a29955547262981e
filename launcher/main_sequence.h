// The launcher: one straight run from the menu to the closing message.
//
// The launcher room (launcher/, main.cpp aside) may use the services and the
// frame, never a machine.
#pragma once
#include "runtime/frame/module_info.h"

namespace tarnwick {

extern const ModuleInfo kLauncherModule;

// The launcher's entry; ends the program through EndProgram.
void RunLauncher();

}  // namespace tarnwick
