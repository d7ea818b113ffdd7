// The platform RaidSim.efi gives the tool from its scenario on request
// (raidsim_platform.cpp).
#pragma once

#include "platform/efi.h"

// From now on, until WithdrawPlatform, the tool's read of the platform is
// answered from the scenario's [firmware] pci_device_id (of every scenario
// the driver loads). A second call changes nothing.
EFI_STATUS OfferPlatform();
// The firmware's own platform again; on failure nothing is withdrawn.
EFI_STATUS WithdrawPlatform();
