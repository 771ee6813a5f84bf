// Sets the processor share for a test and puts the machine's back after it.
#pragma once

#include "platform/processor_share.h"

namespace kelvane {

struct ProcessorShareFor {
    explicit ProcessorShareFor(int processors) { platform::set_processor_share(processors); }
    ~ProcessorShareFor() { platform::set_processor_share(0); }
    ProcessorShareFor(const ProcessorShareFor&) = delete;
    ProcessorShareFor& operator=(const ProcessorShareFor&) = delete;
};

}  // namespace kelvane
