#include "TextModel.h"
