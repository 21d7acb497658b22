// Base classes of every converter.
#pragma once

#include <string>

class tk_task {
public:
    virtual ~tk_task() = default;
    virtual void run() = 0;
};

class tk_converter : public tk_task {
public:
    tk_converter();
    ~tk_converter() override = default;

    std::string source;       // the PDF file name
    std::string destination;  // the output file name
};
