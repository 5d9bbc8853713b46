// The parameter tree on a stand-in processor; it is kept in support/ because the storage tests
// use it too.
#pragma once

#include "../support/ParametersFixture.h"
