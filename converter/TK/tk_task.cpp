#include "tk_task.h"

#include <chrono>
#include <thread>

#include "tk_trace.h"

void tk_task::run() {
    while (!is_ready()) idle();
    finish();
}

void tk_task::idle() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

tk_converter::tk_converter() { tk_trace(2, "tk_converter::ctor"); }
