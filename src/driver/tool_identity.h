// The names and version numbers the tool is built with, the instance name
// it addresses and the driver product version it accepts. The protocol
// version and size it speaks are the protocol's own (protocol/raid_protocol.h).
#pragma once

inline constexpr const char* kToolFileName = "TolvekSata.efi";
inline constexpr const char* kToolVersion = "15.8.0.3109";
inline constexpr const char* kProductName = "Corvex";
inline constexpr char kSupportedControllerName[] = "SATA";  // an array: its NUL bounds the name compare

#define TOOL_PRODUCT_MAJOR 15u
#define TOOL_PRODUCT_MINOR 8u
