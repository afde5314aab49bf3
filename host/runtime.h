// The host runtime: what stands in for the frame server around a plugin
// module. Link the harnox_host library; a module itself never does.
//
// Bottom-up RGB: rows of RGB24 and RGB32 frames lie in memory bottom-up (row
// 0 in memory is the bottom row of the picture). The runtime never flips;
// readers and writers of pictures do.
#pragma once

#include "host/errors.h"
#include "host/interface.h"
#include "host/plugin.h"
#include "host/refcounts.h"
#include "host/script_environment.h"
