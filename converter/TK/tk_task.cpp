/*
 * Construction is only traced; both file names start out empty.
 */
#include "tk_task.h"

#include "tk_trace.h"

tk_converter::tk_converter() { tk_trace(2, "tk_converter::ctor"); }
