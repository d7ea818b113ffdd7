// The names and version numbers the tool is built with, and the driver
// version it speaks.
#pragma once

inline constexpr const char* kToolFileName = "TolvekSata.efi";
inline constexpr const char* kToolVersion = "15.8.0.3109";
inline constexpr const char* kProductName = "Corvex";
inline constexpr const char* kSupportedControllerName = "SATA";

#define TOOL_PROTOCOL_VERSION 25u
#define TOOL_INTERFACE_SIZE 432u
#define TOOL_PRODUCT_MAJOR 15u
#define TOOL_PRODUCT_MINOR 8u
