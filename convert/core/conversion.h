#pragma once
// The single-image conversion: one source JPEG in, one output JPEG out.
// Knows nothing of windows; the caller passes the options and a message pump.

#include <filesystem>

#include "convert/core/errors.h"
#include "convert/core/message_pump.h"
#include "convert/core/options.h"

namespace velmora {

// Converts one file; throws ConversionError carrying the message the user sees.
// Safe to run on several threads at once for different files: it keeps no shared state.
void convertImage(const std::filesystem::path& source, const std::filesystem::path& destination,
                  const ConversionOptions& options, const MessagePump& pump = {});

} // namespace velmora
