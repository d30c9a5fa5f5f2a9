#include "LineFile.h"
#include "moc_Bare.cpp"
