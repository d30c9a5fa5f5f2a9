#pragma once
#include "model/Text.h"
#include "run/UpdateRun.h"
