#pragma once
// The decimal reader is core's; this name stays for the files that still include it here.
#include "core/decimal.h"
