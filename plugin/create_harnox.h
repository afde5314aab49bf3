// The create callback of the script function Harnox.
#pragma once

#include "host/interface.h"

// args: the clip and the nine optional settings in parameter order. Raises
// the first failed check through env; returns the new filter as a clip.
AVSValue CreateHarnox(AVSValue args, void* user_data, IScriptEnvironment* env);
