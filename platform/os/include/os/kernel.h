// Every part of the kernel layer in one include.
#pragma once

#include "os/clipboard.h"
#include "os/command_line.h"
#include "os/debug.h"
#include "os/error.h"
#include "os/file.h"
#include "os/memory.h"
#include "os/module.h"
#include "os/sync.h"
#include "os/system.h"
#include "os/types.h"
#include "os/winerror.h"
