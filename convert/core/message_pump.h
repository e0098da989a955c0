#pragma once

// The pump is part of the picture layer's execution context.
#include "picture/execution.h"
