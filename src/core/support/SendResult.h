#pragma once

#include <cstddef>

namespace vxo {

// How a write to a port or socket ended.
struct SendResult {
    enum Status { Ok, WouldBlock, Failed };
    Status status = Ok;
    int error = 0;            // the system's code when Failed
    std::size_t written = 0;  // bytes taken by the device
    bool ok() const { return status == Ok; }
};

} // namespace vxo
