#include "BmpProc.h"
