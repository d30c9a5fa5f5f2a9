#pragma once
// The points page explains the point system with the run's PointMax and PointColor.
// It holds no member data. The marker table is PointsPageMarkers (Pages.h).
#include "model/Text.h"

#include <cstdint>

// "<font color=", the colour, ">", n, "</font>".
Text colouredNumber(const Text &pointColor, int n);
