// The JPEG library's messages about the PDF core's DCT images, which
// core_jpeg_messages.cpp keeps off standard error.
#pragma once

// How many such messages were dropped so far in this process.
unsigned long dropped_core_jpeg_messages();
