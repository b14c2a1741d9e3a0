// The window on Windows without Qt: the same model the Qt window shows (Tkvfini, the run's
// events, SituacaoAgente for the notification-area icon), drawn with the plain Win32 controls.
#pragma once

#include <string>

namespace kv {

// Opens the window on the program folder `pasta` (MODE `modo`) and runs it until the program
// ends; the exit code.
int ExecutaJanelaWin32(const std::string& pasta, const std::string& modo);

}  // namespace kv
